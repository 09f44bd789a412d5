// The owner's queue of pending corrections over the registry holder on the test's own database:
// what each entry shows, the decisions pressed in it, and the faults of deciding from a copy
// that has not caught up, of two decisions on one shop at once and of a write that fails.

#include "registry_dialog_fixture.h"

#include "features/clients_registry/models/pending_adjustments_model.h"
#include "features/clients_registry/widgets/pending_adjustment_delegate.h"
#include "features/clients_registry/widgets/pending_adjustments_queue.h"
#include "features/accounts/screens/approvals_dialog.h"
#include "local_data/shop_store_helpers.h"
#include "support/seeded_business.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QListView>

namespace kiv::test {

using Queue = ::kiv::PendingAdjustmentsQueue;
using Json = nlohmann::ordered_json;

// Shares its name with the widget under test, which it hides inside this namespace; the alias
// Queue, spelled from the global scope, is how the tests reach the widget. Entries are addressed
// by key, "tx:" plus a sale's id or "shop:" plus a shop's id.
class PendingAdjustmentsQueue : public RegistryDialogFixture {
protected:
    void TearDown() override
    {
        // The window is the queue's Qt parent and would delete it as well. Resetting it first
        // takes it out of the window, so it is not deleted twice.
        m_queue.reset();
        m_stale.reset();
        RegistryDialogFixture::TearDown();
    }

    // The two flags count only on the call that builds the queue; later calls return the same
    // widget whatever they pass.
    Queue& queue(bool embedded = false, bool showHeader = true)
    {
        if (!m_queue) {
            registry();
            // Inside the shown window: the clicks reach what stands at their point of it.
            m_queue = std::make_unique<Queue>(registry(), embedded, showHeader, window.get());
            m_queue->resize(520, 700);
            m_queue->show();
            // Lets the layout finish, so that the button rectangles asked for next are those on
            // screen.
            settle();
        }
        return *m_queue;
    }

    // A second holder that saw the lists as they are now and hears nothing more: a screen whose
    // copy has not caught up yet.
    ClientsProvider& staleCopy()
    {
        // Works on the same repository and preferences as the main holder, so its decisions reach
        // the same store although its lists stand still.
        m_stale = std::make_unique<ClientsProvider>(getIt().getShared<IClientsRepository>(), m_prefs.get());
        QSignalSpy delivered(m_stale.get(), &ClientsProvider::changed);
        // Waits for two deliveries before cutting the copy off; disposed too early, it could miss
        // the entry the tests need it to go on showing.
        EXPECT_TRUE(waitUntil([&] { return delivered.count() >= 2; }));
        // Ends the updates only: the tests still call approve and reject on the disposed holder.
        // Call this after seeding and before the change the copy is meant to miss.
        m_stale->dispose();
        return *m_stale;
    }

    // "Corner" with a sale of 4 cards of 500 and 10 of Gold whose correction waits.
    void seedPendingSale(const QString& id = QStringLiteral("a1b2c3d4"))
    {
        saveShop(QStringLiteral("S1"), 0, QStringLiteral("Corner"));
        // Four cards of 500 make the 2,000 sold, and all of it is collected, so this sale adds
        // nothing to the shop's due.
        save({typedSale(id, QStringLiteral("S1"), at(2026, 6, 2), 2000, 2000, {{QStringLiteral("Gold"), 10}}, {{500, 4}})});
        // The proposal is 3 cards of 500, 1,000 collected, 8 of Gold and 1,500 sold. Every value
        // differs from the recorded one, so an approval that skips a field shows up.
        ASSERT_EQ(sync(registry().submitAdjustmentRequest(id, CardCounts{{500, 3}}, 1000, KivCounts{{QStringLiteral("Gold"), 8}}, 1500)),
                  std::nullopt);
        // The request has succeeded before the holder's list shows it, so the tests start only
        // once it is counted.
        ASSERT_TRUE(waitUntil([&] { return registry().pendingAdjustmentsCount() == 1; }));
    }

