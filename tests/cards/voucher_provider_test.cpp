// The card holder: its template and package store, the stock figures of its two grouped reads,
// the start-up job close, and the status upkeep against a router.

#include "local_data/card_store_helpers.h"
#include "support/card_template_fixture.h"

#include "core/config/preferences.h"
#include "core/demo/mock_router_gateway.h"
#include "core/di/service_locator.h"
#include "core/repositories/local_data_repository.h"
#include "core/services/mikrotik_api_service.h"
#include "core/utils/clock.h"
#include "features/cards/data/voucher_provider.h"

#include <QTest>

using namespace kiv;
using namespace kiv::test;

namespace {

// A router whose user lists and sessions a test sets; every read answers at once.
class ListGateway : public MockRouterGateway {
public:
    // The defaults are successes that hold an empty list. That is a different answer from
    // success(std::nullopt), a success without a list, and the expiry test below depends on the
    // difference.
    RowsResult userManager = RowsResult::success(RouterRows{});
    RowsResult hotspot = RowsResult::success(RouterRows{});
    RowsResult sessions = RowsResult::success(RouterRows{});
    int version = 7;
    bool connected = true;

    bool isConnected() const override { return connected; }
    std::optional<int> detectedVersion() const override { return version; }
    // Each read copies the field at the moment of the call, so a test may change an answer between
    // two provider calls through the pointer it kept.
    QCoro::Task<RowsResult> getUserManagerUsers() override { co_return userManager; }
    QCoro::Task<RowsResult> getHotspotUsers() override { co_return hotspot; }
    QCoro::Task<RowsResult> getActiveSessions() override { co_return sessions; }

    // Builds a success with one single-field row per name. An empty names list still gives a list
    // with no rows, so named({}) means "the router answered and has no users", not "no list came
    // back".
    static RowsResult named(const QStringList& names, const char* key = "name")
    {
        RouterRows rows;
        for (const QString& n : names)
            rows.push_back(RouterRow{{key, n.toStdString()}});
        return RowsResult::success(rows);
    }
};

// The repository and the tests' own SQL share one database object, so rows written directly
// through db are the ones the provider reads, and its changes can be checked with plain queries.
class VoucherProviderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = std::make_shared<AppDatabase>(dbFolder());
        repository = std::make_shared<LocalDataRepository>(db);
    }
    // The service locator outlives a single test. Without this reset, a gateway registered by one
    // test would still be found by the next, and tests that count on being offline would see a
    // router.
    void TearDown() override { getIt().reset(); }

    // Start-up finishes asynchronously, so the event loop is run until it reports done, for at
    // most 10 seconds. EXPECT is used because an ASSERT cannot stand in a function that returns a
    // value; on a timeout the provider is still returned and the test goes on with the failure
    // recorded. Rows and preferences that start-up should see must be written before this call.
    std::unique_ptr<VoucherProvider> makeProvider()
    {
        auto provider = std::make_unique<VoucherProvider>(repository);
        EXPECT_TRUE(QTest::qWaitFor([&] { return provider->startupFinished(); }, 10000));
        return provider;
    }

    // Registers the gateway before the service is made, and returns it so the test can set its
    // answers afterwards. The tests call this after makeProvider(), so start-up itself runs
    // without a router and cannot change the card statuses they prepared.
    std::shared_ptr<ListGateway> connectRouter()
    {
        auto gateway = std::make_shared<ListGateway>();
        getIt().registerSingleton<RouterGateway>(gateway);
        getIt().registerSingleton<MikroTikApiService>(std::make_shared<MikroTikApiService>());
        return gateway;
    }

    // Gives one text per card, the three columns joined by bars: "avail|2|0" is a card with status
    // 2 that is not marked as purged. The order is by username, so expected lists must be sorted
    // the same way.
    QStringList statuses()
    {
        return rowTexts(*db, QStringLiteral("SELECT username, status, purged_from_router FROM vouchers ORDER BY username"));
    }

    std::shared_ptr<AppDatabase> db;
    std::shared_ptr<LocalDataRepository> repository;
};

}  // namespace

