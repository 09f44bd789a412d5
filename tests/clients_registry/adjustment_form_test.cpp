// The adjustment request form: its texts and figures (total, change, due, chips, badges, the
// closed line) as tables, and the form over the real holder: what it offers, the warnings, a
// filing and its reset, the typed inputs it refuses, the shop details, the rights, a refused
// write shown in red, and typed counts kept through the holder's notifications.

#include "registry_dialog_fixture.h"

#include "core/locale/app_strings.h"
#include "core/utils/kiv_format.h"
#include "features/clients_registry/models/adjustable_transaction_model.h"
#include "features/clients_registry/utils/adjustment_request_text.h"
#include "features/clients_registry/widgets/adjustment_request_form.h"
#include "features/clients_registry/widgets/count_change_chip.h"
#include "core/utils/detach.h"

#include <QAbstractItemModelTester>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

using namespace kiv;
using namespace kiv::test;
using Text = AdjustmentRequestText;
using Tone = AdjustmentTone;

namespace {

// The left-to-right mark is invisible but part of the chip's text. It keeps the sign in front of
// the digits inside right-to-left text, and comparisons fail without it.
const QString kLrm = QString(QChar(0x200E));
const QString kDuePrefix = QStringLiteral("Due on this invoice after adjustment: ");

// A sale counted by card value: {{500, 4}} means four cards of value 500. typedSale, in contrast,
// counts by the name of the card type.
ShopTransaction valueSale(const QString& id, const QString& shop, const QDateTime& date, double total, double received,
                          CardCounts counts, TransactionType type = TransactionType::sale)
{
    return ShopTransaction({.id = id, .shopId = shop, .cardCounts = std::move(counts), .totalAmount = total,
                            .amountReceived = received, .date = date, .type = type});
}

class AdjustmentForm : public RegistryDialogFixture {
protected:
    // The form was built on the registry and the user's rights, so it must go before the base
    // fixture takes them down.
    void TearDown() override
    {
        m_form.reset();
        RegistryDialogFixture::TearDown();
    }

    // Built on the first call and kept for the test. Shops, sales or a user that must be in place
    // when the form is created have to be set up before that call.
    AdjustmentRequestForm& form()
    {
        if (!m_form) {
            m_form = std::make_unique<AdjustmentRequestForm>(registry(), *rbac, locale);
            m_form->resize(700, 900);
            m_form->show();
        }
        return *m_form;
    }

    // Shop S1 ("Shop S1", zone North) with a sale of 10 Gold for 300, all paid, this month.
    void seedGoldSale()
    {
        saveShop(QStringLiteral("S1"));
        // Ten cards for 300 make 30 a card. The totals expected later follow from this, such as
        // 360 for twelve cards.
        save({typedSale(QStringLiteral("t1abcdef"), QStringLiteral("S1"), at(2026, 6, 5, 9, 30), 300, 300, {{QStringLiteral("Gold"), 10}})});
    }

    // The shop comes first, because a transaction is chosen from those of the picked shop. The
    // ASSERT leaves only this helper when it fails; the calling test goes on.
    void openGoldSale()
    {
        form().pickShop(QStringLiteral("S1"));
        form().selectTransaction(QStringLiteral("t1abcdef"));
        ASSERT_TRUE(form().editorShown());
    }

    // Replaces the field's prefilled text with key presses, so input rules apply and the figures
    // follow as they do for a user.
    void type(QLineEdit* field, const QString& text)
    {
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, text);
    }

    // An unknown entry gives an empty text, while a known one without a request gives "none".
    // Tests can therefore tell a missing entry from an untouched one.
    QString status(const QString& id) { return findEntry(id) ? findEntry(id)->adjustmentStatus : QString(); }

    std::unique_ptr<AdjustmentRequestForm> m_form;
};

}  // namespace

// ---- texts and figures ----

