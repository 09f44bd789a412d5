/*
 * Checks the demo-mode gateway by its visible results: how long its calls take, what rows and ids
 * it returns, and when it replaces the REST client in the service locator. The timing test puts
 * calls of different result types behind one string-returning signature, starts them together and
 * then waits for them one by one. The data test sets a fake clock first, because several expected
 * rows hold times counted back from it. The service tests share process-wide state, namely the
 * locator, the preferences and the DemoModeService singleton, so what is registered before load()
 * or enableDemo() matters to them.
 */
#include "core/config/preferences.h"
#include "core/demo/demo_mode_service.h"
#include "core/demo/mock_router_gateway.h"
#include "core/di/modules.h"
#include "core/di/service_locator.h"
#include "core/network/mikrotik_api_client.h"
#include "core/network/tofu_certificate_store.h"
#include "core/security/secure_storage_service.h"
#include "core/utils/clock.h"
#include "support/test_helpers.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace kiv;
using kiv::test::LogCapture;
using kiv::test::sync;

namespace {
// Turns a typed gateway result into its printed form, so that calls returning rows, ids or nothing
// can sit in one table and be checked by the same text prefix.
template <typename T>
QCoro::Task<QString> textOf(QCoro::Task<GatewayResult<T>> task)
{
    // The task is moved because a QCoro task cannot be copied; the by-value parameter lives in the
    // coroutine frame, which keeps it alive across the suspension.
    const GatewayResult<T> result = co_await std::move(task);
    co_return result.toString();
}

// The clock starts before the operation does: its timer is armed on the first step of the call.
QCoro::Task<QString> timed(std::function<QCoro::Task<QString>()> start, std::shared_ptr<qint64> elapsedMs)
{
    // Both parameters are taken by value for the same reason: this coroutine outlives the loop
    // iteration that creates it, and it still needs the counter after it resumes.
    QElapsedTimer timer;
    timer.start();
    // Calling start() here, rather than receiving a task that is already running, is what puts the
    // whole delay inside the measured span.
    QString text = co_await start();
    *elapsedMs = timer.elapsed();
    co_return text;
}
}  // namespace