TEST_F(VoucherProviderTest, TemplatesAndPackagesAreStoredTogetherAndTheFirstOfAnIdWins)
{
    // Written before the provider exists, because the packages are expected to be there as soon as
    // start-up has finished.
    Preferences::instance().setString(ServicePackage::kPreferenceKey,
                                      QStringLiteral("[{\"id\":\"p1\",\"packageName\":\"Monthly\"}]"));
    auto provider = makeProvider();
    ASSERT_EQ(provider->servicePackages().size(), 1u);
    // The provider makes itself available through the locator: the object found there is the very
    // one that the unique_ptr holds.
    EXPECT_EQ(getIt().getShared<VoucherProvider>().get(), provider.get());

    int notices = 0;
    QObject::connect(provider.get(), &VoucherProvider::changed, [&] { ++notices; });
    // Adding does not check for a duplicate id, so both t1 templates are kept. The update then
    // changes only the first match, Gold to Platinum, and leaves Silver alone. The update for
    // "nope" finds nothing and sends no notice, hence 3 notices from four calls.
    provider->addCardTemplate(goldCardTemplate(QStringLiteral("Gold"), QStringLiteral("t1")));
    provider->addCardTemplate(goldCardTemplate(QStringLiteral("Silver"), QStringLiteral("t1")));
    provider->updateCardTemplate(goldCardTemplate(QStringLiteral("Platinum"), QStringLiteral("t1")));
    provider->updateCardTemplate(goldCardTemplate(QStringLiteral("X"), QStringLiteral("nope")));
    EXPECT_EQ(notices, 3);
    ASSERT_EQ(provider->cardTemplates().size(), 2u);
    EXPECT_EQ(provider->cardTemplates()[0].cardName, QStringLiteral("Platinum"));
    EXPECT_EQ(provider->cardTemplates()[1].cardName, QStringLiteral("Silver"));

    // A second holder reads what the first wrote, packages unchanged.
    {
        VoucherProvider second(repository);
        ASSERT_TRUE(QTest::qWaitFor([&] { return second.startupFinished(); }, 10000));
        ASSERT_EQ(second.cardTemplates().size(), 2u);
        EXPECT_EQ(second.servicePackages().at(0).packageName, QStringLiteral("Monthly"));
    }

    // Deleting removes every template with the id, here both, and sends one notice. Unlike an
    // update, it also notifies when nothing matched, which takes the count from 4 to 5.
    sync(provider->deleteCardTemplate(QStringLiteral("t1")));
    EXPECT_TRUE(provider->cardTemplates().empty());
    EXPECT_EQ(notices, 4);
    sync(provider->deleteCardTemplate(QStringLiteral("t1")));
    EXPECT_EQ(notices, 5);

    provider->addCardTemplate(goldCardTemplate());
    // The reset empties the templates held in memory but keeps the packages.
    provider->clearForReset();
    EXPECT_TRUE(provider->cardTemplates().empty());
    EXPECT_EQ(provider->servicePackages().size(), 1u);
}

TEST_F(VoucherProviderTest, ADamagedTemplateListKeepsTheTemplatesAndLeavesThePackagesUnread)
{
    auto provider = makeProvider();
    provider->addCardTemplate(goldCardTemplate());
    LogCapture log;
    // The template text breaks off in the middle of an object while the package text is well
    // formed. The reload gives up at the templates: the one already in memory stays, and the good
    // package is not taken over either.
    Preferences::instance().setAll({{CardTemplate::kPreferenceKey, QStringLiteral("[{\"id\":")},
                                    {ServicePackage::kPreferenceKey, QStringLiteral("[{\"id\":\"p1\",\"packageName\":\"M\"}]")}});
    sync(provider->reload());
    EXPECT_EQ(provider->cardTemplates().size(), 1u);
    EXPECT_TRUE(provider->servicePackages().empty());
    EXPECT_TRUE(log.contains(QStringLiteral("[VoucherProvider] _loadFromPrefs failed: ")));
}