TEST_F(AdjustmentForm, TotalChangeAndDueFollowTheTypedCounts)
{
    const AppStrings s(QStringLiteral("en"));
    // There is one typed text per count row, in row order. An empty amount stands for the recorded
    // one.
    const struct {
        const char* name;
        ShopTransaction t;
        QStringList typed;
        QString amount;
        QString total;
        ToneText change;
        ToneText due;
    } cases[] = {
        {"a type's count raised", typedSale("a", "S", at(2026, 6, 1), 300, 300, {{QStringLiteral("A"), 10}}), {"12"}, "",
         "360.00", {"+60.00", Tone::negative}, {kDuePrefix + "60.00", Tone::negative}},
        {"a value's count lowered", valueSale("b", "S", at(2026, 6, 1), 2000, 2000, {{500, 4}}), {"3"}, "2000.00", "1,500.00",
         {"-500.00", Tone::positive}, {kDuePrefix + "-500.00", Tone::positive}},
        {"never below 0", valueSale("c", "S", at(2026, 6, 1), 1000, 0, {{500, 4}}), {"0"}, "0", "0.00",
         {"-1,000.00", Tone::positive}, {kDuePrefix + "0.00", Tone::positive}},
        {"recorded type counts all 0", typedSale("d", "S", at(2026, 6, 1), 300, 100, {{QStringLiteral("A"), 0}}), {"5"}, "",
         "300.00", {"No change", Tone::neutral}, {kDuePrefix + "200.00", Tone::negative}},
        {"no count rows, only the amount", valueSale("e", "S", at(2026, 6, 1), 300, 300, {}), {}, "250", "300.00",
         {"No change", Tone::neutral}, {kDuePrefix + "50.00", Tone::negative}},
        {"an unreadable amount keeps the recorded one", valueSale("f", "S", at(2026, 6, 1), 300, 120, {}), {}, "inf", "300.00",
         {"No change", Tone::neutral}, {kDuePrefix + "180.00", Tone::negative}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<AdjustmentCountRow> rows = Text::countRows(c.t);
        // An entry without counts has no rows. Its total cannot be changed through the form, only
        // the amount received.
        EXPECT_EQ(rows.size(), std::size_t(c.typed.size()));
        // The unit price comes from the recorded total and counts. In the first case 300 / 10 = 30
        // and 12 × 30 = 360; in the second 2000 / 4 = 500 and 3 × 500 = 1,500. Recorded counts
        // that add up to 0 give no price, so the total stays at 300 whatever is typed.
        const AdjustmentProposal p = Text::proposal(c.t, rows, c.typed, c.amount);
        EXPECT_EQ(KivFormat::moneyFixed(p.total), c.total);
        // The tones take the shop's side: a higher total is negative, a lower one positive, an
        // equal one neutral.
        EXPECT_EQ(Text::totalChange(p.total, c.t.totalAmount, s), c.change);
        // The due is the new total less the amount received: 360 - 300 = 60, and 1,500 - 2,000 =
        // -500 when the shop has overpaid. Above 0 it is negative in tone, at 0 or below positive.
        // With the unreadable "inf" the recorded 120 counts, leaving 180.
        EXPECT_EQ(Text::dueLine(p.total, p.amountReceived, s), c.due);
    }
}

TEST_F(AdjustmentForm, CountRowsChipsAndWhatIsProposed)
{
    // Per-type counts win over per-value ones; rows keep the entry's order.
    const ShopTransaction both = typedSale("x", "S", at(2026, 6, 1), 900, 0, {{QStringLiteral("Gold"), 2}, {QStringLiteral("Blue"), 1}},
                                           {{500, 3}});
    std::vector<AdjustmentCountRow> rows = Text::countRows(both);
    // Two rows, one for each type; the three cards of value 500 get none.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].label, QStringLiteral("Gold"));
    EXPECT_EQ(rows[1].original, 1);
    // An emptied count is read as 0, not as the recorded number. Here that leaves 2 Gold and 0
    // Blue out of three cards.
    AdjustmentProposal p = Text::proposal(both, rows, {"2", ""}, "");
    EXPECT_EQ(p.kivCounts, (KivCounts{{QStringLiteral("Gold"), 2}, {QStringLiteral("Blue"), 0}}));
    // A proposal fills just the kind of counts the entry was recorded with and leaves the other
    // unset.
    EXPECT_FALSE(p.cardCounts);
    EXPECT_EQ(p.total, 600);  // 300 a card, one fewer
    EXPECT_TRUE(Text::changed(both, rows, {"2", ""}, ""));
    EXPECT_FALSE(Text::changed(both, rows, {"2", "1"}, ""));
    // The counts match the recorded ones, so the amount alone makes the change: 5 against a
    // recorded 0.
    EXPECT_TRUE(Text::changed(both, rows, {"2", "1"}, "5"));

    const ShopTransaction values = valueSale("y", "S", at(2026, 6, 1), 2000, 0, {{500, 4}});
    rows = Text::countRows(values);
    ASSERT_EQ(rows.size(), 1u);
    // This label is also the key by which the form's count fields are found.
    EXPECT_EQ(rows[0].label, QStringLiteral("Card 500"));
    p = Text::proposal(values, rows, {"3"}, "");
    EXPECT_EQ(p.cardCounts, (CardCounts{{500, 3}}));
    EXPECT_FALSE(p.kivCounts);

    // The chip shows the difference between typed and recorded, so 4 to 7 gives +3. Its tones run
    // opposite to those of the total: more cards are positive here, while a higher total is
    // negative. The mark is missing from ±0.
    const struct {
        std::int64_t original, typed;
        ToneText chip;
    } chips[] = {{4, 4, {"±0", Tone::neutral}}, {4, 7, {kLrm + "+3", Tone::positive}}, {4, 3, {kLrm + "-1", Tone::negative}}};
    for (const auto& c : chips)
        EXPECT_EQ(Text::countChip(c.original, c.typed), c.chip) << c.original << " → " << c.typed;
}

TEST_F(AdjustmentForm, SummariesIdsBadgesAndTheClosedLine)
{
    const AppStrings en(QStringLiteral("en")), ar(QStringLiteral("ar"));
    const ShopTransaction due = typedSale("abcdef12", "S", at(2026, 6, 5), 1500, 1000,
                                          {{QStringLiteral("Gold"), 3}, {QStringLiteral("Silver"), 0}, {QStringLiteral("Blue"), 1}});
    // Silver was recorded with a count of 0 and is left out of the summary.
    EXPECT_EQ(Text::cardsSummary(due), QStringLiteral("3×Gold, 1×Blue"));
    // Value cards are summarised as T-500 but labelled "Card 500" in the count rows; the two texts
    // are not interchangeable.
    EXPECT_EQ(Text::cardsSummary(valueSale("v", "S", at(2026, 6, 5), 2000, 0, {{500, 4}, {1000, 0}})), QStringLiteral("4×T-500"));
    // The first four characters are kept, and a shorter id is returned whole.
    EXPECT_EQ(Text::shortId(QStringLiteral("abcdef12")), QStringLiteral("abcd"));
    EXPECT_EQ(Text::shortId(QStringLiteral("ab")), QStringLiteral("ab"));
    EXPECT_EQ(Text::chipDay(due), QStringLiteral("5"));
    EXPECT_EQ(Text::chipMonth(due), QStringLiteral("Jun"));
    ShopTransaction credit = due;
    credit.type = TransactionType::creditSale;
    EXPECT_EQ(Text::kindLine(credit, en), QStringLiteral("Credit Sale · 3×Gold, 1×Blue"));
    EXPECT_EQ(Text::kindLine(due, en), QStringLiteral("Sale · 3×Gold, 1×Blue"));

    // Against a required 1,500, receiving 1,000 leaves 500 due and 1,500 settles it exactly.
    // Receiving 1,750.4 leaves 250.4 over, shown without decimals as 250. The closed line drops
    // that surplus and just says settled.
    const struct {
        double received;
        QString settlement;
        Tone tone;
        QString closedEnd;
    } settlements[] = {{1000, "Due 500", Tone::negative, "Due 500"},
                       {1500, "Settled ✓", Tone::positive, "✓ Settled"},
                       {1750.4, "Settled +250", Tone::positive, "✓ Settled"}};
    for (const auto& c : settlements) {
        ShopTransaction t = due;
        t.amountReceived = c.received;
        const std::vector<AdjustmentBadge> badges = Text::badges(t, en);
        // The badges come in a fixed order, with the required amount first and the settlement
        // last.
        ASSERT_EQ(badges.size(), 3u);
        EXPECT_EQ(badges[0].label + ' ' + badges[0].value, QStringLiteral("Required 1,500"));
        EXPECT_EQ(badges[2].label + ' ' + badges[2].value, c.settlement);
        EXPECT_EQ(badges[2].tone, c.tone);
        const ToneText closed = Text::closedLine(t, en);
        EXPECT_EQ(closed.text, QStringLiteral("6/5  ·  TX-abcd  ·  3×Gold, 1×Blue  ·  Required 1,500  ·  Paid ") +
                                   KivFormat::wholeMoney(c.received) + QStringLiteral("  ·  ") + c.closedEnd);
        // The closed line takes its tone from the settlement, as the last badge does.
        EXPECT_EQ(closed.tone, c.tone);
    }
    // English digits in Arabic too.
    EXPECT_TRUE(Text::closedLine(due, ar).text.contains(QStringLiteral("1,500")));
    // The label is translated while the digits stay the same.
    EXPECT_TRUE(Text::closedLine(due, ar).text.endsWith(ar.txDueLabel() + QStringLiteral(" 500")));
    EXPECT_EQ(Text::editorHeading(due, en), QStringLiteral("Card Counts — 05 Jun 2026, 12:00"));
    EXPECT_EQ(shown(Text::editorHeading(due, ar)), ar.cardCountsLabel() + QStringLiteral(" — 05 Jun 2026, 12:00"));
}

// ---- the form ----

TEST_F(AdjustmentForm, OffersOnlyThisMonthsSalesOfThePickedShop)
{
    saveShop(QStringLiteral("S1"));
    saveShop(QStringLiteral("S2"));
    // S1 gets a promotion, a return with a negative count and a sale from May. S2 gets one sale
    // from May and one from June, so exactly one of the five entries can be adjusted.
    save({sale(QStringLiteral("promo"), QStringLiteral("S1"), at(2026, 6, 3), 0, 0, TransactionType::promotion, 50),
          valueSale(QStringLiteral("ret"), QStringLiteral("S1"), at(2026, 6, 4), -500, 0, {{500, -1}}),
          valueSale(QStringLiteral("may"), QStringLiteral("S1"), at(2026, 5, 30), 500, 0, {{500, 1}}),
          valueSale(QStringLiteral("old2"), QStringLiteral("S2"), at(2026, 5, 2), 500, 0, {{500, 1}}),
          valueSale(QStringLiteral("new2"), QStringLiteral("S2"), at(2026, 6, 2), 1000, 0, {{500, 2}})});
    form().pickShop(QStringLiteral("S1"));
    EXPECT_EQ(form().noticeText(), QStringLiteral("No adjustable transactions found for this shop in the current month."));
    // isVisibleTo asks whether the field was hidden within the form, whatever the state of the
    // window itself.
    EXPECT_FALSE(form().transactionChoice()->isVisibleTo(&form()));
    // With a shop picked but no transaction, the form falls back to the shop's details.
    EXPECT_TRUE(form().detailsShown());

    form().pickShop(QStringLiteral("S2"));
    // Attached for the rest of the test. In this mode a breach of the model's rules ends the test
    // run instead of being logged.
    QAbstractItemModelTester tester(&form().transactionModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(form().transactionModel().rowCount(), 1);
    EXPECT_EQ(form().transactionModel().transactions()[0].id, QStringLiteral("new2"));
    EXPECT_TRUE(form().noticeText().isEmpty());
    // Even a single offer is not chosen by itself.
    EXPECT_EQ(form().transactionChoice()->currentIndex(), -1);

    // The list's choice opens the editor; the closed field shows the entry's line in its tone.
    Q_EMIT form().transactionChoice()->activated(0);
    // The form reacts to the activated signal, which Qt emits for a user's choice but not for
    // setCurrentIndex.
    EXPECT_EQ(form().pickedTransaction()->id, QStringLiteral("new2"));
    EXPECT_TRUE(form().editorShown());
    EXPECT_FALSE(form().detailsShown());
    // Two cards of 500 make the required 1,000, and with nothing paid the whole sum is due.
    EXPECT_EQ(form().transactionChoice()->currentText(), QStringLiteral("6/2  ·  TX-new2  ·  2×T-500  ·  Required 1,000  ·  Paid 0  ·  Due 1,000"));
    EXPECT_EQ(form().transactionChoice()->property("tone").toString(), QStringLiteral("negative"));
    EXPECT_EQ(form().countRowCount(), 1);
    // The fields start with the recorded values, so an unedited form proposes what is already
    // stored.
    EXPECT_EQ(form().countField(QStringLiteral("Card 500"))->text(), QStringLiteral("2"));
    EXPECT_EQ(form().amountField()->text(), QStringLiteral("0.00"));
}

TEST_F(AdjustmentForm, PendingRequestsShowTheirWarnings)
{
    seedGoldSale();
    // An empty result means the request was accepted. Nine cards at 30 give the 270 passed as the
    // new total.
    ASSERT_FALSE(sync(registry().submitAdjustmentRequest(QStringLiteral("t1abcdef"), std::nullopt, 200, KivCounts{{QStringLiteral("Gold"), 9}}, 270)));
    ASSERT_TRUE(waitUntil([&] { return status(QStringLiteral("t1abcdef")) == QStringLiteral("pending"); }));
    form().pickShop(QStringLiteral("S1"));
    form().selectTransaction(QStringLiteral("t1abcdef"));
    EXPECT_EQ(form().noticeText(), QStringLiteral("This transaction already has an active pending adjustment awaiting approval."));
    EXPECT_FALSE(form().editorShown());

    // A request on the shop's details is separate from one on a transaction. It blocks at the shop
    // level, so picking the shop is enough to see its warning in place of the details.
    ASSERT_FALSE(sync(registry().submitShopInfoAdjustment(Text::shopInfoProposal("New", "", "", "", ""), QStringLiteral("S1"))));
    form().pickShop(QStringLiteral("S1"));
    EXPECT_EQ(form().noticeText(), QStringLiteral("This shop already has an active pending info adjustment awaiting approval."));
    EXPECT_FALSE(form().detailsShown());
}

TEST_F(AdjustmentForm, AFilingStoresThePendingProposalAndResets)
{
    seedGoldSale();
    // Taken after seeding and before filing, so whatever the seeding logged is not counted against
    // the request.
    const std::int64_t audits = countRows(db(), QStringLiteral("audit_logs"));
    openGoldSale();
    EXPECT_EQ(form().totalText(), QStringLiteral("300.00"));
    // Twelve cards at 30 make 360. With the recorded 300 still counted as received, 60 becomes
    // due.
    type(form().countField(QStringLiteral("Gold")), QStringLiteral("12"));
    EXPECT_EQ(form().totalText(), QStringLiteral("360.00"));
    EXPECT_EQ(form().totalChangeText(), (ToneText{"+60.00", Tone::negative}));
    EXPECT_EQ(form().dueText(), (ToneText{kDuePrefix + "60.00", Tone::negative}));
    EXPECT_EQ(form().countChip(QStringLiteral("Gold"))->text(), kLrm + QStringLiteral("+2"));
    EXPECT_EQ(form().countChip(QStringLiteral("Gold"))->tone(), Tone::positive);
    type(form().amountField(), QStringLiteral("310.5"));
    // Enter in the amount field files the request, as the submit button does.
    QTest::keyClick(form().amountField(), Qt::Key_Return);

    // Waits for the stored entry, not for the form, because the reset is waited for separately
    // below.
    ASSERT_TRUE(waitUntil([&] { return status(QStringLiteral("t1abcdef")) == QStringLiteral("pending"); }));
    const ShopTransaction stored = *findEntry(QStringLiteral("t1abcdef"));
    // The proposal is kept in fields of its own next to the recorded figures: twelve cards, 360 in
    // total and 310.5 received.
    EXPECT_EQ(stored.proposedKivCounts, (KivCounts{{QStringLiteral("Gold"), 12}}));
    EXPECT_FALSE(stored.proposedCardCounts);
    EXPECT_EQ(stored.proposedTotalAmount, 360);
    EXPECT_EQ(stored.proposedAmountReceived, 310.5);
    EXPECT_EQ(stored.totalAmount, 300);  // nothing changes before the owner decides
    // An unpicked shop is the sign that the form has reset, so the checks on its emptied parts
    // must come after this.
    ASSERT_TRUE(waitUntil([&] { return !form().pickedShop(); }));
    EXPECT_EQ(messageTexts(), QStringList{"Adjustment request submitted for owner approval."});
    EXPECT_FALSE(form().pickedTransaction());
    EXPECT_FALSE(form().editorShown());
    EXPECT_EQ(form().countRowCount(), 0);
    EXPECT_TRUE(form().amountField()->text().isEmpty());
    // The shop's name stays in the search field although no shop is picked any more, so the text
    // there does not prove a choice.
    EXPECT_EQ(form().searchField()->text(), QStringLiteral("Shop S1"));
    // Filing alone writes no audit entry.
    EXPECT_EQ(countRows(db(), QStringLiteral("audit_logs")), audits);
}

TEST_F(AdjustmentForm, NothingChangedSaysNoChange)
{
    seedGoldSale();
    openGoldSale();
    form().amountField()->clear();  // an emptied amount keeps the recorded one
    form().submitButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !messages.empty(); }));
    EXPECT_EQ(messageTexts(), QStringList{"No change"});
    settle();
    // Read after settling, so that a write started in spite of the message would have had time to
    // show.
    EXPECT_EQ(status(QStringLiteral("t1abcdef")), QStringLiteral("none"));
    EXPECT_TRUE(form().editorShown());
}

