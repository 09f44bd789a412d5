// The access-point analytics tables: lazy creation and every writer.

#include "shop_store_helpers.h"

#include "core/data/local/analytics_database.h"
#include "core/utils/clock.h"

using namespace kiv;
using namespace kiv::test;

namespace {

// The type filter keeps out a view or index of the same name, which sqlite_master lists too.
bool tableExists(AppDatabase& db, const QString& name)
{
    return countRows(db, QStringLiteral("sqlite_master"), QStringLiteral("type = 'table' AND name = ?"), {name}) == 1;
}

QDateTime storeTestAt(std::int64_t seconds)
{
    return fromEpochSeconds(seconds);
}

constexpr std::int64_t kStoreTestHour = 1'700'000'000 / 3600 * 3600;

}  // namespace

// Creation is tracked by one flag per table, read from the AppDatabase and not from the
// AnalyticsDatabase. The test compares the flags with what sqlite_master really holds.
TEST(AnalyticsStore, TablesAreCreatedByTheirFirstUseOnly)
{
    AppDatabase db(dbFolder());
    AnalyticsDatabase analytics(db);
    sync(analytics.batchAddSessionHourlyGb({}));  // an empty batch does nothing at all
    EXPECT_FALSE(db.sessionCompletionsCreated());
    for (const char* table : {"modem_snapshots", "session_completions", "daily_unique_users", "ap_mac_registry"})
        EXPECT_FALSE(tableExists(db, QString::fromLatin1(table)));

    // A read creates the table it needs as well, and then finds it empty.
    EXPECT_TRUE(sync(analytics.loadApMacRegistry()).empty());
    EXPECT_TRUE(db.apRegistryCreated());
    EXPECT_TRUE(tableExists(db, QStringLiteral("ap_mac_registry")));

    // A batch of zero volumes still creates its table.
    sync(analytics.batchAddSessionHourlyGb({{QStringLiteral("hs-a"), QStringLiteral("A"), kStoreTestHour, 0.0}}));
    EXPECT_TRUE(db.sessionCompletionsCreated());
    EXPECT_EQ(countRows(db, QStringLiteral("session_completions")), 0);

    // A creation that fails leaves its flag down, and the next use tries again.
    runJob(db, [](DbSession& s) { s.customStatement(QStringLiteral("CREATE VIEW daily_unique_users AS SELECT 1")); });
    EXPECT_THROW(sync(analytics.trackDailyUser(QStringLiteral("2025-01-01"), QStringLiteral("u"))), std::exception);
    // Were the flag set here, the next call would skip the creation and, with the view dropped,
    // insert into a table that does not exist.
    EXPECT_FALSE(db.dailyUsersCreated());
    runJob(db, [](DbSession& s) { s.customStatement(QStringLiteral("DROP VIEW daily_unique_users")); });
    sync(analytics.trackDailyUser(QStringLiteral("2025-01-01"), QStringLiteral("u")));
    // The same day and user a second time adds no row.
    sync(analytics.trackDailyUser(QStringLiteral("2025-01-01"), QStringLiteral("u")));
    EXPECT_TRUE(db.dailyUsersCreated());
    EXPECT_EQ(countRows(db, QStringLiteral("daily_unique_users")), 1);
}

// A volume is identified by server and hour. Adding 0.25 to 0.5 gives 0.75 and takes over the
// newer display name, while the replacing call leaves 0.3 and not 1.05. The entry of -1.0 GB is
// skipped, so hs-b gets no row.
TEST(AnalyticsStore, HourlyVolumesAddOrReplaceAndSkipEmptyEntries)
{
    AppDatabase db(dbFolder());
    AnalyticsDatabase analytics(db);
    sync(analytics.batchAddSessionHourlyGb({{QStringLiteral("hs-a"), QStringLiteral("Old"), kStoreTestHour, 0.5},
                                            {QStringLiteral("hs-b"), QStringLiteral("B"), kStoreTestHour, -1.0}}));
    sync(analytics.batchAddSessionHourlyGb({{QStringLiteral("hs-a"), QStringLiteral("New"), kStoreTestHour, 0.25}}));
    const QString rows = QStringLiteral("SELECT server, friendly_name, hour_epoch, session_gb FROM session_completions");
    EXPECT_EQ(rowTexts(db, rows), QStringList{QStringLiteral("hs-a|New|%1|0.75").arg(kStoreTestHour)});
    sync(analytics.batchAddSessionHourlyGbReplace({{QStringLiteral("hs-a"), QStringLiteral("New"), kStoreTestHour, 0.3}}));
    EXPECT_EQ(rowTexts(db, rows), QStringList{QStringLiteral("hs-a|New|%1|0.3").arg(kStoreTestHour)});
}