TEST_F(VoucherProviderTest, FiguresFollowTheProfileKeyAndLeaveThePoolOut)
{
    // Five available cards, then two expired (3) and one each of credit sale (5), sold (1),
    // promotional (4) and activated (2): 11 cards in all. Differing counts for the available and
    // expired cards show up a figure that reads the wrong status.
    std::vector<CardSpec> cards = cardRun(QStringLiteral("a"), 5);
    for (const auto& [name, status] : std::vector<std::pair<QString, int>>{{QStringLiteral("e1"), 3}, {QStringLiteral("e2"), 3},
                                                                           {QStringLiteral("c1"), 5}, {QStringLiteral("s1"), 1},
                                                                           {QStringLiteral("p1"), 4}, {QStringLiteral("x1"), 2}})
        cards.push_back({.username = name, .status = status});
    // An available card that belongs to the online hub's pool. If it were counted, the stock would
    // be 6 and the total 12.
    cards.push_back({.username = QStringLiteral("pool1"), .shopId = QString::fromLatin1(kOnlineHubShopId)});
    addCards(*db, cards);
    // Two of the 11 cards still wait to be sent to the router, which gives 2 unsynced and 9
    // synced. This must happen before makeProvider(), whose start-up counts the rows.
    runJob(*db, [](DbSession& s) {
        s.customUpdate(QStringLiteral("UPDATE vouchers SET sync_pending = 1 WHERE username IN ('a1', 'a2')"), {}, {QStringLiteral("vouchers")});
    });

    auto provider = makeProvider();
    provider->addCardTemplate(goldCardTemplate(QStringLiteral("Gold"), QStringLiteral("t1")));
    // The template's id and its card name must lead to the same figures. The template is added
    // only after start-up has counted the cards, so the id is resolved when the figure is asked
    // for.
    for (const QString& key : {QStringLiteral("t1"), QStringLiteral("Gold")}) {
        EXPECT_EQ(provider->getStockForProfile(key), 5);
        EXPECT_EQ(provider->getSoldForProfile(key), 1);
        EXPECT_EQ(provider->getActivatedForProfile(key), 1);
        EXPECT_EQ(provider->getPromotionalForProfile(key), 1);
        EXPECT_EQ(provider->getTotalForProfile(key), 11);
        EXPECT_EQ(provider->getSyncedCountForProfile(key), 9);
        EXPECT_EQ(provider->getUnsyncedCountForProfile(key), 2);
        EXPECT_TRUE(provider->hasSyncedVouchersForProfile(key));
        EXPECT_TRUE(provider->hasUnsyncedVouchersForProfile(key));
    }
    // A key that matches nothing gives zero and false, not an error.
    EXPECT_EQ(provider->getTotalForProfile(QStringLiteral("t9")), 0);
    EXPECT_FALSE(provider->hasSyncedVouchersForProfile(QStringLiteral("t9")));

    // The summary counts differently from the figures above: 11 cards less the credit sale make
    // 10, and 5 available plus 2 expired make 7.
    const auto summaries = provider->getDetailedInventory();
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(summaries[0].cardType, QStringLiteral("Gold"));
    EXPECT_EQ(summaries[0].price, 500);
    EXPECT_EQ(summaries[0].total, 10);  // the credit sale is left out
    EXPECT_EQ(summaries[0].availableCards(), 7);  // expired cards count as available
    EXPECT_EQ(provider->getProfilePrice(QStringLiteral("t1")), 500);
}