    // Looked up anew on every call, because rows move and vanish as decisions land and a kept
    // index would go stale.
    QModelIndex row(const QString& key)
    {
        return queue().model()->index(queue().model()->rowOf(key), 0);
    }

    // Clicks where the delegate paints the button. An empty rectangle means that the active user
    // has no such button, and the helper stops there.
    void press(const QString& key, const QString& action)
    {
        const QRect button = queue().delegate()->actionRect(row(key), action);
        ASSERT_FALSE(button.isEmpty()) << key.toStdString();
        QTest::mouseClick(queue().view()->viewport(), Qt::LeftButton, {}, button.center());
    }

    // The entry's stored metadata (its status and proposal).
    QString stored(const QString& id)
    {
        // Read from the database and not from a holder, so it shows what was really written;
        // without such a row the result is an empty string.
        return rowTexts(db(), QStringLiteral("SELECT metadata FROM shop_transactions_table WHERE id = ?"), {id}).value(0);
    }

    // Counts the ledger rows written from now on.
    void countWrites()
    {
        // Call it after seeding, or the seed's own rows would count, and once per test, since the
        // table can be created only once. The trigger sees inserts only, so a plain UPDATE would
        // go unnoticed.
        runJob(db(), [](DbSession& s) {
            s.customStatement(QStringLiteral("CREATE TABLE writes_seen (id TEXT)"));
            s.customStatement(QStringLiteral("CREATE TRIGGER count_writes AFTER INSERT ON shop_transactions_table "
                                             "BEGIN INSERT INTO writes_seen VALUES (NEW.id); END"));
        });
    }
    std::int64_t writes() { return countRows(db(), QStringLiteral("writes_seen")); }

