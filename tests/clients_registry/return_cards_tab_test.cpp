// The returns tab over the real holders and the shop's watched inventory: who may use it, the
// manual entry's limits and preview, the owner's and a delegate's returns, one return per press,
// a stale scanned card, and a shop switch that starts the quantities afresh.

#include "registry_dialog_fixture.h"

#include "core/locale/app_strings.h"
#include "features/clients_registry/screens/return_confirm_dialog.h"
#include "features/clients_registry/screens/tabs/return_cards_tab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace kiv;
using namespace kiv::test;

namespace {

// Adds two shops, two priced card types and the tab itself to the dialog fixture. Tests drive the
// tab through manualFor or the scanner, answer the confirmation, then read the outcome back from
// the database.
class ReturnCardsTabTest : public RegistryDialogFixture {
protected:
    void SetUp() override
    {
        RegistryDialogFixture::SetUp();
        saveShop(QStringLiteral("S1"), 0, QStringLiteral("North"));
        saveShop(QStringLiteral("S2"), 0, QStringLiteral("South"));
        useTemplates({{QStringLiteral("Gold"), 100.0}, {QStringLiteral("Basic"), 50.0}});
    }
    void TearDown() override
    {
        // The tab was built on rbac and the window, which the base class destroys, so it has to go
        // first.
        m_tab.reset();
        RegistryDialogFixture::TearDown();
    }

    // Built on first use, so a test can put its cards and its active user in place beforehand. It
    // is shown because several tests ask whether parts of it are visible.
    ReturnCardsTab& tab()
    {
        if (!m_tab) {
            m_tab = std::make_unique<ReturnCardsTab>(registry(), *rbac, locale, ApprovalService::instance(), db(), testCodes(),
                                                     window.get());
            m_tab->resize(840, 560);
            m_tab->show();
        }
        return *m_tab;
    }

    // Selects the shop in manual mode and waits for its inventory.
    void manualFor(const QString& shopId)
    {
        tab().setManualMode(true);
        tab().selectShop(shopId);
        // An ASSERT leaves this helper but not the calling test, which then goes on and fails at
        // its own checks.
        ASSERT_TRUE(waitUntil([&] { return tab().hasInventory(); }));
        settle();
    }

    // The confirmation, once open; ticks "Include amounts" when asked, then presses.
    ReturnConfirmDialog* confirmation()
    {
        // ASSERT needs a function that returns void, so this is an EXPECT. On a timeout the
        // function returns null, which answer() checks before it uses the dialog.
        EXPECT_TRUE(waitUntil([&] { return openDialog<ReturnConfirmDialog>(QStringLiteral("return_confirm")); }));
        return openDialog<ReturnConfirmDialog>(QStringLiteral("return_confirm"));
    }
    void answer(bool confirm, bool include = false)
    {
        ReturnConfirmDialog* d = confirmation();
        ASSERT_TRUE(d);
        // The box is set in both cases, so the result does not depend on how the dialog opens.
        d->includeAmounts()->setChecked(include);
        findByKey<QPushButton>(d, confirm ? QStringLiteral("return_confirm_ok") : QStringLiteral("return_confirm_cancel"))->click();
        settle();
    }

    // Lists just the ledger entries made by returns, picked by the start of their id, so sales
    // saved by a test stay out. Each row reads as shop, amount and received, such as "S1|0.0|0.0".
    QStringList returns()
    {
        return rowTexts(db(), QStringLiteral("SELECT shop_id, total_amount, amount_received FROM shop_transactions_table WHERE id LIKE 'RTN_%'"));
    }
    std::int64_t held(const QString& shop)
    {
        return countRows(db(), QStringLiteral("vouchers"), QStringLiteral("status = 1 AND assigned_shop_id = ?"), {shop});
    }

    // Stays null in a test that never calls tab(), such as the one that opens the confirmation
    // directly.
    std::unique_ptr<ReturnCardsTab> m_tab;
};

}  // namespace