TEST_F(VoucherProviderTest, StartUpClosesOnlyOldBatchJobsWhoseBatchIsOnTheRouter)
{
    // The clock takes milliseconds, while the job ages below are worked out in seconds from the
    // same instant. It is set before the provider is made, because start-up compares the jobs'
    // ages with it.
    FakeClock fake(1'700'000'000'000);
    setClock(&fake);
    addCards(*db, cardRun(QStringLiteral("s"), 2, {.batchId = QStringLiteral("SYNCED")}));
    addCards(*db, cardRun(QStringLiteral("p"), 2, {.batchId = QStringLiteral("PENDING")}));
    // One waiting card out of two is enough for the whole PENDING batch to count as not yet on the
    // router.
    runJob(*db, [](DbSession& s) {
        s.customUpdate(QStringLiteral("UPDATE vouchers SET sync_pending = 1 WHERE username = 'p2'"), {}, {QStringLiteral("vouchers")});
    });
    constexpr std::int64_t now = 1'700'000'000;
    struct Job {
        const char* id;
        const char* type;
        const char* batch;
        std::int64_t ageMinutes;
        bool closes;
    };
    // The first job meets every condition for closing, and each of the others breaks exactly one:
    // too young, a card still waiting, no cards stored for the batch, another job type. The age
    // limit therefore lies somewhere above 5 and up to 11 minutes.
    const std::vector<Job> jobs = {
        {"old_synced", "batch_add_vouchers", "SYNCED", 11, true},
        {"young_synced", "batch_add_vouchers", "SYNCED", 5, false},
        {"old_pending", "batch_add_vouchers", "PENDING", 11, false},
        {"old_unknown_batch", "batch_add_vouchers", "GONE", 11, false},
        {"old_other_type", "other_job", "SYNCED", 11, false},
    };
    for (const Job& j : jobs)
        runJob(*db, [j](DbSession& s) {
            ProvisioningJobsCompanion row = ProvisioningJobsCompanion::insert(
                QString::fromLatin1(j.id), QString::fromLatin1(j.type),
                QStringLiteral("{\"batchId\":\"%1\",\"vouchers\":[]}").arg(QString::fromLatin1(j.batch)));
            // For an age of 11 minutes this is 1,700,000,000 − 660 = 1,699,999,340 seconds.
            row.createdAt = fromEpochSeconds(now - j.ageMinutes * 60);
            s.insert(row);
        });
    // Old enough and of the right type, but its batch cannot be read from the payload. It must
    // stay open and must not keep old_synced from being closed in the same start-up.
    runJob(*db, [](DbSession& s) {
        ProvisioningJobsCompanion row = ProvisioningJobsCompanion::insert(QStringLiteral("damaged"), QStringLiteral("batch_add_vouchers"),
                                                                          QStringLiteral("not json"));
        row.createdAt = fromEpochSeconds(now - 3600);
        s.insert(row);
    });

    LogCapture log;
    auto provider = makeProvider();
    // The fake clock is a local object, so the global pointer to it must be cleared before the
    // test returns.
    setClock(nullptr);
    QStringList expected;
    for (const Job& j : jobs)
        expected << QStringLiteral("%1|%2|%3").arg(QString::fromLatin1(j.id)).arg(j.closes ? 2 : 0).arg(j.closes ? QStringLiteral("{}") : QStringLiteral("kept"));
    expected << QStringLiteral("damaged|0|kept");
    EXPECT_EQ(rowTexts(*db, QStringLiteral("SELECT job_id, status, CASE WHEN payload = '{}' THEN '{}' ELSE 'kept' END "
                                           "FROM provisioning_jobs ORDER BY id")),
              expected);
    EXPECT_TRUE(log.contains(QStringLiteral("[VoucherProvider] refreshInventoryFromDb: 1 profile(s) aggregated.")));
}