    std::unique_ptr<Queue> m_queue;
    std::unique_ptr<ClientsProvider> m_stale;
};

TEST_F(PendingAdjustmentsQueue, ShowsShopDetailsFirstThenTheSalesWithTheirChanges)
{
    // Fatal mode aborts the run at the first broken model rule, while the rows go from none to
    // three below.
    QAbstractItemModelTester tester(queue().model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    auto* pill = queue().findChild<QLabel*>(QStringLiteral("queue_count"));
    auto* empty = queue().findChild<QLabel*>(QStringLiteral("queue_empty"));
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->text(), QStringLiteral("No pending requests"));
    EXPECT_FALSE(pill->isVisible());

    seedPendingSale();
    // Equal counts give no lines; a missing proposal shows "-"; a shop no longer listed is "Unknown".
    addShop(db(), QStringLiteral("GONE"), QStringLiteral("Closed"), true);
    save({typedSale(QStringLiteral("ff"), QStringLiteral("GONE"), at(2026, 6, 3), 500, 0, {{QStringLiteral("Gold"), 5}})});
    // The proposal repeats what is recorded, 5 of Gold and 500 sold, so the entry has no change
    // lines although it waits like the others.
    ASSERT_EQ(sync(registry().submitAdjustmentRequest(QStringLiteral("ff"), std::nullopt, 0, KivCounts{{QStringLiteral("Gold"), 5}}, 500)),
              std::nullopt);
    // Filed last, yet expected in row 0: shop details stand before the sales whatever the order of
    // filing.
    ASSERT_EQ(sync(registry().submitShopInfoAdjustment(
                  Json{{"name", "Corner Two"}, {"ownerName", "Owner"}, {"address", ""}, {"location", "South"}}, QStringLiteral("S1"))),
              std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return queue().model()->rowCount() == 3; }));
    settle();

    EXPECT_TRUE(pill->isVisible());
    EXPECT_EQ(pill->text(), QStringLiteral("3"));
    EXPECT_FALSE(empty->isVisible());
    const PendingAdjustmentsModel& m = *queue().model();
    EXPECT_EQ(m.index(0, 0).data(KeyedRowsModel::KeyRole).toString(), QStringLiteral("shop:S1"));
    // Removes the invisible direction marks U+2066, U+2068 and U+2069, which isolate names and
    // numbers in right-to-left text. Left in, they would make texts that look equal compare as
    // different.
    const auto plain = [](QString text) {
        for (const QChar mark : {QChar(0x2066), QChar(0x2068), QChar(0x2069)})
            text.remove(mark);
        return text;
    };
    // The change lines of one entry, without direction marks and in the order the model gives
    // them.
    const auto lines = [&](const QString& key) {
        QStringList texts;
        for (const QString& text : row(key).data(PendingAdjustmentsModel::ChangesRole).toStringList())
            texts << plain(text);
        return texts;
    };
    // Only the fields that differ, in their order: the owner stays "Owner".
    EXPECT_EQ(lines(QStringLiteral("shop:S1")),
              (QStringList{"Shop Name: Corner → Corner Two", "Zone: North → South", "Address: Main St → "}));
    EXPECT_EQ(plain(row(QStringLiteral("shop:S1")).data().toString()), QStringLiteral("Corner"));

    const QModelIndex sale = row(QStringLiteral("tx:a1b2c3d4"));
    // The title shows the first four characters of the id, a1b2 of a1b2c3d4; a shorter id such as
    // "ff" is shown whole.
    EXPECT_EQ(plain(sale.data().toString()), QStringLiteral("Corner — TX-a1b2"));
    EXPECT_EQ(lines(QStringLiteral("tx:a1b2c3d4")), (QStringList{"Card 500: 4 → 3", "Gold: 10 → 8"}));
    // One tone for each change line, in the same order: 4 to 3 and 10 to 8 both go down.
    EXPECT_EQ(sale.data(PendingAdjustmentsModel::ChangeTonesRole).toList(),
              (QVariantList{int(PendingAdjustmentChange::down), int(PendingAdjustmentChange::down)}));
    EXPECT_EQ(plain(sale.data(PendingAdjustmentsModel::SoldRole).toString()), QStringLiteral("2,000 → 1,500"));
    EXPECT_EQ(plain(sale.data(PendingAdjustmentsModel::CollectedRole).toString()), QStringLiteral("2,000 → 1,000"));

    const QModelIndex unknown = row(QStringLiteral("tx:ff"));
    EXPECT_EQ(plain(unknown.data().toString()), QStringLiteral("Unknown — TX-ff"));
    EXPECT_TRUE(lines(QStringLiteral("tx:ff")).isEmpty());
    EXPECT_EQ(plain(unknown.data(PendingAdjustmentsModel::SoldRole).toString()), QStringLiteral("500 → 500"));

    // The owner's entry has both buttons and no waiting line.
    const QStringList shown = queue().delegate()->shownTexts(sale);
    EXPECT_TRUE(shown.contains(QStringLiteral("Financial Adjustment")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Approve")));
    EXPECT_FALSE(shown.contains(QStringLiteral("Waiting for Owner approval.")));
    EXPECT_TRUE(queue().delegate()->shownTexts(row(QStringLiteral("shop:S1"))).contains(QStringLiteral("Shop Info Update")));
}

TEST_F(PendingAdjustmentsQueue, AnyoneButTheOwnerSeesTheEntriesWait)
{
    seedPendingSale();
    // May file corrections but not decide them, so the entry is visible without its buttons.
    rbac->setActiveUser(userWith(QStringLiteral("editor"), {SystemPermission::canRequestAdjustments}));
    const QModelIndex sale = row(QStringLiteral("tx:a1b2c3d4"));
    EXPECT_TRUE(queue().delegate()->actionRect(sale, PendingAdjustmentDelegate::kApprove).isEmpty());
    EXPECT_TRUE(queue().delegate()->actionRect(sale, PendingAdjustmentDelegate::kReject).isEmpty());
    EXPECT_TRUE(queue().delegate()->shownTexts(sale).contains(QStringLiteral("Waiting for Owner approval.")));
    // The holder refuses a decision all the same.
    queue().decide(QStringLiteral("tx:a1b2c3d4"), PendingAdjustmentDelegate::kApprove);
    settle();
    // decide() was called directly, past the missing button, and the entry still waits: the rule
    // does not rest on the screen alone.
    EXPECT_EQ(registry().pendingAdjustmentsCount(), 1);
}

TEST_F(PendingAdjustmentsQueue, ApprovingReplacesTheCountsAndAmountsRejectingKeepsThem)
{
    seedPendingSale();
    // Taken while the correction only waits, as the base for the later checks. The sale adds 2,000
    // − 2,000 = 0 to the due now and 1,500 − 1,000 = 500 once approved.
    const double due = registry().shopDue(QStringLiteral("S1"));
    press(QStringLiteral("tx:a1b2c3d4"), PendingAdjustmentDelegate::kApprove);
    ASSERT_TRUE(waitUntil([&] { return queue().model()->rowCount() == 0; }));
    const ShopTransaction approved = *findEntry(QStringLiteral("a1b2c3d4"));
    EXPECT_EQ(approved.adjustmentStatus, QStringLiteral("approved"));
    EXPECT_EQ(approved.kivCounts, (KivCounts{{QStringLiteral("Gold"), 8}}));
    EXPECT_EQ(approved.cardCounts, (CardCounts{{500, 3}}));
    EXPECT_EQ(approved.totalAmount, 1500);
    EXPECT_EQ(approved.amountReceived, 1000);
    // An approval moves the proposal into the recorded fields and empties it, so nothing is left
    // to apply a second time.
    EXPECT_EQ(approved.proposedTotalAmount, std::nullopt);
    // Sold 500 less, collected 1,000 less: the due rises by 500, once.
    EXPECT_EQ(registry().shopDue(QStringLiteral("S1")), due + 500);
    EXPECT_TRUE(queue().findChild<QLabel*>(QStringLiteral("queue_empty"))->isVisible());

    // A rejection keeps what is recorded; the entry can be corrected again this month.
    ASSERT_EQ(sync(registry().submitAdjustmentRequest(QStringLiteral("a1b2c3d4"), std::nullopt, 0, std::nullopt, 0)), std::nullopt);
    // This second proposal asks for zero in both amounts, so a rejection that applied any part of
    // it would show in the total.
    ASSERT_TRUE(waitUntil([&] { return queue().model()->rowCount() == 1; }));
    settle();
    press(QStringLiteral("tx:a1b2c3d4"), PendingAdjustmentDelegate::kReject);
    ASSERT_TRUE(waitUntil([&] { return queue().model()->rowCount() == 0; }));
    const ShopTransaction rejected = *findEntry(QStringLiteral("a1b2c3d4"));
    EXPECT_EQ(rejected.adjustmentStatus, QStringLiteral("rejected"));
    EXPECT_EQ(rejected.totalAmount, 1500);
    EXPECT_EQ(rejected.proposedAmountReceived, std::nullopt);
    // The due still carries the first correction only.
    EXPECT_EQ(registry().shopDue(QStringLiteral("S1")), due + 500);
    // A rejected entry is not closed: it takes a new proposal and returns to the queue.
    EXPECT_EQ(sync(registry().submitAdjustmentRequest(QStringLiteral("a1b2c3d4"), std::nullopt, 1500, std::nullopt, 1500)),
              std::nullopt);
    EXPECT_TRUE(waitUntil([&] { return queue().model()->rowCount() == 1; }));
}

TEST_F(PendingAdjustmentsQueue, ShopDetailsApprovalAndRejection)
{
    saveShop(QStringLiteral("S1"));
    saveShop(QStringLiteral("S2"));
    // Three kinds of value in one proposal: a name of blanks, an empty address and a real owner
    // name.
    ASSERT_EQ(sync(registry().submitShopInfoAdjustment(Json{{"name", "   "}, {"address", ""}, {"ownerName", "Nadia"}}, QStringLiteral("S1"))),
              std::nullopt);
    ASSERT_EQ(sync(registry().submitShopInfoAdjustment(Json{{"name", "Other"}}, QStringLiteral("S2"))), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return queue().model()->rowCount() == 2; }));

    press(QStringLiteral("shop:S1"), PendingAdjustmentDelegate::kApprove);
    ASSERT_TRUE(waitUntil([&] { return queue().model()->rowCount() == 1; }));
    // The columns come joined by "|". The blank name was passed over and "Shop S1" stays, while
    // the empty address was written as it is and the owner changed.
    EXPECT_EQ(rowTexts(db(), QStringLiteral("SELECT name, address, owner_name FROM shops WHERE id = 'S1'")),
              QStringList{"Shop S1||Nadia"});

    // The whole row is kept for comparison, so a rejection that touched any column would show.
    const QStringList before = rowTexts(db(), QStringLiteral("SELECT * FROM shops WHERE id = 'S2'"));
    press(QStringLiteral("shop:S2"), PendingAdjustmentDelegate::kReject);
    ASSERT_TRUE(waitUntil([&] { return queue().model()->rowCount() == 0; }));
    EXPECT_EQ(rowTexts(db(), QStringLiteral("SELECT * FROM shops WHERE id = 'S2'")), before);
    // A rejected shop goes back to "none", unlike a sale, which keeps "rejected" as its status.
    EXPECT_EQ(findShop(QStringLiteral("S2"))->adjustmentStatus, QStringLiteral("none"));
    // Shop proposals live in the preferences as one JSON object; after both decisions it is empty,
    // so an approval clears its entry just as a rejection does.
    EXPECT_EQ(prefs().getString(ClientsProvider::kPendingShopAdjKey), QStringLiteral("{}"));
}