TEST_F(ReturnCardsTabTest, ViewOnlyNoShopAndAnEmptyInventory)
{
    rbac->setActiveUser(userWith(QStringLiteral("clerk")));
    EXPECT_TRUE(tab().isViewOnly());
    EXPECT_TRUE(visibleTexts(&tab()).contains(QStringLiteral("View only - changes are disabled.")));
    // The permission alone is not enough: a partner who has it still only views, while a clerk
    // with the same permission can send returns in a later test.
    rbac->setActiveUser(userWith(QStringLiteral("partner"), {SystemPermission::canReturnCards}));
    EXPECT_TRUE(tab().isViewOnly());
    // The tab already exists, so it must follow the change of user by itself.
    rbac->setActiveUser(userWith(SystemRole::kOwnerId));
    settle();
    EXPECT_FALSE(tab().isViewOnly());
    tab().setManualMode(true);
    settle();
    EXPECT_TRUE(visibleTexts(&tab()).contains(QStringLiteral("Select a shop first")));
    // A shop without cards must still count as having its inventory delivered, or this wait would
    // run out.
    manualFor(QStringLiteral("S2"));
    EXPECT_TRUE(visibleTexts(&tab()).contains(QStringLiteral("No cards currently in this shop's inventory.")));
    // Manual mode without a shop starts no watch; the one counted here comes from choosing S2.
    EXPECT_EQ(tab().inventoryWatches(), 1);
}

TEST_F(ReturnCardsTabTest, QuantitiesLimitsAndAnOwnersReturn)
{
    cards(QStringLiteral("G"), 3, QStringLiteral("Gold"), {.status = 1, .shopId = QStringLiteral("S1")});
    cards(QStringLiteral("B"), 2, QStringLiteral("Basic"), {.status = 1, .shopId = QStringLiteral("S1")});
    save({sale(QStringLiteral("s"), QStringLiteral("S1"), at(2026, 6, 1), 500, 400)});
    manualFor(QStringLiteral("S1"));
    QLineEdit* gold = tab().quantityField(QStringLiteral("Gold"));
    ASSERT_TRUE(gold && tab().quantityField(QStringLiteral("Basic")));
    // Over the 3 held, the field names the limit and the button goes off. Unreadable text, tried
    // next, also keeps it off, since it amounts to nothing to return.
    gold->setText(QStringLiteral("4"));
    EXPECT_EQ(tab().quantityError(QStringLiteral("Gold")), QStringLiteral("Max 3"));
    EXPECT_FALSE(tab().confirmManualButton()->isEnabled());
    gold->setText(QStringLiteral("ab"));
    EXPECT_FALSE(tab().confirmManualButton()->isEnabled());
    gold->setText(QStringLiteral("2"));
    EXPECT_EQ(tab().quantityError(QStringLiteral("Gold")), QString());
    EXPECT_TRUE(tab().confirmManualButton()->isEnabled());
    // 2 x 100 with a true minus sign (U+2212) behind a left-to-right mark; an ordinary hyphen
    // would not match.
    EXPECT_TRUE(visibleTexts(&tab()).contains(QString(QChar(0x200E)) + QChar(0x2212) + QStringLiteral("200.00")));

    // Cancelled: nothing changes, the shop and quantity stay, the tab is free again.
    tab().confirmManualButton()->click();
    // The tab is busy from the press until the dialog is answered, and cancelling must release it
    // as well.
    EXPECT_TRUE(tab().isBusy());
    answer(false);
    EXPECT_FALSE(tab().isBusy());
    EXPECT_EQ(gold->text(), QStringLiteral("2"));
    EXPECT_TRUE(returns().isEmpty());

    // Confirmed without amounts: two cards back, 0/0 booked.
    tab().confirmManualButton()->click();
    answer(true);
    ASSERT_TRUE(waitUntil([&] { return !messages.empty(); }));
    EXPECT_EQ(messageTexts(), QStringList{QStringLiteral("Cards returned to warehouse successfully.")});
    // The box for amounts was left unticked, so the return is booked with zeros although S1 has a
    // ledger. The cards move all the same: 3 Gold and 2 Basic less 2 leave 3.
    EXPECT_EQ(returns(), QStringList{QStringLiteral("S1|0.0|0.0")});
    EXPECT_EQ(held(QStringLiteral("S1")), 3);
    EXPECT_FALSE(tab().selectedShop());
    EXPECT_TRUE(visibleTexts(&tab()).contains(QStringLiteral("Select a shop first")));
}