TEST_F(VoucherProviderTest, SessionsActivateOnlyAvailableAndSoldCardsInSlicesOf500)
{
    // One card for each status that matters here. Marking from session names may change only the
    // first two; a promotional, expired or credit card keeps its status even though its name is in
    // the list.
    const std::vector<std::pair<QString, int>> cards = {{QStringLiteral("avail"), 0}, {QStringLiteral("sold"), 1},
                                                        {QStringLiteral("promo"), 4}, {QStringLiteral("gone"), 3},
                                                        {QStringLiteral("credit"), 5}};
    std::vector<CardSpec> specs;
    for (const auto& [name, status] : cards)
        specs.push_back({.username = name, .status = status});
    addCards(*db, specs);
    auto provider = makeProvider();

    QStringList names;
    for (int i = 0; i < 1196; ++i)
        names << QStringLiteral("nobody%1").arg(i);
    for (const auto& [name, status] : cards)
        names << name << name;  // duplicates collapse
    // The empty name is dropped too. The list has 1,196 + 10 + 1 = 1,207 entries, of which 1,201
    // are distinct and usable; if the empty one were looked up, the last slice would be 202.
    names << QString();
    int notices = 0;
    QObject::connect(provider.get(), &VoucherProvider::changed, [&] { ++notices; });
    // The trace starts after start-up, so only the statements of the marking call are counted.
    StatementTrace trace(*db);
    sync(provider->markSessionsActivated(names));
    EXPECT_EQ(statuses(), (QStringList{QStringLiteral("avail|2|0"), QStringLiteral("credit|5|0"), QStringLiteral("gone|3|0"),
                                       QStringLiteral("promo|4|0"), QStringLiteral("sold|2|0")}));
    // 1,201 distinct names: reads of 500, 500 and 201; one update for the two found.
    QList<int> sizes;
    // Each of these reads has one placeholder that is not a username, so one is taken off: 501
    // question marks mean a slice of 500 names.
    for (const QString& sql : trace.startingWith(QStringLiteral("SELECT username FROM vouchers")))
        sizes << int(sql.count(QLatin1Char('?'))) - 1;
    EXPECT_EQ(sizes, (QList<int>{500, 500, 201}));
    EXPECT_EQ(trace.startingWith(QStringLiteral("UPDATE vouchers SET status = 2")).size(), 1);
    EXPECT_EQ(notices, 1);

    // The network stock step takes any status but 2; a row with only "username" counts.
    auto gateway = connectRouter();
    // The name comes from "user" in the first row and from "username" in the second; the third has
    // neither and is passed over. Promo and gone, which the marking call left alone, now become 2,
    // while credit has no session and stays 5. With avail and sold that makes 4 activated cards.
    gateway->sessions = RowsResult::success(RouterRows{RouterRow{{"user", "promo"}}, RouterRow{{"username", "gone"}},
                                                       RouterRow{{"address", "10.0.0.9"}}});
    sync(provider->refreshInventoryFromDb());
    EXPECT_EQ(statuses(), (QStringList{QStringLiteral("avail|2|0"), QStringLiteral("credit|5|0"), QStringLiteral("gone|2|0"),
                                       QStringLiteral("promo|2|0"), QStringLiteral("sold|2|0")}));
    EXPECT_EQ(provider->getActivatedForProfile(QStringLiteral("Gold")), 4);

    // The promotional figure follows the single status change at once, without another refresh. It
    // is 1 because the card that was promotional before is now activated.
    sync(provider->updateVoucherStatus(QStringLiteral("credit"), VoucherStatus::promotional));
    EXPECT_EQ(provider->getPromotionalForProfile(QStringLiteral("Gold")), 1);
}

