// The free cards dialog as a person uses it: the table's amounts, the comment rule, the shop
// picker, one distribution per press, a refusal that keeps the inputs, and a dialog closed
// while its distribution is stored.

#include "registry_dialog_fixture.h"

#include "features/clients_registry/models/shop_picker_model.h"
#include "features/clients_registry/screens/anonymous_free_cards_dialog.h"
#include "features/clients_registry/screens/shop_picker_dialog.h"
#include "core/theme/app_colors.h"
#include "core/utils/detach.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

using namespace kiv;
using namespace kiv::test;

namespace {

// Fixture for tests that drive an AnonymousFreeCardsDialog through its widgets. open() brings the
// dialog up over the fixture's window, type() and text() work the fields and labels, and the
// outcome is read in two places: the messages the fixture collects and the rows left in the
// database. A refusal therefore has to look right in both, a notice shown and no row stored.
class FreeCardsDialog : public RegistryDialogFixture {
protected:
    // The prices are chosen for their edge cases: Gold is a whole amount, Free costs nothing and
    // so never counts as something to give, and Silver's half unit makes the rounded row amount
    // differ from the exact total.
    static std::vector<CardInventorySummary> types()
    {
        return {{.cardType = QStringLiteral("Gold"), .price = 100}, {.cardType = QStringLiteral("Free"), .price = 0},
                {.cardType = QStringLiteral("Silver"), .price = 50.5}};
    }

    // Starts the dialog detached rather than awaiting it, so that the test can go on and work the
    // open dialog, then waits until it can be found by its key. Stock is not added here: a test
    // that expects cards to be given puts them in the database itself, since the card types passed
    // in carry only names and prices.
    AnonymousFreeCardsDialog& open(std::vector<CardInventorySummary> cardTypes = types())
    {
        registry();
        CardScannerServices scanner = CardScannerServices::of(db(), locale);
        scanner.codeSource = testCodes();
        detach(showAnonymousFreeCardsDialog(window.get(), registry(), locale, scanner, std::move(cardTypes), false));
        EXPECT_TRUE(waitUntil([&] { return openDialog<AnonymousFreeCardsDialog>(QStringLiteral("afc_dialog")); }));
        return *openDialog<AnonymousFreeCardsDialog>(QStringLiteral("afc_dialog"));
    }

    // A line edit is selected first, so the new text replaces the old: "3" typed over a scanned
    // "2" gives "3" and not "23". Any other field keeps what it holds, so "x" typed after three
    // blanks in the notes leaves "   x".
    static void type(QWidget* field, const QString& text)
    {
        if (auto* line = qobject_cast<QLineEdit*>(field)) {
            line->selectAll();
            QTest::keyClicks(line, text);
        } else {
            QTest::keyClicks(field, text);
        }
    }

    static QString text(QWidget* root, const char* key) { return findByKey<QLabel>(root, QString::fromLatin1(key))->text(); }

    // Giveaways stored so far, counted by their audit rows. The count covers the whole database,
    // so it also shows a second giveaway that no message reported.
    std::int64_t distributions() { return countRows(db(), QStringLiteral("audit_logs"), QStringLiteral("action = 'PROMO_DISTRIBUTION'")); }
};

}  // namespace

TEST_F(FreeCardsDialog, AmountsTotalAndTheCommentRule)
{
    AnonymousFreeCardsDialog& d = open();
    type(d.quantityField(QStringLiteral("Gold")), QStringLiteral("3"));
    type(d.quantityField(QStringLiteral("Silver")), QStringLiteral("3"));
    EXPECT_EQ(text(&d, "afc_amount_Gold"), QStringLiteral("300"));
    // 3 × 50.5 is 151.5, which the row shows rounded to 152. The total is taken from the exact
    // amounts, 300 + 151.5 = 451.50, and so is not the sum of the two figures on screen.
    EXPECT_EQ(text(&d, "afc_amount_Silver"), QStringLiteral("152"));
    EXPECT_EQ(text(&d, "afc_total"), QStringLiteral("451.50"));
    EXPECT_EQ(text(&d, "afc_notes_label"), QStringLiteral("Comment (required) *"));

    // No shop and a blank comment: the error under the field, nothing written.
    type(findByKey<QPlainTextEdit>(&d, QStringLiteral("afc_notes")), QStringLiteral("   "));
    // Both quantities are valid here, so the blank comment is the only thing that can stop this
    // press. Three blanks count as no comment.
    findByKey<QPushButton>(&d, QStringLiteral("afc_confirm"))->click();
    ASSERT_TRUE(waitUntil([&] { return d.commentError(); }));
    EXPECT_TRUE(findByKey<QLabel>(&d, QStringLiteral("afc_notes_error"))->isVisibleTo(&d));
    // This refusal is shown in the dialog alone; it does not also go out as a message.
    EXPECT_TRUE(messages.empty());
    // Typing removes it; a shop chosen and cleared again does not bring it back.
    type(findByKey<QPlainTextEdit>(&d, QStringLiteral("afc_notes")), QStringLiteral("x"));
    EXPECT_FALSE(d.commentError());
    // The shop is handed over as an object and is not in the database. Choosing it turns the
    // comment from required to optional, which the label shows.
    d.setSelectedShop(Shop({.id = QStringLiteral("S1"), .name = QStringLiteral("North"), .address = {}, .location = {}, .ownerName = {}, .ownerPhone = {}}));
    EXPECT_EQ(text(&d, "afc_notes_label"), QStringLiteral("Notes / Comments"));
    findByKey<QToolButton>(&d, QStringLiteral("afc_shop_clear"))->click();
    EXPECT_FALSE(d.selectedShop());
    EXPECT_FALSE(d.commentError());
    EXPECT_EQ(distributions(), 0);
}