TEST_F(ReturnCardsTabTest, TheConfirmationPreviewsTheMoney)
{
    struct Case {
        double due;
        QString credit, cash, dueLine;
        const char* dueRole;
    };
    // The credit pays off what the shop owes first and the rest is cash: with 100 due, 300 credit
    // leaves 200 cash and a due of 0. With 500 due it is all used up and 200 stays owed. A shop
    // already in credit gets the full 300 in cash and keeps its -50.
    for (const Case& c : std::vector<Case>{{500, "300.00", "0.00", "500.00  →  200.00", "dangerText"},
                                           {100, "300.00", "200.00", "100.00  →  0.00", "successText"},
                                           {0, "300.00", "300.00", "0.00  →  0.00", "successText"},
                                           {-50, "300.00", "300.00", "-50.00  →  -50.00", "successText"}}) {
        // returnAmounts gives the cash as a negative amount, money leaving the till; the dialog
        // shows it as positive.
        const double cash = -ClientsProvider::returnAmounts(true, c.due, 300).first;
        ReturnConfirmDialog d(locale, {QStringLiteral("North"), 3, 300, c.due, cash}, window.get());
        d.show();
        // The money lines stay hidden until amounts are to be included. isVisibleTo asks about the
        // part within the dialog, whatever the state of the dialog on screen.
        EXPECT_FALSE(d.amounts()->isVisibleTo(&d));
        d.includeAmounts()->setChecked(true);
        EXPECT_TRUE(d.amounts()->isVisibleTo(&d));
        EXPECT_EQ(findByKey<QLabel>(&d, QStringLiteral("return_credit"))->text(), c.credit);
        EXPECT_EQ(findByKey<QLabel>(&d, QStringLiteral("return_cash"))->text(), c.cash) << c.due;
        QLabel* due = findByKey<QLabel>(&d, QStringLiteral("return_due"));
        EXPECT_EQ(due->text(), c.dueLine);
        EXPECT_EQ(due->property("role").toString(), QString::fromLatin1(c.dueRole));
    }
}

TEST_F(ReturnCardsTabTest, ADoublePressReturnsOnce)
{
    cards(QStringLiteral("G"), 3, QStringLiteral("Gold"), {.status = 1, .shopId = QStringLiteral("S1")});
    manualFor(QStringLiteral("S1"));
    tab().quantityField(QStringLiteral("Gold"))->setText(QStringLiteral("1"));
    // Calling submitManual directly goes past the button, so a disabled button cannot be what
    // stops the second call; the method itself has to ignore it while the first is waiting.
    tab().submitManual();
    tab().submitManual();
    answer(true);
    ASSERT_TRUE(waitUntil([&] { return !messages.empty(); }));
    settle();
    // A second dialog queued behind the first would show up here, after the first return has
    // finished.
    EXPECT_FALSE(openDialog<ReturnConfirmDialog>(QStringLiteral("return_confirm")));
    EXPECT_EQ(returns().size(), 1);
    EXPECT_EQ(held(QStringLiteral("S1")), 2);
}

TEST_F(ReturnCardsTabTest, ADelegatesReturnIsSentThenAlreadyWaiting)
{
    cards(QStringLiteral("G"), 3, QStringLiteral("Gold"), {.status = 1, .shopId = QStringLiteral("S1")});
    rbac->setActiveUser(userWith(QStringLiteral("clerk"), {SystemPermission::canReturnCards}));
    // The same return is sent twice. The first request moved no cards, so S1 still holds 3 and the
    // second round can enter the same quantity; only the reply differs.
    for (int i = 0; i < 2; ++i) {
        manualFor(QStringLiteral("S1"));
        tab().quantityField(QStringLiteral("Gold"))->setText(QStringLiteral("2"));
        tab().submitManual();
        answer(true);
        ASSERT_TRUE(waitUntil([&] { return int(messages.size()) == i + 1; }));
        // The shop is cleared in both rounds, also when the request was already waiting.
        EXPECT_FALSE(tab().selectedShop());
    }
    EXPECT_EQ(messageTexts(), (QStringList{"Request sent to the Owner for approval. It will take effect once approved.",
                                           "This request is already waiting for Owner approval."}));
    // The repeat must not add a second request. Its text and payload have the form used for manual
    // returns, with nothing booked until approval.
    ASSERT_EQ(ApprovalService::instance().pendingCount(), 1);
    const ApprovalRequest request = ApprovalService::instance().pending().front();
    EXPECT_EQ(request.details, QStringLiteral("North - 2x Gold"));
    EXPECT_EQ(request.payload.dump(), R"({"shopId":"S1","shopName":"North","cardBreakdown":{"Gold":2},"includeAmounts":false})");
    EXPECT_TRUE(returns().isEmpty());
}

