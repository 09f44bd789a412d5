// The local data repository: its registration in the locator, what it adds to the forwarded
// operations, and that forwarded calls reach the same rows.

#include "local_data/card_store_helpers.h"

#include "core/di/modules.h"
#include "core/di/service_locator.h"
#include "core/repositories/local_data_repository.h"

#include <QTest>

using namespace kiv;
using namespace kiv::test;

// The state is checked before and after the first get, and the order matters: that call builds the
// repository together with the database beneath it. Comparing addresses shows that a second get
// returns the same object and that the repository uses the locator's database.
TEST(LocalDataRepository, IsOneLazySingletonOverTheLocatorsDatabase)
{
    DatabaseModule::registerIn(getIt());
    ASSERT_TRUE(getIt().isRegistered<LocalDataRepository>());
    EXPECT_FALSE(getIt().isBuilt<LocalDataRepository>());
    EXPECT_FALSE(getIt().isBuilt<AppDatabase>());

    LocalDataRepository& repository = getIt().get<LocalDataRepository>();
    EXPECT_EQ(&repository, &getIt().get<LocalDataRepository>());
    EXPECT_TRUE(getIt().isBuilt<AppDatabase>());
    EXPECT_EQ(&repository.database(), &getIt().get<AppDatabase>());
}

// The caller supplies the details text alone; the tenant, the action and the performer in the row
// are set by the repository. The JSON is expected back character for character, so it is stored as
// text without being reformatted.
TEST(LocalDataRepository, LogEventWritesTheQueueFallbackRowWithTheGivenDetails)
{
    AppDatabase db(dbFolder());
    LocalDataRepository repository(db);
    sync(repository.logEvent(QStringLiteral("{\"processed\":0,\"failed\":0,\"total\":0}")));
    EXPECT_EQ(rowTexts(db, QStringLiteral("SELECT tenant_id, action, performed_by, details FROM audit_logs")),
              QStringList{QStringLiteral(
                  "PWHOPE_482|PROVISIONING_QUEUE_RUN_FALLBACK|system|{\"processed\":0,\"failed\":0,\"total\":0}")});
}

// Walks cards and one provisioning job through the repository and checks the outcome partly by its
// own getters and partly by reading the tables directly, so a call that reached other rows would
// show.
TEST(LocalDataRepository, ForwardsToTheCardStore)
{
    AppDatabase db(dbFolder());
    LocalDataRepository repository(db);
    EXPECT_TRUE(sync(repository.getAllVoucherUsernames()).isEmpty());

    std::vector<VouchersCompanion> rows{cardRow({.username = QStringLiteral("11"), .sequenceNumber = 1}),
                                        cardRow({.username = QStringLiteral("22"), .sequenceNumber = 2})};
    sync(repository.saveGeneratedBatch(rows, QStringLiteral("system"), QStringLiteral("B1")));
    // This card is added straight to the database, not through the repository, and belongs to the
    // online hub shop. It gives the profile filter below something to leave out.
    addCards(db, {{.username = QStringLiteral("POOL"), .profileName = QStringLiteral("Online"), .shopId = QStringLiteral("SYS_ONLINE_HUB")}});
    QStringList names = sync(repository.getAllVoucherUsernames());
    // Sorted here so that the test does not depend on the order in which the names are returned.
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("11"), QStringLiteral("22"), QStringLiteral("POOL")}));
    EXPECT_EQ(sync(repository.getDistinctProfileNames()), (QStringList{QStringLiteral("Gold"), QStringLiteral("Online")}));
    // With the flag set, "Online" disappears: its sole card belongs to the online hub. Without it
    // both profiles are listed.
    EXPECT_EQ(sync(repository.getDistinctProfileNames(true)), QStringList{QStringLiteral("Gold")});

    sync(repository.queueOfflineBatchSync(QStringLiteral("system"), QStringLiteral("B1"), {{QStringLiteral("11"), QStringLiteral("11"), QStringLiteral("usermanager")}},
                                          QStringLiteral("Gold"), {}));
    const std::vector<ProvisioningJobRecord> jobs = sync(repository.getPendingJobsUnrouted());
    // The size must hold before jobs[0] is used below, so this one ends the test on failure.
    // Queueing one card gave exactly one job.
    ASSERT_EQ(jobs.size(), 1u);
    // The job goes through its states in order: the claim succeeds, the release reports one job
    // given back, and completing it afterwards takes it off the pending list, although it is no
    // longer claimed at that moment.
    EXPECT_TRUE(sync(repository.claimJob(jobs[0].id)));
    EXPECT_EQ(sync(repository.releaseJob(jobs[0].id)), 1);
    sync(repository.markJobComplete(jobs[0].id));
    EXPECT_TRUE(sync(repository.getPendingJobsUnrouted()).empty());
    // Three audit rows, in the order written: the batch saved, the batch queued and the job
    // completed. Claiming and releasing leave none, nor does the card added directly.
    EXPECT_EQ(rowTexts(db, QStringLiteral("SELECT action FROM audit_logs ORDER BY id")),
              (QStringList{QStringLiteral("BATCH_GENERATE"), QStringLiteral("BATCH_QUEUED_OFFLINE"),
                           QStringLiteral("PROVISIONING_COMPLETE")}));
}

// Follows one package and one sale through the getters and the watched lists. The sale itself is
// made by a SystemDatabase over the same AppDatabase, so the repository can see it only by reading
// the same rows.
TEST(LocalDataRepository, ForwardsToTheOnlineVendingStore)
{
    AppDatabase db(dbFolder());
    LocalDataRepository repository(db);
    // Both lists are opened while the tables are still empty, so the single row expected in each
    // at the end may have to come from a later run.
    std::unique_ptr<WatchedQuery<std::vector<OnlinePackageConfigRecord>>> packages(repository.watchOnlinePackageConfigs());
    std::unique_ptr<WatchedQuery<std::vector<OnlineVendingSaleRecord>>> sales(repository.watchAllOnlineVendingSales());
    OnlinePackageConfigsCompanion row = OnlinePackageConfigsCompanion::insert(QStringLiteral("tpl"), QStringLiteral("Day"));
    row.onlinePrice = 95.0;
    sync(repository.upsertOnlinePackageConfig(row));
    // One card of profile "Day" is the whole online stock; the sale of 95.0 matches the price set
    // on the package of that name.
    addCards(db, {{.username = QStringLiteral("P1"), .profileName = QStringLiteral("Day"), .shopId = QStringLiteral("SYS_ONLINE_HUB")}});
    ASSERT_TRUE(sync(SystemDatabase(db).executeOnlineSaleTransaction(95.0, std::nullopt, QStringLiteral("sms"),
                                                                     QStringLiteral("W"), QStringLiteral("R")))
                    .isSold());

    EXPECT_EQ(sync(repository.getOnlinePackageConfigs()).size(), 1u);
    // The sale took the only card, and a profile without stock has no entry in the counts, not an
    // entry of zero.
    EXPECT_TRUE(sync(repository.getOnlineStockCounts()).empty());
    // The wait keeps the event loop running so that results can arrive, for up to ten seconds.
    // Testing latest() first guards against reading a list that has had no result yet.
    EXPECT_TRUE(QTest::qWaitFor([&] { return packages->latest() && packages->latest()->size() == 1; }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return sales->latest() && sales->latest()->size() == 1; }, 10000));
}