TEST_F(VoucherProviderTest, ExpiryJudgesEachEngineOnlyOnASuccessfulListRead)
{
    const std::vector<std::pair<QString, QString>> cards = {{QStringLiteral("hs_kept"), QStringLiteral("hotspot")},
                                                            {QStringLiteral("hs_gone"), QStringLiteral("hotspot")},
                                                            {QStringLiteral("um_kept"), QStringLiteral("usermanager")},
                                                            {QStringLiteral("um_gone"), QStringLiteral("usermanager")}};
    // Two different ways to end up without a usable list: the read fails, or it succeeds but
    // carries no list. Neither may be taken as "the user is gone".
    const auto failed = RowsResult::err(QStringLiteral("TRAP"), QStringLiteral("no such command"));
    const auto noList = RowsResult::success(std::nullopt);
    // The hotspot list also names um_kept. This matters only for version 6, where User Manager
    // cards are looked up on the hotspot: um_kept is found there and um_gone is not.
    const auto hsList = ListGateway::named({QStringLiteral("hs_kept"), QStringLiteral("um_kept")});
    const auto umList = ListGateway::named({QStringLiteral("um_kept"), QStringLiteral("x")});
    struct Case {
        const char* what;
        RowsResult userManager, hotspot;
        int version;
        QStringList expired;
    };
    // A card expires only if the list of its own engine was read and lacks it. So a failed User
    // Manager read still lets hs_gone expire but spares both um cards. Two successful but empty
    // lists expire nothing, although every card is absent from them.
    const std::vector<Case> table = {
        {"both engines read", umList, hsList, 7, {QStringLiteral("hs_gone"), QStringLiteral("um_gone")}},
        {"User Manager read failed", failed, hsList, 7, {QStringLiteral("hs_gone")}},
        {"User Manager success without a list", noList, hsList, 7, {QStringLiteral("hs_gone")}},
        {"RouterOS 6 judges every card on the hotspot", failed, hsList, 6, {QStringLiteral("hs_gone"), QStringLiteral("um_gone")}},
        {"both lists empty", ListGateway::named({}), ListGateway::named({}), 7, {}},
        {"both reads without a list", noList, noList, 7, {}},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.what);
        // Every case starts again from the same four activated cards, since the case before may
        // have expired some of them.
        runJob(*db, [](DbSession& s) { s.customUpdate(QStringLiteral("DELETE FROM vouchers"), {}, {QStringLiteral("vouchers")}); });
        std::vector<CardSpec> specs;
        for (const auto& [name, engine] : cards)
            specs.push_back({.username = name, .status = 2});
        addCards(*db, specs);
        for (const auto& card : cards)
            runJob(*db, [name = card.first, engine = card.second](DbSession& s) {
                s.customUpdate(QStringLiteral("UPDATE vouchers SET provisioning_engine = ? WHERE username = ?"), {engine, name},
                               {QStringLiteral("vouchers")});
            });
        auto provider = makeProvider();
        auto gateway = connectRouter();
        gateway->userManager = c.userManager;
        gateway->hotspot = c.hotspot;
        gateway->version = c.version;
        sync(provider->detectAndMarkExpiredVouchers());
        QStringList expected;
        for (const auto& [name, engine] : cards)
            expected << name + (c.expired.contains(name) ? QStringLiteral("|3|1") : QStringLiteral("|2|0"));
        // The cards are listed with "kept" before "gone", while statuses() returns them by
        // username, so hs_gone has to come first.
        expected.sort();
        EXPECT_EQ(statuses(), expected);
        // The next case builds its own provider and registers its own gateway, so both of this
        // case's are let go here.
        provider.reset();
        getIt().reset();
    }
}

TEST_F(VoucherProviderTest, ExpiryIsSkippedWhileTheRouterIsOffline)
{
    addCards(*db, {{.username = QStringLiteral("a"), .status = 2}});
    auto provider = makeProvider();
    LogCapture log;
    // The first call finds no router registered at all, the second one that is registered but not
    // connected. Both must log the skip and leave the card at 2, hence two matching lines.
    sync(provider->detectAndMarkExpiredVouchers());
    auto gateway = connectRouter();
    gateway->connected = false;
    sync(provider->detectAndMarkExpiredVouchers());
    EXPECT_EQ(log.lines().filter(QStringLiteral("router offline — skipped.")).size(), 2);
    EXPECT_EQ(statuses(), QStringList{QStringLiteral("a|2|0")});
}

TEST_F(VoucherProviderTest, CardsCarryAProfileNameAlsoInThePool)
{
    // Unlike the stock figures, this lookup includes the pool card, so T-100 is found although no
    // other card carries it. The comparison is exact: "gold" does not match "Gold".
    addCards(*db, {{.username = QStringLiteral("pool1"), .profileName = QStringLiteral("T-100"),
                    .shopId = QString::fromLatin1(kOnlineHubShopId)},
                   {.username = QStringLiteral("s1"), .profileName = QStringLiteral("Gold")}});
    auto provider = makeProvider();
    EXPECT_TRUE(sync(provider->cardsCarryProfileName(QStringLiteral("T-100"))));
    EXPECT_TRUE(sync(provider->cardsCarryProfileName(QStringLiteral("Gold"))));
    EXPECT_FALSE(sync(provider->cardsCarryProfileName(QStringLiteral("T-250"))));
    EXPECT_FALSE(sync(provider->cardsCarryProfileName(QStringLiteral("gold"))));
}