TEST_F(AdjustmentForm, TheAmountTakesDigitsAndOnePointTheCountsDigitsOnly)
{
    seedGoldSale();
    openGoldSale();
    // Unwanted characters are dropped one at a time as they are typed, and the rest of the entry
    // stays. So "1.5.2" loses its second point and becomes 1.52, and "1e3" loses the letter and
    // becomes 13.
    const struct {
        QString typed, kept;
    } amounts[] = {{"inf", ""}, {"nan", ""}, {"1,500", "1500"}, {"1.5.2", "1.52"}, {"-3", "3"}, {"1e3", "13"}, {"12.50", "12.50"}};
    for (const auto& c : amounts) {
        type(form().amountField(), c.typed);
        EXPECT_EQ(form().amountField()->text(), c.kept) << c.typed.toStdString();
    }
    QLineEdit* count = form().countField(QStringLiteral("Gold"));
    // Counts refuse the point as well: from "1a2.5-" the digits 1, 2 and 5 remain.
    type(count, QStringLiteral("1a2.5-"));
    EXPECT_EQ(count->text(), QStringLiteral("125"));
}

TEST_F(AdjustmentForm, ShopDetailsProposals)
{
    seedGoldSale();  // the shop's zone "North" is none of the zones
    form().pickShop(QStringLiteral("S1"));
    // A zone missing from the list is shown as "No Location", and this is also what gets proposed
    // if the choice is left alone.
    EXPECT_EQ(form().zoneChoice()->currentText(), QStringLiteral("No Location"));
    EXPECT_EQ(form().nameField()->text(), QStringLiteral("Shop S1"));
    EXPECT_EQ(form().addressField()->text(), QStringLiteral("Main St"));

    // A blank name is refused; nothing is stored.
    form().nameField()->setText(QStringLiteral("   "));
    form().submitInfoButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !messages.empty(); }));
    EXPECT_EQ(messageTexts(), QStringList{"Shop name cannot be empty."});
    // The key is still absent, so the refusal came before the preferences were touched.
    EXPECT_FALSE(prefs().getString(ClientsProvider::kPendingShopAdjKey));

    // Unchanged apart from trimming, it is stored like any other; the form stays as it is.
    messages.clear();
    form().nameField()->setText(QStringLiteral("  Shop S1 "));
    // Enter in a details field sends the details, so the submit button is not needed here.
    QTest::keyClick(form().ownerField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !messages.empty(); }));
    EXPECT_EQ(messageTexts(), QStringList{"Shop Info Adjustment submitted for owner approval."});
    // The proposals are stored as one JSON object keyed by shop id. The name is trimmed, and the
    // location is the one shown in the form, not the shop's recorded North.
    EXPECT_EQ(prefs().getString(ClientsProvider::kPendingShopAdjKey),
              QStringLiteral(R"({"S1":{"name":"Shop S1","address":"Main St","ownerName":"Owner","ownerPhone":"0555","location":"No Location"}})"));
    EXPECT_TRUE(form().pickedShop());
    EXPECT_TRUE(form().detailsShown());  // decided from the shop as it was picked

    // A zone chosen from the list is proposed as chosen.
    registry().addCustomLocation(QStringLiteral("East"));
    settle();
    // The list has followed the new zone without the shop being picked again: "No Location" and
    // East.
    ASSERT_EQ(form().zoneChoice()->count(), 2);
    // Changing the box from code would not emit activated, so the signal is sent by hand to stand
    // for a user's choice.
    Q_EMIT form().zoneChoice()->activated(1);
    form().submitInfoButton()->click();
    // The key exists since the filing above, so the value can be dereferenced. The wait is for the
    // new content, because the key's presence alone would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return prefs().getString(ClientsProvider::kPendingShopAdjKey)->contains(QStringLiteral("East")); }));
}