// ---- faults ----

TEST_F(PendingAdjustmentsQueue, TwoApprovesWriteOnce)
{
    seedPendingSale();
    // Taken while the sale still waits, so this copy goes on showing it as pending after the main
    // holder has approved it.
    ClientsProvider& other = staleCopy();
    countWrites();
    sync(registry().approveAdjustment(QStringLiteral("a1b2c3d4")));
    ASSERT_TRUE(waitUntil([&] { return registry().pendingAdjustmentsCount() == 0; }));
    // Kept to show that the second approval does not even rewrite the row with other metadata.
    const QString approved = stored(QStringLiteral("a1b2c3d4"));
    // The other copy still shows the entry waiting: its approval writes nothing.
    ASSERT_EQ(other.pendingAdjustmentsCount(), 1);
    sync(other.approveAdjustment(QStringLiteral("a1b2c3d4")));
    // The one row is from the first approval. The second has to find out from the store, not from
    // its own copy, that the entry is already decided.
    EXPECT_EQ(writes(), 1);
    EXPECT_EQ(stored(QStringLiteral("a1b2c3d4")), approved);
}

TEST_F(PendingAdjustmentsQueue, ApproveThenRejectKeepsTheApproval)
{
    seedPendingSale();
    ClientsProvider& other = staleCopy();
    sync(registry().approveAdjustment(QStringLiteral("a1b2c3d4")));
    // The copy still believes the entry is waiting, so only a look at the stored state can stop
    // this rejection from overwriting the approval.
    sync(other.rejectAdjustment(QStringLiteral("a1b2c3d4")));
    ASSERT_TRUE(waitUntil([&] { return registry().pendingAdjustmentsCount() == 0; }));
    settle();
    const ShopTransaction t = *findEntry(QStringLiteral("a1b2c3d4"));
    EXPECT_EQ(t.adjustmentStatus, QStringLiteral("approved"));
    EXPECT_EQ(t.totalAmount, 1500);
    // Checked in the database as well as in the holder, so the two cannot disagree about the
    // outcome.
    EXPECT_TRUE(stored(QStringLiteral("a1b2c3d4")).contains(QStringLiteral("approved")));
}