TEST(MockRouterGateway, EveryOperationAnswersSuccessAfterItsDelay)
{
    // The lambdas below hold this object by reference, so it must outlive every running task; the
    // loop that waits for them all ends before the test does.
    MockRouterGateway mock;
    LogCapture log;
    // One row of the table: a label for failure messages, the expected minimum delay, and a
    // deferred call. Storing a ready task instead would start its delay while the table is still
    // being built.
    struct Op {
        const char* name;
        int delayMs;
        std::function<QCoro::Task<QString>()> start;
    };
    const int d = MockRouterGateway::kDefaultDelayMs;
    // The arguments are placeholders, since success is expected whatever they are:
    // createLimitation even gets "not checked" where a real value would go. A new gateway
    // operation needs its own row here, with its own constant if its delay differs from the
    // default.
    const std::vector<Op> ops = {
        {"getSystemResources", d, [&] { return textOf(mock.getSystemResources()); }},
        {"getSystemClock", d, [&] { return textOf(mock.getSystemClock()); }},
        {"getHotspotUsers", d, [&] { return textOf(mock.getHotspotUsers()); }},
        {"addHotspotUser", d, [&] { return textOf(mock.addHotspotUser("a", "a", "p", std::nullopt)); }},
        {"removeHotspotUser", d, [&] { return textOf(mock.removeHotspotUser("a")); }},
        {"bindVoucherToDevice", d, [&] { return textOf(mock.bindVoucherToDevice("AA", "a")); }},
        {"getActiveSessions", d, [&] { return textOf(mock.getActiveSessions()); }},
        {"disconnectSessionById", MockRouterGateway::kDisconnectSessionDelayMs,
         [&] { return textOf(mock.disconnectSessionById("*1")); }},
        {"getSessionHistory", d, [&] { return textOf(mock.getSessionHistory(QDateTime())); }},
        {"createHotspotUserProfile", d, [&] { return textOf(mock.createHotspotUserProfile("p", "x", std::nullopt)); }},
        {"removeHotspotUserProfile", d, [&] { return textOf(mock.removeHotspotUserProfile("p")); }},
        {"purgeUsersByUsernames", d, [&] { return textOf(mock.purgeUsersByUsernames({"a"}, 0, "hotspot", 0)); }},
        {"getActiveUserManagerSessions", d, [&] { return textOf(mock.getActiveUserManagerSessions()); }},
        {"getUserManagerUsers", d, [&] { return textOf(mock.getUserManagerUsers()); }},
        {"addUserManagerUser", d, [&] { return textOf(mock.addUserManagerUser("a", "a", "p", std::nullopt)); }},
        {"removeUserManagerUser", d, [&] { return textOf(mock.removeUserManagerUser("a")); }},
        {"assignUserManagerUserProfile", d, [&] { return textOf(mock.assignUserManagerUserProfile("a", "p")); }},
        {"getUserManagerProfiles", d, [&] { return textOf(mock.getUserManagerProfiles()); }},
        {"createProfile", d, [&] { return textOf(mock.createProfile("5GB", "30d")); }},
        {"createLimitation", d, [&] { return textOf(mock.createLimitation("l", "not checked", 0, 0, std::nullopt)); }},
        {"createProfileLimitation", d, [&] { return textOf(mock.createProfileLimitation("l", "p")); }},
        {"removeUserManagerProfile", d, [&] { return textOf(mock.removeUserManagerProfile("p")); }},
        {"removeUserManagerLimitation", d, [&] { return textOf(mock.removeUserManagerLimitation("l")); }},
        {"getDhcpLeases", d, [&] { return textOf(mock.getDhcpLeases()); }},
        {"getArpTable", d, [&] { return textOf(mock.getArpTable()); }},
        {"getIpPools", d, [&] { return textOf(mock.getIpPools()); }},
        {"getHotspotServers", d, [&] { return textOf(mock.getHotspotServers()); }},
        {"getFailedLogins", d, [&] { return textOf(mock.getFailedLogins()); }},
        {"getWalledGardenEntries", d, [&] { return textOf(mock.getWalledGardenEntries()); }},
        {"addWalledGardenEntry", d, [&] { return textOf(mock.addWalledGardenEntry("", "x")); }},
        {"deleteWalledGardenEntry", d, [&] { return textOf(mock.deleteWalledGardenEntry("*1")); }},
        {"getIpBindings", d, [&] { return textOf(mock.getIpBindings()); }},
        {"addIpBinding", d, [&] { return textOf(mock.addIpBinding("", "", "aa:bb:cc:dd:ee:01")); }},
        {"deleteIpBinding", d, [&] { return textOf(mock.deleteIpBinding("*1")); }},
        {"blockMacAddress", d, [&] { return textOf(mock.blockMacAddress("", "AA")); }},
        {"unblockMacAddress", d, [&] { return textOf(mock.unblockMacAddress("AA")); }},
        {"getWirelessClients", d, [&] { return textOf(mock.getWirelessClients()); }},
        {"getInterfaceDetails", d, [&] { return textOf(mock.getInterfaceDetails()); }},
        {"getInterfaceBroadcastStats", d, [&] { return textOf(mock.getInterfaceBroadcastStats(QString())); }},
        {"restartWirelessInterface", d, [&] { return textOf(mock.restartWirelessInterface("wlan1")); }},
        {"connect", MockRouterGateway::kConnectDelayMs,
         [&] { return textOf(mock.connect("10.0.0.1", 443, "u", "p", true)); }},
    };
    // All at once: they wait side by side.
    std::vector<std::shared_ptr<qint64>> elapsed;
    // QCoro tasks start running when they are created, so filling this vector launches the
    // operations. The test then lasts about as long as the longest delay instead of the sum of
    // them all.
    std::vector<QCoro::Task<QString>> running;
    for (const Op& op : ops) {
        // The counter is shared between this vector and the coroutine, so growth of the vector
        // cannot leave the coroutine with a stale address. It starts at -1, which fails the later
        // check for any delay of 2 ms or more if the time was never written.
        elapsed.push_back(std::make_shared<qint64>(-1));
        running.push_back(timed(op.start, elapsed.back()));
    }
    // Waiting in table order does not distort the check: each coroutine stops its own clock when
    // it resumes, and a late resume only makes the reading larger, while just the lower bound is
    // tested.
    for (std::size_t i = 0; i < ops.size(); ++i) {
        SCOPED_TRACE(ops[i].name);
        const QString answer = sync(std::move(running[i]));
        // The prefix is enough here, because the payload differs by operation and is checked in
        // the next test.
        EXPECT_TRUE(answer.startsWith(QStringLiteral("GatewayResult.ok("))) << answer.toStdString();
        // Coarse timers may fire up to 5 % early; the clock counts whole milliseconds.
        EXPECT_GE(*elapsed[i], ops[i].delayMs * 95 / 100 - 1);
    }
    // The success log names the result type, so one operation returning rows and one returning
    // nothing are enough to produce these two lines.
    EXPECT_TRUE(log.contains(QStringLiteral("[MockRouterGateway] mock ok: RouterRows")));
    EXPECT_TRUE(log.contains(QStringLiteral("[MockRouterGateway] mock ok: void")));
    EXPECT_TRUE(log.contains(QStringLiteral("[MockRouterGateway] connect() \u2014 demo mode, credentials ignored")));

    sync(mock.disconnect());
    EXPECT_TRUE(log.contains(QStringLiteral("[MockRouterGateway] disconnect() \u2014 no-op in demo mode")));
    // Still connected after disconnect(): the mock keeps reporting a live link, so code that tests
    // the connection goes on working in demo mode.
    EXPECT_TRUE(mock.isConnected());
    EXPECT_EQ(mock.detectedVersion(), 7);
}