TEST_F(AdjustmentForm, TheSearchSuggestsByNameAndEnterPicksTheFirst)
{
    // One name begins with the search text and one has it in the middle; the third must not be
    // suggested.
    saveShop(QStringLiteral("S1"), 0, QStringLiteral("Falcon Net"));
    saveShop(QStringLiteral("S2"), 0, QStringLiteral("Blue Falcon"));
    saveShop(QStringLiteral("S3"), 0, QStringLiteral("Cedar"));
    QLineEdit* search = form().searchField();
    EXPECT_TRUE(search->isEnabled());
    EXPECT_EQ(search->placeholderText(), QStringLiteral("Type to search…"));
    search->setFocus();
    // Typed in capitals to show that case does not matter.
    QTest::keyClicks(search, QStringLiteral("FALC"));
    QCompleter* c = form().completer();
    // In the holder's order.
    QStringList expected;
    // The expected names are read from the holder, so the test does not depend on the order in
    // which it keeps its shops.
    for (const Shop& shop : *registry().shops())
        if (shop.name.contains(QStringLiteral("falc"), Qt::CaseInsensitive))
            expected << shop.name;
    ASSERT_EQ(expected.size(), 2);
    QStringList suggested;
    // The completion model holds just the rows that match the typed text; the completer's source
    // model would list the other shops as well.
    for (int r = 0; r < c->completionModel()->rowCount(); ++r)
        suggested << c->completionModel()->index(r, 0).data().toString();
    EXPECT_EQ(suggested, expected);
    EXPECT_LE(c->popup()->maximumHeight(), 220);
    EXPECT_TRUE(form().clearAction()->isVisible());
    // Enter takes the first suggestion without a choice in the popup, and the field then shows the
    // full name in place of the typed part.
    QTest::keyClick(search, Qt::Key_Return);
    ASSERT_TRUE(form().pickedShop());
    EXPECT_EQ(form().pickedShop()->name, expected.front());
    EXPECT_EQ(search->text(), expected.front());

    // Clearing undoes the choice as well as the text, and the action hides itself once there is
    // nothing to clear.
    form().clearAction()->trigger();
    EXPECT_FALSE(form().pickedShop());
    EXPECT_TRUE(search->text().isEmpty());
    EXPECT_FALSE(form().clearAction()->isVisible());
    EXPECT_FALSE(form().detailsShown());
}