TEST_F(FreeCardsDialog, NothingToGiveAsksForAQuantity)
{
    struct Case {
        std::vector<CardInventorySummary> cardTypes;
        QString quantityOf;
    };
    // Two ways to have nothing to give: no card types at all, and four cards of the type priced 0.
    // Both must end in the same message, so a zero price is treated like a zero quantity.
    for (const Case& c : std::vector<Case>{{{}, {}}, {types(), QStringLiteral("Free")}}) {
        // The cases share one fixture. Without this the wait below would end at once on the
        // message of the case before.
        messages.clear();
        AnonymousFreeCardsDialog& d = open(c.cardTypes);
        if (c.cardTypes.empty())
            EXPECT_EQ(text(&d, "afc_no_cards"), QStringLiteral("No cards currently available."));
        else
            type(d.quantityField(c.quantityOf), QStringLiteral("4"));
        // A comment is filled in so that the comment rule cannot be what refuses the press.
        type(findByKey<QPlainTextEdit>(&d, QStringLiteral("afc_notes")), QStringLiteral("fair"));
        d.confirm();
        ASSERT_TRUE(waitUntil([&] { return !messages.empty(); }));
        EXPECT_EQ(messageTexts(), QStringList{QStringLiteral("Enter a quantity of at least 1 card")});
        EXPECT_TRUE(d.isVisible());
        // The old dialog has to be gone before the next round, because open() finds dialogs by a
        // key that is the same for both.
        d.reject();
        settle();
    }
}

TEST_F(FreeCardsDialog, TwoPressesWithoutAnEventTurnGiveOnce)
{
    // Five cards are enough for two giveaways of two, so a second run could not be hidden by a
    // lack of stock.
    cards(QStringLiteral("G"), 5, QStringLiteral("Gold"));
    AnonymousFreeCardsDialog& d = open();
    type(d.quantityField(QStringLiteral("Gold")), QStringLiteral("2"));
    type(findByKey<QPlainTextEdit>(&d, QStringLiteral("afc_notes")), QStringLiteral("School fair"));
    d.confirm();
    // No event is handled between the two calls, so the first must mark the dialog as processing
    // before it returns; a mark set later would let the second through.
    d.confirm();
    EXPECT_TRUE(d.isProcessing());
    ASSERT_TRUE(waitUntil([&] { return !messages.empty(); }));
    EXPECT_EQ(distributions(), 1);
    EXPECT_EQ(countRows(db(), QStringLiteral("ledger_entries"), QStringLiteral("id LIKE 'PROMO_ANON_%'")), 1);
    EXPECT_EQ(messageTexts(), QStringList{QStringLiteral("🎫 2× Gold\n2 card(s) distributed  —  \"School fair\"  •  200.00 logged as "
                                                         "Cards Promotion expense")});
    EXPECT_EQ(messages[0].colour, AppColors::freeCardsDistributed);
    // Only a stored giveaway closes the dialog by itself; the refusal tests expect it to stay
    // open.
    EXPECT_TRUE(waitUntil([&] { return !openDialog<AnonymousFreeCardsDialog>(QStringLiteral("afc_dialog")); }));
}