TEST(MockRouterGateway, CannedDataKeepsItsShape)
{
    // Noon is given in local time, and the expected strings below are local as well, so the test
    // does not depend on the machine's time zone.
    FakeClock fake(QDateTime(QDate(2024, 6, 1), QTime(12, 0, 0)).toMSecsSinceEpoch());
    setClock(&fake);
    MockRouterGateway mock;

    const RouterRows users = *sync(mock.getHotspotUsers()).data;
    // The size is asserted, not just expected, because the lines below index into the rows and
    // would read out of bounds on a shorter list.
    ASSERT_EQ(users.size(), 24u);
    EXPECT_EQ(rowText(users.front(), "name"), QStringLiteral("DEMO-A00000"));
    EXPECT_EQ(rowText(users[1], "name"), QStringLiteral("DEMO-A01111"));
    // The names step by hexadecimal 1111 from A00000: row 1 is A01111, and row 23 is A00000 + 23 *
    // 1111 (hex) = A18887.
    EXPECT_EQ(rowText(users.back(), "name"), QStringLiteral("DEMO-A18887"));
    EXPECT_EQ(rowText(users[4], "profile"), QStringLiteral("10GB-30Days"));
    EXPECT_EQ(rowText(*sync(mock.getUserManagerUsers()).data->rbegin(), "password"), QStringLiteral("****"));

    QStringList expiry;
    const RouterRows leases = *sync(mock.getDhcpLeases()).data;
    for (const RouterRow& lease : leases) {
        expiry << rowText(lease, "expires-after");
        EXPECT_EQ(rowText(lease, "status"), QStringLiteral("bound"));
    }
    // Each lease expires 7 minutes before the previous one: row 0 has 59 minutes past 22h, row 7
    // has 59 - 7 * 7 = 10. Joining them checks the count and the order in one comparison.
    EXPECT_EQ(expiry.join(','), QStringLiteral("22h 59m 00s,22h 52m 00s,22h 45m 00s,22h 38m 00s,22h 31m 00s,"
                                               "22h 24m 00s,22h 17m 00s,22h 10m 00s"));

    const RouterRows sessions = *sync(mock.getActiveSessions()).data;
    ASSERT_EQ(sessions.size(), 8u);
    // Comparing the dumped text pins the key order as well as the values, so reordering fields in
    // the mock's rows breaks this check.
    EXPECT_EQ(sessions[4].dump(),
              R"({".id":"*5E","user":"DEMO-C2E0B8","address":"192.168.88.105","mac-address":"AA:BB:CC:11:22:05",)"
              R"("uptime":"3h 47m 02s","bytes-in":"44.2 MB","bytes-out":"187.5 MB","server":"hotspot1","comment":"",)"
              R"("host-name":"android-device","login-by":"cookie","session-time-left":"7d 00:00:00"})");
    const RouterRows um = *sync(mock.getActiveUserManagerSessions()).data;
    ASSERT_EQ(um.size(), 8u);
    EXPECT_EQ(um.front().dump(), R"({"user":"DEMO-7D4F2A","nas-port-id":"hotspot1"})");

    // The start date lies five years ahead of the real clock, so a filter on it would leave
    // nothing; getting 12 rows shows that the mock ignores the argument.
    const RouterRows history = *sync(mock.getSessionHistory(QDateTime::currentDateTime().addYears(5))).data;
    ASSERT_EQ(history.size(), 12u);
    EXPECT_EQ(history[2].dump(),
              R"({".id":"*hist_2","user":"DEMO-A02222","nas-port-id":"hotspot1","acct-session-time":"3600",)"
              R"("bytes-in":"31457280","bytes-out":"7864320","acct-stop-time":"2024-06-01T09:00:00.000"})");

    const RouterRows logins = *sync(mock.getFailedLogins()).data;
    ASSERT_EQ(logins.size(), 2u);
    // Three minutes before the fake noon.
    EXPECT_EQ(rowText(logins[0], "when"), QStringLiteral("2024-06-01 11:57:00.000"));
    EXPECT_FALSE(logins[0].contains("message"));
    EXPECT_EQ(sync(mock.getSystemClock()).data->dump(), R"({"date":"2024-06-01","time":"12:00:00"})");
    // 42 days before the fake date: 10 left in April, 31 in May and 1 in June.
    EXPECT_EQ(rowText(sync(mock.getInterfaceDetails()).data->front(), "last-link-up-time"),
              QStringLiteral("2024-04-20T12:00:00.000"));
    const RouterRows garden = *sync(mock.getWalledGardenEntries()).data;
    for (const RouterRow& entry : garden)
        EXPECT_EQ(rowText(entry, "action"), QStringLiteral("allow"));

    // Ids derived from an argument: stable, and the same for the same MAC in any case.
    const QString binding = *sync(mock.addIpBinding("", "", "aa:bb:cc:dd:ee:01")).data;
    EXPECT_TRUE(binding.startsWith(QStringLiteral("*MOCK_")));
    // Address and comment differ from the first call too, so the id depends on the MAC alone.
    EXPECT_EQ(*sync(mock.addIpBinding("10.0.0.1", "x", "AA:BB:CC:DD:EE:01")).data, binding);
    EXPECT_NE(*sync(mock.addIpBinding("", "", "AA:BB:CC:DD:EE:02")).data, binding);
    const QString profile = *sync(mock.createProfile("5GB", "30d")).data;
    EXPECT_TRUE(profile.startsWith(QStringLiteral("*MOCK_PRF_")));
    // The validity changes from 30d to 7d but the id stays, so two profiles with the same name get
    // the same id.
    EXPECT_EQ(*sync(mock.createProfile("5GB", "7d")).data, profile);
    EXPECT_TRUE(sync(mock.createLimitation("limit_5GB", "", 0, 0, 1)).data->startsWith(QStringLiteral("*MOCK_LIM_")));
    EXPECT_EQ(*sync(mock.addWalledGardenEntry("", "x")).data, QStringLiteral("*MOCK_WG"));
}