TEST_F(AdjustmentForm, NoShopsDisablesTheSearch)
{
    // No shop is saved before this first call, so the form is built over an empty list.
    EXPECT_FALSE(form().searchField()->isEnabled());
    EXPECT_EQ(form().searchField()->placeholderText(), QStringLiteral("No shops registered"));
    EXPECT_FALSE(form().detailsShown());
    EXPECT_FALSE(form().editorShown());
}

TEST_F(AdjustmentForm, OnlyUsersWithTheRightFile)
{
    seedGoldSale();
    // The order matters: once the permitted user has filed, the entry is pending and its editor no
    // longer opens. The refused user must therefore come first.
    const struct {
        const char* name;
        SystemUser user;
        bool files;
    } users[] = {{"delegate without the right", userWith(QStringLiteral("sales")), false},
                 {"delegate with the right", userWith(QStringLiteral("sales"), {SystemPermission::canRequestAdjustments}), true}};
    for (const auto& u : users) {
        SCOPED_TRACE(u.name);
        messages.clear();
        // The user changes while the same form stays in use across both passes, so the right has
        // to be read when filing and not when the form is built.
        rbac->setActiveUser(u.user);
        // Picks the shop and the sale anew, which gives each user the editor to type in.
        openGoldSale();
        type(form().countField(QStringLiteral("Gold")), QStringLiteral("11"));
        form().submitButton()->click();
        ASSERT_TRUE(waitUntil([&] { return !messages.empty(); }));
        EXPECT_EQ(messageTexts().front(), u.files ? QStringLiteral("Adjustment request submitted for owner approval.")
                                                  : QStringLiteral("You do not have permission to perform this action."));
        if (u.files)
            EXPECT_TRUE(waitUntil([&] { return status(QStringLiteral("t1abcdef")) == QStringLiteral("pending"); }));
        settle();
        // After settling, a refused user must have left the entry untouched. Waiting for the
        // message alone would miss a write that comes later.
        EXPECT_EQ(status(QStringLiteral("t1abcdef")) == QStringLiteral("pending"), u.files);
        if (!u.files) {
            messages.clear();
            // An empty id drops the transaction and brings the shop's details back, so the second
            // way of filing can be tried with the same user.
            form().selectTransaction({});
            form().submitInfoButton()->click();
            ASSERT_TRUE(waitUntil([&] { return !messages.empty(); }));
            EXPECT_EQ(messageTexts(), QStringList{"You do not have permission to perform this action."});
            // The details request is refused under the same right and leaves no trace in the
            // preferences.
            EXPECT_FALSE(prefs().getString(ClientsProvider::kPendingShopAdjKey));
        }
    }
}

