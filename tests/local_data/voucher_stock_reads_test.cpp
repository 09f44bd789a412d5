// The watched stock per profile and holdings per shop: after a change only the touched profiles
// and shops are read again, and the results equal whole reads; a write by another connection or
// a lost trigger reads everything.

#include "card_store_helpers.h"

#include "core/data/local/watched_query.h"

#include <QSignalSpy>
#include <QTest>

using namespace kiv;
using namespace kiv::test;

namespace {

// Checks two live queries on the vouchers table, stock rows and holdings by shop, by tracing the
// SQL that runs between a write and the next delivery. Each round notes the spy counts, starts a
// trace, writes, waits for both queries, and copies the trace before making fresh reads to compare
// with. The placeholders in a traced IN list show how many profiles or shops were read again,
// while the ORDER BY text marks a whole read. Both queries must have delivered once before the
// first round, or their initial reads would be traced too.
template <typename T>
bool nextDelivery(WatchedQuery<T>& query, int before, const QSignalSpy& spy)
{
    // The caller takes the count before it writes, so a delivery that arrives before this wait
    // starts still counts. Waiting runs the event loop, and after 10 seconds without a result the
    // answer is false.
    return QTest::qWaitFor([&] { return spy.count() > before && query.latest().has_value(); }, 10000);
}

}  // namespace

TEST(VoucherStockReads, ATouchedProfileAndShopAreReadAgainAndEqualWholeReads)
{
    AppDatabase db(dbFolder());
    std::vector<CardSpec> cards;
    // Profiles repeat every three cards and every fourth card has a shop: c0 (Gold) and c8
    // (Émeraude) are at S1, c4 (Day) is at S2, and the other nine have none.
    for (int i = 0; i < 12; ++i)
        cards.push_back({.username = QStringLiteral("c%1").arg(i),
                         .profileName = i % 3 == 0 ? QStringLiteral("Gold") : i % 3 == 1 ? QStringLiteral("Day") : QStringLiteral("Émeraude"),
                         .status = i % 4 == 0 ? 1 : 0,
                         .shopId = i % 4 == 0 ? std::optional<QString>(i % 8 == 0 ? QStringLiteral("S1") : QStringLiteral("S2"))
                                              : std::nullopt});
    addCards(db, cards);
    VouchersDatabase vouchers(db);
    // The test owns the returned queries. They are declared after the database objects, so they
    // are destroyed before them.
    std::unique_ptr<WatchedQuery<std::vector<GlobalStockRow>>> stock(vouchers.watchGlobalInventory());
    std::unique_ptr<WatchedQuery<ShopHoldingsByShop>> holdings(vouchers.watchAllShopInventories());
    QSignalSpy stockSpy(stock.get(), &WatchedQueryBase::resultReady);
    QSignalSpy holdingsSpy(holdings.get(), &WatchedQueryBase::resultReady);
    ASSERT_TRUE(nextDelivery(*stock, 0, stockSpy) && nextDelivery(*holdings, 0, holdingsSpy));

    struct Step {
        const char* name;
        QString sql;
        // What the re-read names (the profile and the shop), none for a whole read.
        const char* stockRead;
        // The number of question marks is the number of shops read again. Having no shop counts as
        // one of them: c1 going from none to S2 gives two, and renaming c2, which has none before
        // or after, gives one.
        const char* holdingsRead;
    };
    // The steps build on each other, so their order matters: the Week card n1 has to be inserted
    // before it can be deleted.
    const std::vector<Step> steps{
        {"a Day card goes to S2", QStringLiteral("UPDATE vouchers SET status = 1, assigned_shop_id = 'S2' WHERE username = 'c1'"),
         "profile_name IN (?)", "assigned_shop_id IN (?,?)"},
        {"S1 gives a Gold card back", QStringLiteral("UPDATE vouchers SET status = 0, assigned_shop_id = NULL WHERE username = 'c0'"),
         "profile_name IN (?)", "assigned_shop_id IN (?,?)"},
        {"a new profile", QStringLiteral("INSERT INTO vouchers (batch_id, username, hashed_pin, profile_name, status, assigned_shop_id) "
                                         "VALUES ('B2', 'n1', 'h', 'Week', 1, 'S3')"),
         "profile_name IN (?)", "assigned_shop_id IN (?)"},
        {"the last Week card deleted", QStringLiteral("DELETE FROM vouchers WHERE username = 'n1'"), "profile_name IN (?)",
         "assigned_shop_id IN (?)"},
        {"a card renamed into another profile",
         QStringLiteral("UPDATE vouchers SET profile_name = 'Day' WHERE username = 'c2'"), "profile_name IN (?,?)",
         "assigned_shop_id IN (?)"},
        {"a card moved to the online pool",
         QStringLiteral("UPDATE vouchers SET status = 1, assigned_shop_id = 'SYS_ONLINE_HUB' WHERE username = 'c3'"),
         "profile_name IN (?)", "assigned_shop_id IN (?,?)"},
    };
    for (const Step& step : steps) {
        const int stockBefore = int(stockSpy.count());
        const int holdingsBefore = int(holdingsSpy.count());
        // The trace starts before the write, so it covers both the write and the re-reads it
        // causes.
        StatementTrace trace(db);
        // Naming the vouchers table tells the database which watched queries the raw SQL affects.
        runJob(db, [sql = step.sql](DbSession& s) { s.customUpdate(sql, {}, {QStringLiteral("vouchers")}); });
        ASSERT_TRUE(nextDelivery(*stock, stockBefore, stockSpy) && nextDelivery(*holdings, holdingsBefore, holdingsSpy))
            << step.name;
        // Copied before the comparisons below, whose own whole reads would otherwise appear among
        // the statements.
        const QStringList traced = trace.statements();
        EXPECT_EQ(*stock->latest(), runJob(db, [](DbSession& s) { return VouchersDatabase::getGlobalInventory(s); }))
            << step.name;
        EXPECT_EQ(*holdings->latest(), runJob(db, [](DbSession& s) { return VouchersDatabase::getAllShopInventories(s); }))
            << step.name;
        // The closing bracket is part of the text searched for, so "IN (?)" does not match "IN
        // (?,?)" and the number of values is checked exactly.
        EXPECT_EQ(traced.filter(QString::fromLatin1(step.stockRead)).size(), 1) << step.name;
        EXPECT_EQ(traced.filter(QString::fromLatin1(step.holdingsRead)).size(), 1) << step.name;
        EXPECT_TRUE(traced.filter(QStringLiteral("ORDER BY profile_name ASC")).isEmpty()) << step.name;
    }
    // Gold, Day and Émeraude remain. Week went with its only card, and Émeraude still has c5, c8
    // and c11 after c2 moved to Day.
    EXPECT_EQ(stock->latest()->size(), 3u);
    EXPECT_EQ(holdings->latest()->count(QStringLiteral("SYS_ONLINE_HUB")), 1u);
}