TEST_F(ReturnCardsTabTest, AStaleScannedCardShowsTheStoresRefusal)
{
    const std::vector<std::int64_t> ids = cards(QStringLiteral("G"), 2, QStringLiteral("Gold"), {.status = 1, .shopId = QStringLiteral("S1")});
    tab().selectShop(QStringLiteral("S1"));
    // One of the scanned cards went back meanwhile.
    runJob(db(), [id = ids[1]](DbSession& s) {
        s.customStatement(QStringLiteral("UPDATE vouchers SET status = 0, assigned_shop_id = NULL WHERE id = ?"), {id});
    });
    tab().returnScannedCards({{ids[0], QStringLiteral("Gold"), 100}, {ids[1], QStringLiteral("Gold"), 100}});
    EXPECT_TRUE(tab().isBusy());
    // Amounts are included, so a return that got through would leave a ledger entry with money in
    // it.
    answer(true, true);
    ASSERT_TRUE(waitUntil([&] { return !tab().isBusy(); }));
    // Two cards were asked for and one could be restored, so the whole return is undone, including
    // the card that was still valid.
    EXPECT_EQ(tab().errorText(), QStringLiteral("Voucher return mismatch: expected 2, restored 1. Some cards are no longer held by "
                                                "this shop - return rolled back."));
    EXPECT_TRUE(findByKey<QLabel>(&tab(), QStringLiteral("returns_scan_error"))->isVisibleTo(&tab()));
    // A failure keeps the shop selected, whereas a successful return clears it.
    ASSERT_TRUE(tab().selectedShop());
    EXPECT_EQ(tab().selectedShop()->id, QStringLiteral("S1"));
    EXPECT_TRUE(returns().isEmpty());
    // The first card is back with the shop after the rollback; the second had already left it
    // before the return.
    EXPECT_EQ(held(QStringLiteral("S1")), 1);
    EXPECT_TRUE(messages.empty());
}

TEST_F(ReturnCardsTabTest, AScannedReturnTakesBackTheScannedCards)
{
    // The batch has to be the one that cardCode() builds its printed codes for, or the scanned
    // text would match none of these cards.
    cards(kScanBatch, 3, QStringLiteral("Gold"), {.status = 1, .shopId = QStringLiteral("S1")});
    // Scanning needs a shop first, since the cards are taken back from that shop.
    EXPECT_FALSE(tab().scanButton()->isEnabled());
    tab().selectShop(QStringLiteral("S1"));
    ASSERT_TRUE(tab().scanButton()->isEnabled());
    tab().scanButton()->click();
    // Busy from the press: a second press opens nothing.
    EXPECT_TRUE(tab().isBusy());
    EXPECT_FALSE(tab().scanButton()->isEnabled());
    scanAndUse({cardCode(2), cardCode(3)});
    answer(true);
    ASSERT_TRUE(waitUntil([&] { return !messages.empty(); }));
    EXPECT_EQ(messageTexts(), QStringList{QStringLiteral("Successfully returned 2 cards to warehouse.")});
    EXPECT_EQ(returns(), QStringList{QStringLiteral("S1|0.0|0.0")});
    // In card order: card 1 was not scanned and stays with the shop, cards 2 and 3 are back in the
    // warehouse.
    EXPECT_EQ(rowTexts(db(), QStringLiteral("SELECT status FROM vouchers WHERE batch_id = ? ORDER BY sequence_number"), {kScanBatch}),
              (QStringList{"1", "0", "0"}));
    EXPECT_FALSE(tab().selectedShop());
    EXPECT_FALSE(tab().isBusy());
}