TEST_F(FreeCardsDialog, ARefusalKeepsTheDialogAndItsInputs)
{
    saveShop(QStringLiteral("S1"), 0, QStringLiteral("North"));
    const std::vector<std::int64_t> gold = cards(QStringLiteral("G"), 2, QStringLiteral("Gold"));
    AnonymousFreeCardsDialog& d = open();
    // Passes the ids in as the scanner would, and the quantity follows from their number. The
    // dialog now holds two fixed ids, so it does not notice when one of them is sold.
    d.takeScannedCards({{.profileName = QStringLiteral("Gold"), .id = gold[0]}, {.profileName = QStringLiteral("Gold"), .id = gold[1]}});
    EXPECT_EQ(d.quantityField(QStringLiteral("Gold"))->text(), QStringLiteral("2"));
    EXPECT_EQ(d.scannedCount(), 2);
    // A scanned card is sold before the press.
    sync(FinanceDatabase(db()).atomicSaleRecord({.transactionId = QStringLiteral("SALE1"), .shopId = QStringLiteral("S1"),
                                                 .shopName = QStringLiteral("North"), .totalAmount = 100, .date = at(2026, 6, 15),
                                                 .metadata = QStringLiteral("{}"), .voucherIds = {gold[1]}}));
    type(findByKey<QPlainTextEdit>(&d, QStringLiteral("afc_notes")), QStringLiteral("fair"));
    d.confirm();
    ASSERT_TRUE(waitUntil([&] { return !messages.empty(); }));
    EXPECT_EQ(messageTexts(), QStringList{QStringLiteral("Distribution failed and was rolled back: Promo distribution aborted: only 1 of "
                                                         "2 vouchers are still available (status 0).")});
    EXPECT_EQ(messages[0].colour, AppColors::freeCardsFailed);
    EXPECT_TRUE(d.isVisible());
    EXPECT_FALSE(d.isProcessing());
    EXPECT_EQ(d.quantityField(QStringLiteral("Gold"))->text(), QStringLiteral("2"));
    EXPECT_EQ(findByKey<QPlainTextEdit>(&d, QStringLiteral("afc_notes"))->toPlainText(), QStringLiteral("fair"));
    EXPECT_EQ(distributions(), 0);
    // The sale adds no ledger row of its own, so zero here means that the refused giveaway left
    // none behind.
    EXPECT_EQ(countRows(db(), QStringLiteral("ledger_entries")), 0);

    // A shortfall names the type and what was found.
    messages.clear();
    // Gold still asks for its two scanned cards, one of them sold, yet the message is about
    // Silver. A type with too few cards in stock is found while the cards are being chosen, before
    // the write that would notice the sold one. No Silver card was ever added, hence 0 available.
    type(d.quantityField(QStringLiteral("Silver")), QStringLiteral("3"));
    d.confirm();
    ASSERT_TRUE(waitUntil([&] { return !messages.empty(); }));
    EXPECT_EQ(messageTexts(), QStringList{QStringLiteral("⚠️ Insufficient cards \"Silver\". Requested: 3, Available: 0.")});
}

TEST_F(FreeCardsDialog, ClosedDuringARunTheGiveawayIsStoredOnceAndNothingShows)
{
    cards(QStringLiteral("G"), 3, QStringLiteral("Gold"));
    AnonymousFreeCardsDialog& d = open();
    type(d.quantityField(QStringLiteral("Gold")), QStringLiteral("3"));
    type(findByKey<QPlainTextEdit>(&d, QStringLiteral("afc_notes")), QStringLiteral("fair"));
    d.confirm();
    // Cancel is pressed while the run is under way. It closes the dialog but does not call the
    // giveaway back.
    findByKey<QPushButton>(&d, QStringLiteral("afc_cancel"))->click();
    // With no message to wait for, the database is the only sign that the run has finished.
    ASSERT_TRUE(waitUntil([&] { return distributions() == 1; }));
    // Gives whatever follows the write time to run, so that a late message would be caught by the
    // check at the end.
    settle();
    EXPECT_EQ(countRows(db(), QStringLiteral("vouchers"), QStringLiteral("status = 4")), 3);
    EXPECT_EQ(countRows(db(), QStringLiteral("ledger_entries")), 1);
    EXPECT_TRUE(messages.empty());
}