TEST_F(AdjustmentForm, ARefusedWriteShowsInRedAndKeepsTheForm)
{
    seedGoldSale();
    openGoldSale();
    // From here on SQLite aborts inserts into the transactions table with this text. The trigger
    // must be added after the sale is seeded, since seeding needs such an insert.
    runJob(db(), [](DbSession& s) {
        s.customStatement(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON shop_transactions_table "
                                         "BEGIN SELECT RAISE(ABORT, 'refused by the store'); END"));
    });
    type(form().countField(QStringLiteral("Gold")), QStringLiteral("12"));
    form().submitButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !form().errorText().isEmpty(); }));
    // The store's own wording reaches the user inside the form's error.
    EXPECT_TRUE(form().errorText().contains(QStringLiteral("refused by the store")));
    // A failed write is shown in the form itself and not as a passing message, so waiting for a
    // message here would time out.
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(form().editorShown());
    // The typed count and the choice are kept, so the user can try again without entering them
    // once more.
    EXPECT_EQ(form().countField(QStringLiteral("Gold"))->text(), QStringLiteral("12"));
    EXPECT_EQ(form().pickedTransaction()->id, QStringLiteral("t1abcdef"));
    EXPECT_EQ(status(QStringLiteral("t1abcdef")), QStringLiteral("none"));

    // A shop-details proposal the preference store refuses.
    form().pickShop(QStringLiteral("S1"));
    // Picking a shop clears the old error. Without this check the wait further down could be
    // satisfied by the earlier failure.
    EXPECT_TRUE(form().errorText().isEmpty());
    form().nameField()->setText(QStringLiteral("Renamed"));
    QFile::remove(prefsPath());
    // The preferences file is replaced by a folder of the same name. The subfolder keeps it from
    // being empty, so the file cannot be written or moved into its place.
    ASSERT_TRUE(QDir().mkpath(prefsPath() + QStringLiteral("/blocked")));
    form().submitInfoButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !form().errorText().isEmpty(); }));
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(form().nameField()->text(), QStringLiteral("Renamed"));
    // The proposal must not stay in the holder's memory either, or the shop would look pending
    // with nothing stored.
    EXPECT_TRUE(registry().pendingShopAdjustments().empty());
}