TEST_F(ReturnCardsTabTest, AShopSwitchStartsEveryQuantityAfreshInReadingOrder)
{
    cards(QStringLiteral("G1"), 3, QStringLiteral("Gold"), {.status = 1, .shopId = QStringLiteral("S1")});
    cards(QStringLiteral("G2"), 1, QStringLiteral("Gold"), {.status = 1, .shopId = QStringLiteral("S2")});
    cards(QStringLiteral("B2"), 2, QStringLiteral("Basic"), {.status = 1, .shopId = QStringLiteral("S2")});
    // The next field Tab reaches from `from`.
    const auto tabFrom = [](QWidget* from) {
        QWidget* next = from->nextInFocusChain();
        while (next != from && !(next->focusPolicy() & Qt::TabFocus && next->isVisibleTo(next->window())))
            next = next->nextInFocusChain();
        return next;
    };
    manualFor(QStringLiteral("S1"));
    ASSERT_TRUE(tab().quantityField(QStringLiteral("Gold")));
    // S1 holds no Basic cards, so there is no field for them.
    EXPECT_FALSE(tab().quantityField(QStringLiteral("Basic")));
    tab().quantityField(QStringLiteral("Gold"))->setText(QStringLiteral("3"));
    EXPECT_TRUE(tab().confirmManualButton()->isEnabled());

    // The other shop: the quantity typed for the first is gone, its own limits hold, and Tab
    // goes down the lines as shown (Basic above Gold).
    manualFor(QStringLiteral("S2"));
    QLineEdit* gold = tab().quantityField(QStringLiteral("Gold"));
    QLineEdit* basic = tab().quantityField(QStringLiteral("Basic"));
    ASSERT_TRUE(gold && basic);
    EXPECT_EQ(gold->text(), QString());
    EXPECT_FALSE(tab().confirmManualButton()->isEnabled());
    // 300.00 was the value of the three Gold cards typed for S1; the total must be cleared along
    // with the field.
    EXPECT_FALSE(visibleTexts(&tab()).contains(QString(QChar(0x200E)) + QChar(0x2212) + QStringLiteral("300.00")));
    const AppStrings strings = AppStrings::of(locale);
    EXPECT_TRUE(findByKey<QLabel>(&tab(), QStringLiteral("returns_tile_Gold"))
                    ->text()
                    .endsWith(strings.inShopPrefix() + QStringLiteral(" 1 ") + strings.pcsUnit()));
    gold->setText(QStringLiteral("2"));
    // S2 holds one Gold card, so 2 is too many here although S1 would have allowed it.
    EXPECT_EQ(tab().quantityError(QStringLiteral("Gold")), QStringLiteral("Max 1"));
    EXPECT_EQ(tabFrom(basic), gold);
    // The button is disabled at this point, because Gold is over its limit, but it still has its
    // place in the order.
    EXPECT_EQ(tabFrom(gold), tab().confirmManualButton());

    // Back to the first shop: only its type shows, empty.
    basic->setText(QStringLiteral("1"));
    manualFor(QStringLiteral("S1"));
    EXPECT_FALSE(tab().quantityField(QStringLiteral("Basic")));
    ASSERT_TRUE(tab().quantityField(QStringLiteral("Gold")));
    EXPECT_EQ(tab().quantityField(QStringLiteral("Gold"))->text(), QString());
    EXPECT_EQ(tab().quantityError(QStringLiteral("Gold")), QString());
    // Three selections, three watches: going back to S1 starts a new one and does not pick up the
    // first.
    EXPECT_EQ(tab().inventoryWatches(), 3);
}

TEST_F(ReturnCardsTabTest, RowsADeliveryBringsShowAndTheFocusStaysInTheFieldTyped)
{
    cards(QStringLiteral("G1"), 3, QStringLiteral("Gold"), {.status = 1, .shopId = QStringLiteral("S1")});
    cards(QStringLiteral("B2"), 2, QStringLiteral("Basic"), {.status = 1, .shopId = QStringLiteral("S2")});
    manualFor(QStringLiteral("S1"));
    manualFor(QStringLiteral("S2"));
    // Going S1, S2, S1 takes the Gold row away and brings it back, the case in which a row could
    // exist and yet stay hidden.
    manualFor(QStringLiteral("S1"));
    // Rows that came back on a switch show, with their host.
    QLineEdit* gold = tab().quantityField(QStringLiteral("Gold"));
    ASSERT_TRUE(gold);
    EXPECT_TRUE(gold->isVisible());
    EXPECT_TRUE(findByKey<QLabel>(&tab(), QStringLiteral("returns_tile_Gold"))->isVisible());

    // A type that arrives while a quantity is typed shows, and the typing goes on where it was.
    tab().window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(tab().window()));
    gold->setFocus();
    QTest::keyClicks(gold, QStringLiteral("2"));
    // Written to the database while S1 is being watched; nobody tells the tab, so the new row has
    // to come from the watch.
    cards(QStringLiteral("B1"), 2, QStringLiteral("Basic"), {.status = 1, .shopId = QStringLiteral("S1")});
    ASSERT_TRUE(waitUntil([&] {
        QLineEdit* basic = tab().quantityField(QStringLiteral("Basic"));
        return basic && basic->isVisible();
    }));
    EXPECT_TRUE(gold->hasFocus());
    QTest::keyClicks(gold, QStringLiteral("1"));
    // The second key lands behind the first. A field that was rebuilt or had its text selected
    // again by the delivery would read "1" instead.
    EXPECT_EQ(gold->text(), QStringLiteral("21"));
    // The limit goes on working after the delivery: 21 is checked against the 3 Gold cards, and
    // the new Basic cards do not raise it.
    EXPECT_EQ(tab().quantityError(QStringLiteral("Gold")), QStringLiteral("Max 3"));
    EXPECT_TRUE(findByKey<QLabel>(&tab(), QStringLiteral("returns_max_Gold"))->isVisible());
}