TEST_F(FreeCardsDialog, ThePickerFindsByNameOwnerOrZone)
{
    const auto shop = [](const char* id, const char* name, const char* owner, const char* zone) {
        return Shop({.id = QString::fromLatin1(id), .name = QString::fromLatin1(name), .address = {}, .location = QString::fromLatin1(zone),
                     .ownerName = QString::fromLatin1(owner), .ownerPhone = {}});
    };
    const std::vector<Shop> sorted = ShopPickerModel::sortedByName(
        {shop("3", "zeta", "", "No Location"), shop("1", "Alpha", "Omar", "North"), shop("2", "beta", "Sara", "")});
    ShopPickerDialog picker(locale, sorted, QStringLiteral("2"), window.get());
    // Stays attached to the model while the queries below change its rows, and checks that it
    // keeps to the item model rules. In this mode a broken rule is logged as a warning.
    QAbstractItemModelTester tester(picker.list()->model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    // Reads the model anew at each call, so the same helper gives the sorted list first and then
    // what each query leaves.
    const auto names = [&] {
        QStringList n;
        for (int r = 0; r < picker.list()->model()->rowCount(); ++r)
            n << picker.list()->model()->index(r, 0).data().toString();
        return n;
    };
    EXPECT_EQ(names(), (QStringList{"Alpha", "beta", "zeta"}));
    EXPECT_EQ(picker.list()->model()->index(0, 0).data(ShopPickerModel::SubtitleRole).toString(), QStringLiteral("Omar · North"));
    // The zone "No Location" is treated as no zone, and this shop has no owner either, so the
    // subtitle is empty rather than a lone separator.
    EXPECT_EQ(picker.list()->model()->index(2, 0).data(ShopPickerModel::SubtitleRole).toString(), QString());
    EXPECT_TRUE(picker.list()->model()->index(1, 0).data(ShopPickerModel::SelectedRole).toBool());
    struct Case {
        const char* query;
        QStringList shown;
    };
    // "  NORTH " is trimmed, ignores case and matches Alpha's zone; "sar" matches beta's owner
    // Sara; "a" occurs in all three names; "qq" matches nothing.
    for (const Case& c : std::vector<Case>{{"  NORTH ", {"Alpha"}}, {"sar", {"beta"}}, {"a", {"Alpha", "beta", "zeta"}}, {"qq", {}}}) {
        picker.searchField()->setText(QString::fromLatin1(c.query));
        EXPECT_EQ(names(), c.shown) << c.query;
    }
    // The last query, "qq", is still in the field, so the hint stands in place of the list. A case
    // added after it would change what is checked here.
    EXPECT_FALSE(picker.list()->isVisibleTo(&picker));
    EXPECT_TRUE(findByKey<QLabel>(&picker, QStringLiteral("afc_picker_none"))->isVisibleTo(&picker));
    // "be" leaves beta alone in the list, and Return in the search field picks it without a click
    // on the row.
    picker.searchField()->setText(QStringLiteral("be"));
    QTest::keyClick(picker.searchField(), Qt::Key_Return);
    ASSERT_TRUE(picker.picked());
    EXPECT_EQ(picker.picked()->id, QStringLiteral("2"));
}

TEST_F(FreeCardsDialog, AScanFillsTheQuantitiesAndItsCardsGoFirst)
{
    cards(kScanBatch, 6, QStringLiteral("Gold"));
    AnonymousFreeCardsDialog& d = open();
    findByKey<QPushButton>(&d, QStringLiteral("afc_scan"))->click();
    // Cards 5 and 6 have the highest numbers in the batch. Taking the lowest in stock would never
    // reach them for a quantity of three, so their status at the end proves that the scan counted.
    scanAndUse({cardCode(5), cardCode(6)});
    EXPECT_EQ(d.quantityField(QStringLiteral("Gold"))->text(), QStringLiteral("2"));
    EXPECT_EQ(d.scannedCount(), 2);
    EXPECT_EQ(text(&d, "afc_scan_badge"), QStringLiteral("2"));
    // The value is the card type's price, not the cards'.
    EXPECT_EQ(text(&d, "afc_total"), QStringLiteral("200.00"));
    // One more than was scanned: the two scanned cards stay chosen and the third comes from stock,
    // which is card 1, the lowest number.
    type(d.quantityField(QStringLiteral("Gold")), QStringLiteral("3"));
    type(findByKey<QPlainTextEdit>(&d, QStringLiteral("afc_notes")), QStringLiteral("fair"));
    d.confirm();
    ASSERT_TRUE(waitUntil([&] { return !messages.empty(); }));
    EXPECT_EQ(rowTexts(db(), QStringLiteral("SELECT status FROM vouchers WHERE batch_id = ? ORDER BY sequence_number"), {kScanBatch}),
              (QStringList{"4", "0", "0", "0", "4", "4"}));
}