TEST_F(PendingAdjustmentsQueue, AProposalFiledAnewAfterItWasShownIsNotApprovedAsTheOldOne)
{
    seedPendingSale();
    // This copy shows the first proposal, with 1,500 sold, and never learns of the 2,500 filed
    // next.
    ClientsProvider& shown = staleCopy();
    // Another device files a new proposal for the same sale meanwhile.
    ASSERT_EQ(sync(registry().submitAdjustmentRequest(QStringLiteral("a1b2c3d4"), std::nullopt, 2000, std::nullopt, 2500)),
              std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return findEntry(QStringLiteral("a1b2c3d4"))->proposedTotalAmount == 2500.0; }));
    // Starts after the new proposal has been written, so any row counted from here comes from the
    // approval alone.
    countWrites();
    sync(shown.approveAdjustment(QStringLiteral("a1b2c3d4")));
    // The entry is pending in the copy and in the store alike, so its status alone cannot tell
    // them apart; the proposal that was shown has to match the stored one.
    EXPECT_EQ(writes(), 0);
    settle();
    const ShopTransaction t = *findEntry(QStringLiteral("a1b2c3d4"));
    EXPECT_EQ(t.adjustmentStatus, QStringLiteral("pending"));
    // Neither proposal was applied: the total is still the 2,000 first recorded, and the newer
    // proposal keeps waiting.
    EXPECT_EQ(t.totalAmount, 2000);
    EXPECT_EQ(t.proposedTotalAmount, 2500.0);
}