TEST_F(AdjustmentForm, TypedCountsSurviveTheHoldersNotifications)
{
    seedGoldSale();
    openGoldSale();
    QLineEdit* count = form().countField(QStringLiteral("Gold"));
    type(count, QStringLiteral("12"));
    type(form().amountField(), QStringLiteral("100"));
    // Another shop's sale arrives and a zone is added: the holder notifies.
    save({valueSale(QStringLiteral("other"), QStringLiteral("S9"), at(2026, 6, 6), 500, 0, {{500, 1}})});
    // A change of a second kind, so the form has to cope with new zones as well as new entries.
    registry().addCustomLocation(QStringLiteral("North"));
    settle();
    // The very same widget is expected, not just an equal text: rebuilding the rows would leave
    // old pointers dangling and take the cursor from someone typing.
    EXPECT_EQ(form().countField(QStringLiteral("Gold")), count);
    EXPECT_EQ(count->text(), QStringLiteral("12"));
    EXPECT_EQ(form().amountField()->text(), QStringLiteral("100"));
    // The total still follows the typed twelve cards and not the recorded ten.
    EXPECT_EQ(form().totalText(), QStringLiteral("360.00"));
    // The other shop's sale does not enter this list, so the picked entry keeps its place at 0.
    EXPECT_EQ(form().transactionChoice()->currentIndex(), 0);
}
