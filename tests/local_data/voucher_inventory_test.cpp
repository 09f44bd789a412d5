// Card stock, shop holdings, picks, scanned ranges, look-ups and the cleaner's reads, their
// watched forms, and the indexes they use on a large table.

#include "card_store_helpers.h"

#include "core/data/local/vouchers_database.h"
#include "core/data/local/watched_query.h"

#include <QSignalSpy>

#include <memory>

using namespace kiv;
using namespace kiv::test;

namespace {

// Checks the reading side of the voucher store on a small, hand-made stock: counts, picks, scanned
// ranges, look-ups, filters and watched results. A card whose shop id is this value lies in the
// online pool, and much of the file is about which reads include the pool and which leave it out.
// The helpers turn keys and records back into user names, so expectations stay readable. A last
// test fills a large table, records the SQL of the reads and asks SQLite for its plans.
const QString kHub = QStringLiteral("SYS_ONLINE_HUB");
const QString kLongBatch = QStringLiteral("BTCH_Gold_20240101_120000_ABCD1234");

// A small stock: batch G1 of Gold with available cards numbered 5, 1 and 3, a pool card
// numbered 0 and cards in every other state; a Silver batch; a profile found only in the pool;
// a card of another tenant.
void addStock(AppDatabase& db)
{
    const QString g1 = QStringLiteral("G1");
    const QString s1 = QStringLiteral("S1");
    // The order of the specs matters, as it fixes the keys: G5 gets 1, G1 gets 2 and G3 gets 3,
    // out of step with their sequence numbers. HUB0 has number 0 and would lead every pick if the
    // pool were let in. X1 shares batch G1 and number 1 with a card of the main tenant, so a read
    // that forgets the tenant gives itself away.
    addCards(db, {
        {.username = QStringLiteral("G5"), .batchId = g1, .sequenceNumber = 5, .generatedAt = 5000},
        {.username = QStringLiteral("G1"), .batchId = g1, .sequenceNumber = 1, .generatedAt = 5000},
        {.username = QStringLiteral("G3"), .batchId = g1, .sequenceNumber = 3, .generatedAt = 5000},
        {.username = QStringLiteral("HUB0"), .batchId = g1, .sequenceNumber = 0, .shopId = kHub, .generatedAt = 5000},
        {.username = QStringLiteral("G2"), .batchId = g1, .status = 1, .sequenceNumber = 2, .shopId = s1, .generatedAt = 5000},
        {.username = QStringLiteral("G4"), .batchId = g1, .status = 1, .sequenceNumber = 4, .shopId = QStringLiteral("S2"),
         .generatedAt = 5000},
        {.username = QStringLiteral("G6"), .batchId = g1, .status = 2, .sequenceNumber = 6, .generatedAt = 5000},
        {.username = QStringLiteral("G7"), .batchId = g1, .status = 3, .sequenceNumber = 7, .generatedAt = 5000},
        {.username = QStringLiteral("G8"), .batchId = g1, .status = 4, .sequenceNumber = 8, .shopId = s1, .generatedAt = 5000},
        {.username = QStringLiteral("G9"), .batchId = g1, .status = 1, .sequenceNumber = 9, .shopId = kHub, .generatedAt = 5000},
        {.username = QStringLiteral("SV1"), .batchId = QStringLiteral("S_B"), .profileName = QStringLiteral("Silver"),
         .sequenceNumber = 1, .generatedAt = 3000},
        {.username = QStringLiteral("SV2"), .batchId = QStringLiteral("S_B"), .profileName = QStringLiteral("Silver"),
         .status = 1, .sequenceNumber = 2, .shopId = s1, .generatedAt = 3000},
        {.username = QStringLiteral("H1"), .batchId = QStringLiteral("ONL_1"), .profileName = QStringLiteral("HubOnly"),
         .sequenceNumber = 1, .shopId = kHub, .generatedAt = 4000},
        {.username = QStringLiteral("L1"), .batchId = kLongBatch, .profileName = QStringLiteral("Gold"),
         .sequenceNumber = 10, .generatedAt = 1000},
        {.username = QStringLiteral("X1"), .batchId = g1, .sequenceNumber = 1, .tenantId = QStringLiteral("T2")},
        {.username = QStringLiteral("X2"), .batchId = QStringLiteral("OTHER_TENANT_BATCH"), .sequenceNumber = 1,
         .tenantId = QStringLiteral("T2")},
    });
}

// Each row arrives as username|id and is split at the bar, so this works only for user names that
// have no bar in them.
std::map<QString, std::int64_t> idsByName(AppDatabase& db)
{
    std::map<QString, std::int64_t> ids;
    for (const QString& line : rowTexts(db, QStringLiteral("SELECT username, id FROM vouchers")))
        ids[line.section(QLatin1Char('|'), 0, 0)] = line.section(QLatin1Char('|'), 1, 1).toLongLong();
    return ids;
}

QStringList names(const std::vector<VoucherRecord>& cards)
{
    QStringList list;
    for (const VoucherRecord& card : cards)
        list << card.username;
    return list;
}

// Keeps the order of the ids, which the pick tests rely on. An id without a card is dropped, so it
// shows as a shorter list and not as an error.
QStringList namesOfIds(AppDatabase& db, const std::vector<std::int64_t>& ids)
{
    QStringList list;
    const auto byName = idsByName(db);
    for (std::int64_t id : ids)
        for (const auto& [name, key] : byName)
            if (key == id)
                list << name;
    return list;
}

// Waits for the next delivery of a watched query and answers it.
template <typename T>
T nextResult(WatchedQuery<T>& query, QSignalSpy& spy)
{
    const int seen = spy.count();
    if (spy.count() == seen)
        EXPECT_TRUE(spy.wait(10000));
    return *query.latest();
}

}  // namespace