TEST_F(PendingAdjustmentsQueue, ARefusedDecisionShowsItsErrorAndGivesTheButtonsBack)
{
    seedPendingSale();
    // Aborts only inserts whose metadata contains "approved", so the approval fails while the
    // rejection at the end of the test can still be stored.
    runJob(db(), [](DbSession& s) {
        s.customStatement(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON shop_transactions_table "
                                         "WHEN NEW.metadata LIKE '%approved%' BEGIN SELECT RAISE(ABORT, 'refused by the store'); END"));
    });
    const QString key = QStringLiteral("tx:a1b2c3d4");
    QListView* view = queue().view();
    // Measured before the decision, as the height of an entry without an error line.
    const int heightBefore = view->sizeHintForIndex(row(key)).height();
    press(key, PendingAdjustmentDelegate::kApprove);
    ASSERT_TRUE(waitUntil([&] { return !row(key).data(PendingAdjustmentsModel::ErrorRole).toString().isEmpty(); }));
    // The entry is measured anew with its error line (its kept size is of the entry without it),
    // and its buttons stand inside it.
    const int heightWithError = view->sizeHintForIndex(row(key)).height();
    EXPECT_GT(heightWithError, heightBefore);
    // The size hint is what the delegate asks for and visualRect() what the view has laid out; the
    // second follows only after a new layout, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return view->visualRect(row(key)).height() == heightWithError; }));
    // A button outside its own entry's rectangle could not be pressed there.
    EXPECT_TRUE(view->visualRect(row(key)).contains(queue().delegate()->actionRect(row(key), PendingAdjustmentDelegate::kApprove)));
    EXPECT_TRUE(row(key).data(PendingAdjustmentsModel::ErrorRole).toString().contains(QStringLiteral("refused by the store")));
    // Both buttons have to come back after the failure, or the entry could no longer be decided
    // from this screen.
    EXPECT_TRUE(queue().delegate()->isActionEnabled(row(key), PendingAdjustmentDelegate::kApprove));
    EXPECT_TRUE(queue().delegate()->isActionEnabled(row(key), PendingAdjustmentDelegate::kReject));
    const QStringList shown = queue().delegate()->shownTexts(row(key));
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const QString& t) { return t.contains(QStringLiteral("refused")); }));
    EXPECT_EQ(findEntry(QStringLiteral("a1b2c3d4"))->adjustmentStatus, QStringLiteral("pending"));
    EXPECT_EQ(registry().pendingAdjustmentsCount(), 1);

    // Decided again, the error goes.
    press(key, PendingAdjustmentDelegate::kReject);
    // The rejection passes the trigger, and the entry leaves the queue together with its error.
    ASSERT_TRUE(waitUntil([&] { return queue().model()->rowCount() == 0; }));
}