TEST(VoucherStockReads, AnotherConnectionsWriteOrALostTriggerReadsEverything)
{
    AppDatabase db(dbFolder());
    addCards(db, {{.username = QStringLiteral("a"), .status = 1, .shopId = QStringLiteral("S1")},
                  {.username = QStringLiteral("b"), .profileName = QStringLiteral("Day")}});
    VouchersDatabase vouchers(db);
    std::unique_ptr<WatchedQuery<std::vector<GlobalStockRow>>> stock(vouchers.watchGlobalInventory());
    std::unique_ptr<WatchedQuery<ShopHoldingsByShop>> holdings(vouchers.watchAllShopInventories());
    QSignalSpy stockSpy(stock.get(), &WatchedQueryBase::resultReady);
    QSignalSpy holdingsSpy(holdings.get(), &WatchedQueryBase::resultReady);
    ASSERT_TRUE(nextDelivery(*stock, 0, stockSpy) && nextDelivery(*holdings, 0, holdingsSpy));

    // An ASSERT that fails in here leaves only this lambda, so the test goes on with its next
    // call.
    const auto expectWholeReadsAfter = [&](const std::function<void()>& write, const char* name) {
        const int stockBefore = int(stockSpy.count());
        const int holdingsBefore = int(holdingsSpy.count());
        StatementTrace trace(db);
        write();
        // A write made through a separate AppDatabase is not announced on this one, so the table
        // is marked here to wake the watchers.
        db.markTablesUpdated({QStringLiteral("vouchers")});
        ASSERT_TRUE(nextDelivery(*stock, stockBefore, stockSpy) && nextDelivery(*holdings, holdingsBefore, holdingsSpy)) << name;
        const QStringList traced = trace.statements();
        EXPECT_EQ(*stock->latest(), runJob(db, [](DbSession& s) { return VouchersDatabase::getGlobalInventory(s); })) << name;
        EXPECT_EQ(*holdings->latest(), runJob(db, [](DbSession& s) { return VouchersDatabase::getAllShopInventories(s); }))
            << name;
        // Two whole reads are expected, one for each watched query.
        EXPECT_EQ(traced.filter(QStringLiteral("ORDER BY profile_name ASC")).size(), 2) << name;
    };
    // SQLite's temporary triggers fire only for statements on their own connection, so this insert
    // leaves no record of which profile or shop it touched.
    expectWholeReadsAfter(
        [] {
            AppDatabase other(dbFolder());
            addCards(other, {{.username = QStringLiteral("c"), .status = 1, .shopId = QStringLiteral("S2")}});
            sync(other.close());
        },
        "another connection's write");
    expectWholeReadsAfter(
        [&] {
            runJob(db, [](DbSession& s) {
                // Dropped in the same job as the update that follows, so that update runs with no
                // trigger to record it.
                s.customStatement(QStringLiteral("DROP TRIGGER temp.kiv_voucher_changes_upd"));
                s.customUpdate(QStringLiteral("UPDATE vouchers SET status = 0, assigned_shop_id = NULL WHERE username = 'a'"), {},
                               {QStringLiteral("vouchers")});
            });
        },
        "a lost trigger");
    // Card a was the only one at S1, so the shop has no entry at all once the card is given back.
    EXPECT_EQ(holdings->latest()->count(QStringLiteral("S1")), 0u);
}