TEST(VoucherInventory, StockCountsLeaveThePoolOutWhereTheyFeedShops)
{
    AppDatabase db(dbFolder());
    addStock(db);
    VouchersDatabase vouchers(db);

    // Seven cards have status 0 and four have status 1, with HUB0, H1 and G9 of the pool among
    // them.
    EXPECT_EQ(sync(vouchers.countActiveVouchers()), 11);  // the pool counts here
    // Without the pool Gold has G5, G1, G3 and L1 in status 0 and G2 and G4 in status 1. HubOnly
    // disappears entirely, because its single card is in the pool.
    EXPECT_EQ(sync(vouchers.getInventoryAggregates()),
              (StockAggregate{{QStringLiteral("Gold"), {{0, 4}, {1, 2}, {2, 1}, {3, 1}, {4, 1}}},
                              {QStringLiteral("Silver"), {{0, 1}, {1, 1}}}}));
    // The total covers all the states, so 9 is more than 4 + 2 + 1: two cards in further states
    // are counted in the total alone.
    EXPECT_EQ(runJob(db, [](DbSession& s) { return VouchersDatabase::getGlobalInventory(s); }),
              (std::vector<GlobalStockRow>{{QStringLiteral("Gold"), 9, 4, 2, 1}, {QStringLiteral("Silver"), 2, 1, 1, 0}}));
    EXPECT_EQ(GlobalStockRow({QStringLiteral("Gold"), 9, 4, 2, 1}).toJson().dump(),
              "{\"profileName\":\"Gold\",\"total\":9,\"available\":4,\"withShop\":2,\"used\":1}");
    // Only cards in status 1 count as held. G8 is assigned to S1 but has status 4 and is missing,
    // and the pool is listed like a shop with G9, while its unsold HUB0 is not counted.
    EXPECT_EQ(runJob(db, [](DbSession& s) { return VouchersDatabase::getAllShopInventories(s); }),
              (ShopHoldingsByShop{{QStringLiteral("S1"), {{QStringLiteral("Gold"), 1}, {QStringLiteral("Silver"), 1}}},
                                  {QStringLiteral("S2"), {{QStringLiteral("Gold"), 1}}},
                                  {kHub, {{QStringLiteral("Gold"), 1}}}}));
}