TEST(AnalyticsStore, SnapshotWritersFollowTheirKindOfRow)
{
    AppDatabase db(dbFolder());
    AnalyticsDatabase analytics(db);
    // Live and seeded rows; a later seeding replaces the earlier one.
    sync(analytics.insertModemSnapshot(QStringLiteral("live-ap"), QStringLiteral("Live"), QStringLiteral("Zone"), 4, 1.0,
                                       0.5, storeTestAt(kStoreTestHour + 600)));
    sync(analytics.upsertActiveSeederSnapshot(QStringLiteral("seed-ap"), QStringLiteral("S"), 2, 0.1, 0.1, storeTestAt(kStoreTestHour)));
    sync(analytics.upsertActiveSeederSnapshot(QStringLiteral("seed-ap"), QStringLiteral("S"), 3, 0.2, 0.3, storeTestAt(kStoreTestHour)));
    // The writers store the sum of their two amounts: 1.0 + 0.5 = 1.5 for the live row, 0.2 + 0.3
    // = 0.5 for the seeded one. Seeding twice leaves one row.
    EXPECT_EQ(rowTexts(db, QStringLiteral("SELECT interface_name, zone, snapshot_at, live_users, total_gb FROM "
                                          "modem_snapshots ORDER BY id")),
              (QStringList{QStringLiteral("live-ap|Zone|%1|4|1.5").arg(kStoreTestHour + 600),
                           QStringLiteral("seed-ap|ActiveSeed|%1|3|0.5").arg(kStoreTestHour)}));

    // Backfilled rows go in only where no live row is in the hour and none is at that second.
    struct Case {
        QString ap;
        std::int64_t second;
        bool written;
    };
    // The cases run in this order on one database: the second writes the row that makes the third
    // fail. A new case can change the outcome of those after it.
    const std::vector<Case> cases{
        {QStringLiteral("live-ap"), kStoreTestHour, false},        // a live row later in the hour
        {QStringLiteral("seed-ap"), kStoreTestHour, true},         // seeded rows do not block
        {QStringLiteral("seed-ap"), kStoreTestHour, false},        // a backfilled row at that second
        {QStringLiteral("seed-ap"), kStoreTestHour + 1740, true},  // the hour's second row
    };
    // The row at the start of the hour reads 0.0 and the later one 2.0, so that their difference
    // is the volume of the hour.
    for (const Case& c : cases)
        EXPECT_EQ(sync(analytics.insertBackfillSnapshotIfMissing(c.ap, QStringLiteral("Server: x"), storeTestAt(kStoreTestHour),
                                                                 storeTestAt(c.second), 7, c.second == kStoreTestHour ? 0.0 : 2.0)),
                  c.written)
            << c.ap.toStdString() << " " << c.second;

    const QString backfilled = QStringLiteral("SELECT live_users FROM modem_snapshots WHERE zone = 'Backfill' ORDER BY snapshot_at");
    // Brings the two backfilled rows to 7 and 3 users, so that raising to 5 must leave the first
    // alone and lift the second. The plain update afterwards sets both to 1, although that is
    // lower.
    runJob(db, [](DbSession& s) {
        s.customStatement(QStringLiteral("UPDATE modem_snapshots SET live_users = 3 WHERE zone = 'Backfill' AND snapshot_at = ?"),
                          {kStoreTestHour + 1740});
    });
    sync(analytics.raiseBackfillLiveUsers(QStringLiteral("seed-ap"), storeTestAt(kStoreTestHour), 5));
    EXPECT_EQ(rowTexts(db, backfilled), (QStringList{QStringLiteral("7"), QStringLiteral("5")}));
    sync(analytics.updateBackfillLiveUsers(QStringLiteral("seed-ap"), storeTestAt(kStoreTestHour), 1));
    EXPECT_EQ(rowTexts(db, backfilled), (QStringList{QStringLiteral("1"), QStringLiteral("1")}));

    // Pruning keeps a row exactly at the cut-off.
    EXPECT_EQ(sync(analytics.pruneOldSnapshots(storeTestAt(kStoreTestHour + 1))), 2);
    // The two rows deleted are the seeded one and the first backfilled one, both at the start of
    // the hour.
    EXPECT_EQ(rowTexts(db, QStringLiteral("SELECT snapshot_at FROM modem_snapshots ORDER BY snapshot_at")),
              (QStringList{QString::number(kStoreTestHour + 600), QString::number(kStoreTestHour + 1740)}));
    EXPECT_EQ(sync(analytics.pruneOldSnapshots(storeTestAt(kStoreTestHour + 600))), 0);
}

TEST(AnalyticsStore, MacRegistryAndDisplayNames)
{
    AppDatabase db(dbFolder());
    AnalyticsDatabase analytics(db);
    FakeClock clock;
    setClock(&clock);
    // Entries without an interface name or without an address are skipped, so this batch stores
    // wlan2 alone.
    sync(analytics.upsertApMacs({{QStringLiteral("wlan2"), QStringLiteral("AA:BB:CC:00:00:01")},
                                 {QString(), QStringLiteral("AA:BB:CC:00:00:02")},
                                 {QStringLiteral("wlan3"), QString()}}));
    // The second batch must carry a later time: wlan2 ends with its new address and 1700000005,
    // the clock's start plus 5 s.
    clock.advanceMs(5000);
    sync(analytics.upsertApMacs({{QStringLiteral("wlan1"), QStringLiteral("AA:BB:CC:00:00:03")},
                                 {QStringLiteral("wlan2"), QStringLiteral("AA:BB:CC:00:00:04")}}));
    // The clock is a local object behind a global pointer, so it has to be taken out before the
    // test returns.
    setClock(nullptr);
    EXPECT_EQ(rowTexts(db, QStringLiteral("SELECT * FROM ap_mac_registry ORDER BY interface_name")),
              (QStringList{QStringLiteral("wlan1|AA:BB:CC:00:00:03|1700000005"),
                           QStringLiteral("wlan2|AA:BB:CC:00:00:04|1700000005")}));
    EXPECT_EQ(sync(analytics.loadApMacRegistry()).size(), 2u);

    // Nothing saved reads as nullopt, which a caller can tell from saved text. A second save
    // overwrites the first, and deleting leads back to nullopt.
    EXPECT_EQ(sync(analytics.loadApAliasesJson()), std::nullopt);
    sync(analytics.saveApAliases(QStringLiteral("{\"a\":1}")));
    sync(analytics.saveApAliases(QStringLiteral("{\"b\":2}")));
    EXPECT_EQ(sync(analytics.loadApAliasesJson()), QStringLiteral("{\"b\":2}"));
    sync(analytics.deleteApAliases());
    EXPECT_EQ(sync(analytics.loadApAliasesJson()), std::nullopt);
}