TEST(DemoModeService, LoadWithoutTheFlagKeepsTheRestGateway)
{
    SecurityModule::registerIn(getIt());
    NetworkModule::registerIn(getIt());
    LogCapture log;
    DemoModeService& demo = DemoModeService::instance();
    sync(demo.load());
    EXPECT_FALSE(demo.isEnabled());
    EXPECT_TRUE(log.contains(QStringLiteral("[DemoModeService] demo mode loaded: false")));
    // The cast yields null for any other gateway type, so this proves which implementation is
    // registered, not merely that one exists.
    EXPECT_NE(dynamic_cast<MikrotikApiClient*>(&getIt().get<RouterGateway>()), nullptr);
}

TEST(DemoModeService, EnableStoresTheFlagAndPutsTheMockInTheLocatorOnly)
{
    SecurityModule::registerIn(getIt());
    NetworkModule::registerIn(getIt());
    LogCapture log;
    DemoModeService& demo = DemoModeService::instance();
    sync(demo.enableDemo());
    EXPECT_TRUE(demo.isEnabled());
    // Read back through Preferences rather than the service, because the stored value is what a
    // later load() relies on.
    EXPECT_EQ(Preferences::instance().getBool(DemoModeService::kPreferenceKey), true);
    EXPECT_TRUE(log.contains(QStringLiteral("[DemoModeService] RouterGateway \u2192 MockRouterGateway")));
    EXPECT_TRUE(log.contains(QStringLiteral("[DemoModeService] Demo mode ENABLED \u2014 MockRouterGateway injected")));

    // A holder takes the locator's gateway once: the mock.
    std::shared_ptr<RouterGateway> own = getIt().getShared<RouterGateway>();
    ASSERT_NE(std::dynamic_pointer_cast<MockRouterGateway>(own), nullptr);
    EXPECT_TRUE(own->isConnected());

    // Its first connect puts a REST client in its own place; the locator keeps the mock.
    sync(own->disconnect());
    // Only this pointer is replaced. The locator owns its own reference to the mock, so anyone who
    // asks it later still gets the mock.
    own = std::make_shared<MikrotikApiClient>(getIt().getShared<TofuCertificateStore>(),
                                              getIt().getShared<SecureStorageService>());
    EXPECT_FALSE(own->isConnected());
    EXPECT_NE(std::dynamic_pointer_cast<MockRouterGateway>(getIt().getShared<RouterGateway>()), nullptr);

    // A later start loads the stored flag.
    DemoModeService::resetForTests();
    // The service is fetched anew after the reset and enableDemo() is not called again, so the
    // enabled state has to come from the preference.
    sync(DemoModeService::instance().load());
    EXPECT_TRUE(DemoModeService::instance().isEnabled());
}

TEST(DemoModeService, SwapRegistersTheMockEvenWithoutARegistration)
{
    // Precondition: the locator must hold no gateway from an earlier test, or the swap would be
    // replacing a registration instead of creating the first one.
    ASSERT_FALSE(getIt().isRegistered<RouterGateway>());
    DemoModeService::instance().swapGateway();
    EXPECT_NE(std::dynamic_pointer_cast<MockRouterGateway>(getIt().getShared<RouterGateway>()), nullptr);
}