TEST(VoucherInventory, PicksFollowSequenceNumbersAndStayOutOfThePoolAndOtherShops)
{
    AppDatabase db(dbFolder());
    addStock(db);
    VouchersDatabase vouchers(db);
    struct Case {
        const char* name;
        std::function<QCoro::Task<std::vector<std::int64_t>>()> pick;
        QStringList expected;
    };
    // Asking for 50 gives the four there are, not an error, and a count of 0 or below gives none.
    // L1 comes last because of its number 10, although it is from another batch and was generated
    // first. The return from S1 finds G2 only, since G8 has left status 1.
    const std::vector<Case> cases{
        {"three available Gold cards", [&] { return vouchers.pickVouchersForShop(QStringLiteral("Gold"), 3); },
         {QStringLiteral("G1"), QStringLiteral("G3"), QStringLiteral("G5")}},
        {"more than there are", [&] { return vouchers.pickVouchersForShop(QStringLiteral("Gold"), 50); },
         {QStringLiteral("G1"), QStringLiteral("G3"), QStringLiteral("G5"), QStringLiteral("L1")}},
        {"count 0", [&] { return vouchers.pickVouchersForShop(QStringLiteral("Gold"), 0); }, {}},
        {"negative count", [&] { return vouchers.pickVouchersForShop(QStringLiteral("Gold"), -2); }, {}},
        {"a profile only in the pool", [&] { return vouchers.pickVouchersForShop(QStringLiteral("HubOnly"), 5); }, {}},
        {"return from S1", [&] { return vouchers.pickShopCardsForReturn(QStringLiteral("Gold"), 5, QStringLiteral("S1")); },
         {QStringLiteral("G2")}},
        {"return from S2", [&] { return vouchers.pickShopCardsForReturn(QStringLiteral("Gold"), 5, QStringLiteral("S2")); },
         {QStringLiteral("G4")}},
        {"return of count 0", [&] { return vouchers.pickShopCardsForReturn(QStringLiteral("Gold"), 0, QStringLiteral("S1")); },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The names are compared in order, so a pick with the right cards in the wrong order fails
        // too.
        EXPECT_EQ(namesOfIds(db, sync(c.pick())), c.expected);
    }
}

TEST(VoucherInventory, PickingThreeCardsNumberedFiveOneAndThreeAnswersThemInOrder)
{
    AppDatabase db(dbFolder());
    // Sorting by key would answer c5, c1, c3, and letting the pool in would put pool0 first; only
    // sorting by sequence number outside the pool gives the expected list.
    addCards(db, {{.username = QStringLiteral("c5"), .sequenceNumber = 5},
                  {.username = QStringLiteral("c1"), .sequenceNumber = 1},
                  {.username = QStringLiteral("c3"), .sequenceNumber = 3},
                  {.username = QStringLiteral("pool0"), .sequenceNumber = 0, .shopId = kHub}});
    EXPECT_EQ(namesOfIds(db, sync(VouchersDatabase(db).pickVouchersForShop(QStringLiteral("Gold"), 3))),
              (QStringList{QStringLiteral("c1"), QStringLiteral("c3"), QStringLiteral("c5")}));
}

TEST(VoucherInventory, ScannedRangesOfOneBatch)
{
    AppDatabase db(dbFolder());
    addStock(db);
    VouchersDatabase vouchers(db);
    const QString g1 = QStringLiteral("G1");
    EXPECT_EQ(names(sync(vouchers.getAvailableCardsInRange(g1, 0, 9))),
              (QStringList{QStringLiteral("G1"), QStringLiteral("G3"), QStringLiteral("G5")}));
    // Numbers 2 and 4 belong to cards already held by shops, so G3 is the only available card in
    // this range.
    EXPECT_EQ(names(sync(vouchers.getAvailableCardsInRange(g1, 2, 4))), QStringList{QStringLiteral("G3")});
    EXPECT_EQ(names(sync(vouchers.getShopCardsInRange(g1, 0, 9, QStringLiteral("S1")))), QStringList{QStringLiteral("G2")});
    // The statistics include the pool, unlike the lists: HUB0 makes 4 available where the list
    // above has three names. The total of 10 covers numbers 0 to 9 and leaves out X1 of the other
    // tenant.
    EXPECT_EQ(sync(vouchers.getCardRangeStats(g1, 0, 9)), (CardRangeStats{.available = 4, .total = 10}));
    // Both ends belong to the range: G2, G3 and G4 make the total of 3.
    EXPECT_EQ(sync(vouchers.getCardRangeStats(g1, 2, 4)), (CardRangeStats{.available = 1, .total = 3}));
    // A range whose first number is above its last.
    EXPECT_TRUE(sync(vouchers.getAvailableCardsInRange(g1, 5, 1)).empty());
    EXPECT_TRUE(sync(vouchers.getShopCardsInRange(g1, 5, 1, QStringLiteral("S1"))).empty());
    // A reversed range is empty; its ends are neither swapped nor refused.
    EXPECT_EQ(sync(vouchers.getCardRangeStats(g1, 5, 1)), (CardRangeStats{}));
}

TEST(VoucherInventory, RawBatchTextsResolveToTheStoredBatch)
{
    AppDatabase db(dbFolder());
    addStock(db);
    // The first two texts are the last 20 characters of the long id once its underscores are
    // dropped, and letter case does not matter. Its last 8 characters alone are not enough, and
    // neither is its full text without underscores. Short ids match as a whole, as sb finds S_B.
    // The batch of the other tenant stays unknown even though its text would fit.
    const std::vector<std::pair<QString, std::optional<QString>>> cases{
        {QStringLiteral("240101120000abcd1234"), kLongBatch},
        {QStringLiteral("240101120000ABCD1234"), kLongBatch},
        {QStringLiteral("ABCD1234"), std::nullopt},
        {QStringLiteral("BTCHGold20240101120000ABCD1234"), std::nullopt},
        {QStringLiteral("sb"), QStringLiteral("S_B")},
        {QStringLiteral("g1"), QStringLiteral("G1")},
        {QStringLiteral("OTHERTENANTBATCH"), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const auto& [raw, expected] : cases)
        EXPECT_EQ(sync(VouchersDatabase(db).resolveRawBatchId(raw)), expected) << raw.toStdString();

    sync(db.close());
    // g1 was found a moment ago; on a closed database the same call answers nothing instead of
    // throwing, so a caller cannot tell a failure from an unknown batch.
    EXPECT_EQ(sync(VouchersDatabase(db).resolveRawBatchId(QStringLiteral("g1"))), std::nullopt);
}

TEST(VoucherInventory, LookUpsByUserNameGoInChunks)
{
    AppDatabase db(dbFolder());
    addStock(db);
    VouchersDatabase vouchers(db);
    EXPECT_TRUE(sync(vouchers.getVouchersByUsernames({})).empty());
    // Within one chunk a repeated name yields its card once. Unknown names are passed over, as is
    // X1 of the other tenant.
    EXPECT_EQ(names(sync(vouchers.getVouchersByUsernames({QStringLiteral("G1"), QStringLiteral("G1"), QStringLiteral("SV2"),
                                                         QStringLiteral("NONE"), QStringLiteral("X1")}))),
              (QStringList{QStringLiteral("G1"), QStringLiteral("SV2")}));
    // Listed in two chunks, a card comes twice.
    QStringList many(901, QStringLiteral("NONE"));
    // A chunk takes 900 names, so index 0 falls into the first and index 900 into the second. Each
    // query finds G3 by itself and the results are not merged, so callers have to allow for
    // repeats or pass distinct names.
    many[0] = QStringLiteral("G3");
    many[900] = QStringLiteral("G3");
    EXPECT_EQ(names(sync(vouchers.getVouchersByUsernames(many))), (QStringList{QStringLiteral("G3"), QStringLiteral("G3")}));
}

TEST(VoucherInventory, TheCleanersFilterCountsAndListsOutsideThePool)
{
    AppDatabase db(dbFolder());
    addStock(db);
    VouchersDatabase vouchers(db);
    struct Case {
        const char* name;
        VoucherFilter filter;
        QStringList expected;  // newest first, then the higher key first
    };
    // The ten cards of batch G1 share one creation time, so the higher key decides: G3 with key 3
    // comes before G1 with 2 and G5 with 1. The limit on the creation time is exclusive, as the
    // last case shows: both Silver cards were generated at exactly 3000 and are not found.
    const std::vector<Case> cases{
        {"no filter", {},
         {QStringLiteral("G9"), QStringLiteral("G8"), QStringLiteral("G7"), QStringLiteral("G6"), QStringLiteral("G4"),
          QStringLiteral("G2"), QStringLiteral("G3"), QStringLiteral("G1"), QStringLiteral("G5"), QStringLiteral("SV2"),
          QStringLiteral("SV1"), QStringLiteral("L1")}},
        {"profile", {.profileName = QStringLiteral("Silver")}, {QStringLiteral("SV2"), QStringLiteral("SV1")}},
        {"batch", {.batchId = kLongBatch}, {QStringLiteral("L1")}},
        {"generated before", {.generatedBefore = fromEpochSeconds(4000)}, {QStringLiteral("SV2"), QStringLiteral("SV1"), QStringLiteral("L1")}},
        {"all three", {.batchId = QStringLiteral("S_B"), .generatedBefore = fromEpochSeconds(3000), .profileName = QStringLiteral("Silver")}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList expected = c.expected;
        expected.removeAll(QStringLiteral("G9"));  // sold online: in the pool
        EXPECT_EQ(names(sync(vouchers.getVouchersByFilter(c.filter))), expected);
        // Count and list must agree, since the one announces what the other will deliver; without
        // a filter both give 11.
        EXPECT_EQ(sync(vouchers.countVouchersByFilter(c.filter)), expected.size());
    }
    // ONL_1 has cards in the pool only and is not offered, nor is the batch of the other tenant.
    EXPECT_EQ(sync(vouchers.getDistinctBatchNames()), (QStringList{kLongBatch, QStringLiteral("G1"), QStringLiteral("S_B")}));
    EXPECT_EQ(sync(vouchers.getDistinctBatchNames(QStringLiteral("Silver"))), QStringList{QStringLiteral("S_B")});
    EXPECT_EQ(sync(vouchers.getDistinctProfileNames()),
              (QStringList{QStringLiteral("Gold"), QStringLiteral("HubOnly"), QStringLiteral("Silver")}));
    // The flag takes out profiles that exist in the pool alone; without it HubOnly is listed.
    EXPECT_EQ(sync(vouchers.getDistinctProfileNames(true)), (QStringList{QStringLiteral("Gold"), QStringLiteral("Silver")}));
}

TEST(VoucherInventory, WatchedStockEmitsAgainAfterASaleCommits)
{
    AppDatabase db(dbFolder());
    addStock(db);
    VouchersDatabase vouchers(db);
    std::unique_ptr<WatchedQuery<ShopHoldings>> shop(vouchers.watchShopInventory(QStringLiteral("S3")));
    std::unique_ptr<WatchedQuery<std::vector<GlobalStockRow>>> global(vouchers.watchGlobalInventory());
    QSignalSpy shopSpy(shop.get(), &WatchedQueryBase::resultReady);
    QSignalSpy globalSpy(global.get(), &WatchedQueryBase::resultReady);
    EXPECT_EQ(shopSpy.count(), 0);  // never inside the constructor
    ASSERT_TRUE(shopSpy.wait(10000));
    // The wait above runs the event loop for both queries, so this result may be here already.
    // wait() looks for a new signal only and would then run into its timeout.
    if (globalSpy.isEmpty())
        ASSERT_TRUE(globalSpy.wait(10000));
    EXPECT_TRUE(shop->latest()->empty());
    EXPECT_EQ(global->latest()->front().available, 4);

    // A sale to S3: two available Gold cards move to the shop in one transaction.
    sync(db.transaction([](DbSession& s) {
        // The condition goes by user name, so exactly G1 and G3 move. Both have status 0 and no
        // shop before, which makes this the same change that a sale brings.
        s.customUpdate(QStringLiteral("UPDATE vouchers SET status = 1, assigned_shop_id = 'S3' WHERE username IN ('G1', 'G3')"),
                       {}, {QStringLiteral("vouchers")});
    }));
    // More than one signal means that the second result came before this line; otherwise it is
    // still on its way and has to be waited for.
    ASSERT_TRUE(shopSpy.count() > 1 || shopSpy.wait(10000));
    EXPECT_EQ(*shop->latest(), (ShopHoldings{{QStringLiteral("Gold"), 2}}));
    ASSERT_TRUE(globalSpy.count() > 1 || globalSpy.wait(10000));
    // Two cards move from available to the shops: 4 - 2 = 2 and 2 + 2 = 4, while the total of 9
    // and the used count stay.
    EXPECT_EQ(global->latest()->front(), (GlobalStockRow{QStringLiteral("Gold"), 9, 2, 4, 1}));
}

TEST(VoucherInventory, EveryStockAndPickQueryUsesAnIndexOnALargeTable)
{
    AppDatabase db(dbFolder());
    runJob(db, [](DbSession& s) {
        s.transaction([](DbSession& t) {
            // The rows are made inside SQLite in a single statement. Integer division puts 1,000
            // cards in a batch, so card 1234 is in B1 with number 234. Every 50th card goes to the
            // pool, and of the rest those in status 1 get a shop; the others have none, because
            // the CASE has no ELSE. The spread over 7 profiles and 6 states gives each condition
            // rows to find and rows to skip.
            t.customUpdate(QStringLiteral(
                               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200000) "
                               "INSERT INTO vouchers (batch_id, username, hashed_pin, profile_name, status, sequence_number, "
                               "assigned_shop_id) SELECT 'B' || (i / 1000), 'U' || i, 'h', 'P' || (i % 7), i % 6, i % 1000, "
                               "CASE WHEN i % 50 = 0 THEN 'SYS_ONLINE_HUB' WHEN i % 6 = 1 THEN 'S' || (i % 40) END FROM n"),
                           {}, {QStringLiteral("vouchers")});
        });
    });
    ASSERT_EQ(countRows(db, QStringLiteral("vouchers")), 200000);

    // Started after the fill, so neither the insert nor the count above is among the recorded
    // statements.
    StatementTrace trace(db);
    VouchersDatabase vouchers(db);
    sync(vouchers.countActiveVouchers());
    sync(vouchers.getInventoryAggregates());
    runJob(db, [](DbSession& s) {
        VouchersDatabase::getGlobalInventory(s);
        VouchersDatabase::getAllShopInventories(s);
        VouchersDatabase::getShopInventory(s, QStringLiteral("S1"));
    });
    sync(vouchers.pickVouchersForShop(QStringLiteral("P1"), 10));
    sync(vouchers.pickShopCardsForReturn(QStringLiteral("P1"), 10, QStringLiteral("S1")));
    sync(vouchers.getAvailableCardsInRange(QStringLiteral("B1"), 1, 100));
    sync(vouchers.getShopCardsInRange(QStringLiteral("B1"), 1, 100, QStringLiteral("S1")));
    sync(vouchers.getCardRangeStats(QStringLiteral("B1"), 1, 100));
    sync(vouchers.getVouchersByUsernames({QStringLiteral("U1"), QStringLiteral("U2")}));
    sync(vouchers.countVouchersByFilter({.batchId = QStringLiteral("B1")}));
    sync(vouchers.countVouchersByFilter({.profileName = QStringLiteral("P1")}));
    sync(vouchers.getDistinctBatchNames(QStringLiteral("P1")));

    // Expanded statements have their values written in, so each can be explained on its own
    // without binding anything. The list is taken before the plans are read, which run statements
    // of their own.
    const QStringList statements = trace.expandedStatements();
    // Fourteen calls give fifteen statements, so this is not one per call. A read that is added
    // above, or that starts to use more statements, needs this number changed.
    ASSERT_EQ(statements.size(), 15);
    for (const QString& sql : statements) {
        const QStringList plan = rowTexts(db, QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
        bool usesIndex = false;
        for (const QString& line : plan) {
            // A plan row has three numeric columns before its description, so the text starts at
            // the fourth field.
            const QString detail = line.section(QLatin1Char('|'), 3);
            // A scan fails even if it goes through an index, because SQLite then writes SCAN
            // vouchers USING and the line still starts with the refused words.
            EXPECT_FALSE(detail.startsWith(QStringLiteral("SCAN vouchers"))) << sql.toStdString() << "\n" << detail.toStdString();
            // Accepts plain and covering indexes alike. One such step is enough for the statement,
            // as a plan may have further lines, for sorting or grouping, that do not name the
            // table.
            usesIndex = usesIndex || (detail.startsWith(QStringLiteral("SEARCH vouchers USING")) && detail.contains(QStringLiteral("INDEX")));
        }
        EXPECT_TRUE(usesIndex) << sql.toStdString() << "\n" << plan.join(QLatin1Char('\n')).toStdString();
    }
}