TEST_F(PendingAdjustmentsQueue, OneShopDecisionAtATime)
{
    saveShop(QStringLiteral("S1"));
    ASSERT_EQ(sync(registry().submitShopInfoAdjustment(Json{{"name", "New"}}, QStringLiteral("S1"))), std::nullopt);
    const QString key = QStringLiteral("shop:S1");
    ASSERT_TRUE(waitUntil([&] { return queue().model()->rowCount() == 1; }));
    // The stored proposals as text, to show that the rejection tried in between does not touch
    // them.
    const std::optional<QString> proposals = prefs().getString(ClientsProvider::kPendingShopAdjKey);

    // The approval waits for its row to be written; meanwhile the entry's buttons are grey and a
    // rejection does nothing.
    press(key, PendingAdjustmentDelegate::kApprove);
    // Checked straight after the click and without a wait, since the approval could finish as soon
    // as events are handled.
    ASSERT_TRUE(registry().isDecidingShop(QStringLiteral("S1")));
    EXPECT_FALSE(queue().delegate()->isActionEnabled(row(key), PendingAdjustmentDelegate::kReject));
    // Called on the holder directly, because the grey button would not let a click through.
    sync(registry().rejectShopInfoAdjustment(QStringLiteral("S1")));
    EXPECT_EQ(prefs().getString(ClientsProvider::kPendingShopAdjKey), proposals);
    ASSERT_TRUE(waitUntil([&] { return queue().model()->rowCount() == 0; }));
    // The mark has to be lifted when the decision ends; left set, it would keep later decisions on
    // this shop blocked.
    EXPECT_FALSE(registry().isDecidingShop(QStringLiteral("S1")));
    EXPECT_EQ(findShop(QStringLiteral("S1"))->name, QStringLiteral("New"));
}

}  // namespace kiv::test

// ---- pictures ----

namespace kiv::test {

// Adds a themed look and a seeded business to the queue's fixture, for tests that save pictures
// instead of pressing buttons.
class PendingAdjustmentsQueueShots : public PendingAdjustmentsQueue {
protected:
    void SetUp() override
    {
        // The base comes first, because the seeding below needs its database and preferences.
        PendingAdjustmentsQueue::SetUp();
        look.emplace();
        business = seedBusiness(db(), clients(), prefs(), at(2026, 6, 15));
    }
    void TearDown() override
    {
        // The base class resets the queue too, but only after the look would be gone, so it is
        // done here first.
        m_queue.reset();
        look.reset();
        PendingAdjustmentsQueue::TearDown();
    }

    // Optional, so that the look starts and ends with SetUp() and TearDown() and not with the
    // fixture object.
    std::optional<AppLook> look;
    SeededBusiness business;
};

// The seeded business with two sale corrections and a shop's new details waiting, the queue as
// the owner and as a delegate, and the approvals dialog opened from the bell.
TEST_F(PendingAdjustmentsQueueShots, TheQueueAndTheApprovalsDialogInBothLanguages)
{
    // The first two shops with a sale of this month: two more cards of each type, 300 more sold,
    // half of it collected.
    int filed = 0;
    for (const Shop& shop : business.shops) {
        const std::vector<ShopTransaction> adjustable = registry().getAdjustableTransactions(shop.id);
        // Shops without a sale that can be corrected are passed over, and after two filings the
        // rest are skipped.
        if (adjustable.empty() || filed == 2)
            continue;
        // Refers into the local vector, which the requests sent below do not change, so it stays
        // valid while the holder updates its own lists.
        const ShopTransaction& t = adjustable.front();
        KivCounts counts;
        // A sale without counts gives an empty proposal here instead of failing.
        for (const auto& [type, cards] : t.kivCounts.value_or(KivCounts{}))
            counts.set(type, cards + 2);
        ASSERT_EQ(sync(registry().submitAdjustmentRequest(t.id, std::nullopt, t.amountReceived / 2, counts, t.totalAmount + 300)),
                  std::nullopt);
        ++filed;
    }
    ASSERT_EQ(filed, 2);
    ASSERT_EQ(sync(registry().submitShopInfoAdjustment(Json{{"name", "Al Noor Market 2"}, {"ownerPhone", "0555 123 999"}},
                                                       SeededBusiness::kSteady)),
              std::nullopt);
    // This count covers sales only, so it stops at 2; the shop's proposal is kept apart and makes
    // the third row expected below.
    ASSERT_TRUE(waitUntil([&] { return registry().pendingAdjustmentsCount() == filed; }));

    // A null device stands for the desktop; the phone shot also uses the embedded form of the
    // queue.
    const struct {
        const char* device;
        QSize size;
    } shots[] = {{nullptr, {560, 760}}, {"phone", {412, 915}}};
    for (const auto& shot : shots) {
        for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ar")}) {
            SCOPED_TRACE(std::string(shot.device ? shot.device : "desktop") + " " + lang.toStdString());
            AppLook::use(locale, lang, shot.device);
            const Qt::LayoutDirection direction = lang == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight;
            for (const bool owner : {true, false}) {
                rbac->setActiveUser(owner ? userWith(SystemRole::kOwnerId)
                                          : userWith(QStringLiteral("editor"), {SystemPermission::canRequestAdjustments}));
                m_queue.reset();
                // A new queue for each picture, gone at the end of the pass, so no state carries
                // over between users or languages.
                Queue q(registry(), shot.device != nullptr, true);
                q.setLayoutDirection(direction);
                q.resize(shot.size);
                q.show();
                settle();
                EXPECT_EQ(q.model()->rowCount(), 3);
                EXPECT_EQ(q.findChild<QLabel*>(QStringLiteral("queue_heading"))->text(),
                          lang == QLatin1String("ar") ? QStringLiteral("موافقات المالك") : QStringLiteral("Owner Approvals"));
                saveScreenshot(&q, owner ? QStringLiteral("adjustments_queue_owner") : QStringLiteral("adjustments_queue_delegate"),
                               lang, shot.size.width());
            }
            // The loop above ends with the delegate, so the owner is set again before the
            // approvals dialog opens.
            rbac->setActiveUser(userWith(SystemRole::kOwnerId));

            ApprovalsDialogOptions options;
            options.showClientAdjustments = true;
            // Adds the two separate counts, 2 sales and 1 shop here, and asks the registry at each
            // call, so the number follows the decisions.
            options.clientAdjustmentCount = [this] {
                return registry().pendingAdjustmentsCount() + int(registry().pendingShopAdjustments().size());
            };
            options.clientAdjustmentsHolder = &registry();
            // Made without a parent. The search below finds it inside the dialog, so it is deleted
            // along with the dialog.
            options.makeCompactQueue = [this]() -> QWidget* { return new Queue(registry(), true, false); };
            window->resize(shot.size);
            window->setLayoutDirection(direction);
            auto* dialog = new ApprovalsDialog(locale, ApprovalService::instance(), std::move(options), window.get());
            dialog->show();
            // The compact queue need not exist as soon as the dialog is shown, so the test waits
            // until it can be found.
            ASSERT_TRUE(waitUntil([&] { return dialog->findChild<Queue*>() != nullptr; }));
            settle();
            // The factory sets no direction on the compact queue, so it has to take the right one
            // from its surroundings.
            EXPECT_EQ(dialog->findChild<Queue*>()->layoutDirection(), direction);
            saveScreenshot(dialog, QStringLiteral("adjustments_approvals_dialog"), lang, shot.size.width());
            // The window would delete its child only at the end of the test; until then the
            // dialogs of earlier passes would pile up in it.
            delete dialog;
            settle();
        }
    }
}

}  // namespace kiv::test
