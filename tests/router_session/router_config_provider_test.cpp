// The router configuration holder against the wire-level peers: connects from the vault, its
// back-off and manual disconnect, a changed certificate, the poll figures, the retention
// schedule, relayed telemetry and its export, and what is left running after dispose.

#include "core/network/router_gateway.h"
#include "core/preview/device_preview.h"
#include "core/security/credential_vault.h"
#include "core/security/memory_secure_store.h"
#include "core/services/quota_watchdog_service.h"
#include "features/cards/data/voucher_provider.h"
#include "local_data/card_store_helpers.h"
#include "providers/network_ops_jump_target.h"
#include "providers/router_config_provider.h"
#include "router_session/queue_fixture.h"
#include "support/routeros/test_certificates.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace kiv::test {
namespace {

using Json = nlohmann::ordered_json;
using Result = RouterAutoConnectResult;

// Drives the provider's own session, reached through apiService(), and not the `service` of the
// base fixture. SetUp therefore leaves the base session unregistered, and the provider puts its
// own into the locator.
class RouterConfigProviderTest : public QueueFixture {
protected:
    void SetUp() override
    {
        QueueFixture::SetUp();
        // The vault works on this store by reference. The fixture keeps it so that tests can
        // change single values or make reads fail behind the vault's back.
        vaultStore = std::make_shared<MemorySecureStore>();
        getIt().registerSingleton<CredentialVault>(std::make_shared<CredentialVault>(*vaultStore));
        // Made after the repository, queue and vault are registered, so they are in the locator
        // from its first moment.
        provider = std::make_unique<RouterConfigProvider>();
        // Leads the standard ports to the local peers. The configuration can then hold 443 or 8728
        // as in real use.
        provider->apiService()->setPortMap(portMap());
    }
    void TearDown() override
    {
        // The provider goes first, while the database and peers it uses still exist; settle then
        // lets calls already queued on the event loop finish.
        provider.reset();
        settle();
        // Preview mode is static state of the process and would otherwise leak into the next test.
        DevicePreview::resetForTests();
        QueueFixture::TearDown();
    }

    // The vault's current router set; a missing value is left out.
    void vault(std::optional<QString> port, std::optional<QString> useSsl, std::optional<QString> user = kUser,
               std::optional<QString> password = kPassword)
    {
        QHash<QString, QString>& values = vaultStore->values();
        // Emptied first, so that a key left out by this call cannot survive from an earlier one.
        values.clear();
        values[CredentialVault::kHost] = QStringLiteral("127.0.0.1");
        const auto put = [&values](const QString& key, const std::optional<QString>& value) {
            if (value)
                values[key] = *value;
        };
        put(CredentialVault::kPort, port);
        put(CredentialVault::kUseSsl, useSsl);
        put(CredentialVault::kUsername, user);
        put(CredentialVault::kPassword, password);
    }

    void connectFromVault()
    {
        vault(QStringLiteral("443"), QStringLiteral("true"));
        // The argument marks a connect by the user, which also lifts the block of a manual
        // disconnect. A failed ASSERT leaves only this helper, not the calling test.
        ASSERT_EQ(sync(provider->connectFromVault(true)), Result::connected);
    }

    bool peersSilent() const { return restPeer->requests().isEmpty() && apiPeer->sentences().isEmpty(); }
    void clearPeers()
    {
        restPeer->clearRequests();
        apiPeer->clearSentences();
    }

    // Moves the fake clock from one pending call to the next until `done`, at most `limitMs`.
    bool advanceUntil(const std::function<bool()>& done, std::int64_t limitMs)
    {
        // The limit is measured on the fake clock. The waits inside the loop run in real time,
        // because sockets and event loop do not follow the fake clock.
        const std::int64_t end = fake.nowMs() + limitMs;
        for (;;) {
            (void)QTest::qWaitFor(done, 50);
            if (done())
                return true;
            // A connect or a reply on its way (slow on a loaded machine) starts the next wait
            // only once it lands: no wait on the clock yet is not the end.
            (void)QTest::qWaitFor([&] { return done() || fake.msToNextTimer() >= 0; }, 5'000);
            if (done())
                return true;
            const std::int64_t next = fake.msToNextTimer();
            // With no timer pending, or the next one past the limit, the clock stays put. A last
            // real wait still lets a reply already on its way satisfy the condition.
            if (next < 0 || fake.nowMs() + next > end)
                return QTest::qWaitFor(done, 5'000);
            // Steps exactly to the next due call, so timers armed along the way are met in turn.
            // At least 1 ms is added, since a timer due now would otherwise leave the clock where
            // it is and the loop without progress.
            fake.advanceMs(std::max<std::int64_t>(next, 1));
        }
    }
    // Exactly `ms` later, with what fell due run on the event loop.
    void advance(std::int64_t ms)
    {
        // One single jump, unlike advanceUntil: a timer armed again by what falls due counts from
        // the new time, so a repeating timer does not catch up on each missed turn.
        fake.advanceMs(ms);
        settle();
    }

    // An ended card flagged as removed from the router, old enough for retention, also a user on
    // the router.
    QString endedCard(const QString& name)
    {
        // Retention has to clear both sides, so the card is stored as ended and purged while a
        // user of the same name is put on the router. The last sync lies 40 days, 3,456,000 s,
        // before the fake now.
        CardSpec card;
        card.username = name;
        card.status = 2;
        card.purged = true;
        card.lastSyncedAt = fake.nowSeconds() - 40 * 86'400;
        addCards(*db, {card});
        model->add("user-manager/user", {{"name", name.toStdString()}, {"password", name.toStdString()}});
        return name;
    }
    bool stored(const QString& name)
    {
        return rowTexts(*db, QStringLiteral("SELECT count(*) FROM vouchers WHERE username = ?"), {name}).first() != "0";
    }

    // A complete and valid map in the key order of the export. Only the CPU figure varies, so a
    // test can make two maps differ in a single value.
    static Json relayed(double cpu = 41.5)
    {
        return Json{{"connected", true}, {"cpuPct", cpu},        {"ramPct", 63.0},     {"uptimeSec", 7200},
                    {"liveUsers", 17},   {"activeModems", 3},    {"totalModems", 5},   {"bandwidthMbps", 12.25},
                    {"dhcpActive", 40},  {"dhcpTotal", 253},     {"failedConn", 2}};
    }

    std::shared_ptr<MemorySecureStore> vaultStore;
    std::unique_ptr<RouterConfigProvider> provider;
};

TEST_F(RouterConfigProviderTest, RegistersItsServicesOnceAndConnectsFromTheVaultMatrix)
{
    EXPECT_EQ(getIt().getShared<RouterConfigProvider>().get(), provider.get());
    EXPECT_EQ(getIt().getShared<MikroTikApiService>().get(), provider->apiService());
    // The locator hands out the interface pointer, so the concrete session is cast to the same
    // base before the two are compared.
    EXPECT_EQ(getIt().getShared<IMikroTikApiService>().get(), static_cast<IMikroTikApiService*>(provider->apiService()));
    EXPECT_TRUE(getIt().isRegistered<NetworkOpsJumpTarget>());
    {
        // A second holder leaves the first one's registrations alone.
        RouterConfigProvider second;
        EXPECT_EQ(getIt().getShared<RouterConfigProvider>().get(), provider.get());
        EXPECT_EQ(getIt().getShared<MikroTikApiService>().get(), provider->apiService());
    }
    // The second holder is gone by now; its destructor must not have removed registrations that
    // were not its own.
    EXPECT_EQ(getIt().getShared<RouterConfigProvider>().get(), provider.get());

    struct Case {
        const char* name;
        std::optional<QString> port, useSsl, user, password;
        int expectedPort;
        bool expectedSsl;
    };
    // A missing SSL flag counts as on, and the port then follows the flag: 443 with SSL, 8728
    // without. A port that is no number, such as "abc", falls back in the same way. A missing user
    // becomes "admin" and a missing password an empty one.
    const std::vector<Case> cases = {
        {"port 443, no flag", QStringLiteral("443"), std::nullopt, kUser, kPassword, 443, true},
        {"nothing", std::nullopt, std::nullopt, kUser, kPassword, 443, true},
        {"false, no port", std::nullopt, QStringLiteral("false"), kUser, kPassword, 8728, false},
        {"abc with true", QStringLiteral("abc"), QStringLiteral("true"), kUser, kPassword, 443, true},
        {"no user", QStringLiteral("443"), QStringLiteral("true"), std::nullopt, std::nullopt, 443, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The router expects exactly what the provider should send, including the empty password
        // of the last case, so a wrong default fails the login.
        model->setLogin(QStringLiteral("admin"), c.password ? *c.password : QString());
        vault(c.port, c.useSsl, c.user, c.password);
        clearPeers();
        ASSERT_EQ(sync(provider->connectFromVault()), Result::connected);
        ASSERT_TRUE(provider->config());
        EXPECT_EQ(provider->config()->port, c.expectedPort);
        EXPECT_EQ(provider->config()->useSSL, c.expectedSsl);
        EXPECT_EQ(provider->config()->username, QStringLiteral("admin"));
        EXPECT_EQ(provider->config()->password, c.password.value_or(QString()));
        EXPECT_EQ(provider->config()->version, 7);
        // SSL off never reaches the REST port.
        EXPECT_EQ(restPeer->requests().isEmpty(), !c.expectedSsl);
        // Connected already: nothing more is tried.
        EXPECT_EQ(sync(provider->connectFromVault()), Result::alreadyConnected);
        // Disconnects without the flag for the user's own disconnect, so the next case starts
        // unconnected but not blocked.
        provider->disconnectRouter();
        EXPECT_FALSE(provider->config());
    }

    // Without a host there is nothing to connect to, which is told apart from a failure. A vault
    // that cannot be read counts as failed, and a locator without a vault as not configured again.
    vaultStore->values().remove(CredentialVault::kHost);
    EXPECT_EQ(sync(provider->connectFromVault()), Result::notConfigured);
    vault(QStringLiteral("443"), QStringLiteral("true"));
    vaultStore->failReads(true);
    clearPeers();
    EXPECT_EQ(sync(provider->connectFromVault()), Result::failed);
    EXPECT_TRUE(peersSilent());
    getIt().unregister<CredentialVault>();
    EXPECT_EQ(sync(provider->connectFromVault()), Result::notConfigured);
}

TEST_F(RouterConfigProviderTest, AutomaticConnectsBackOffAndAManualDisconnectBlocksThem)
{
    vault(QStringLiteral("443"), QStringLiteral("true"));
    // The vault still holds the old password, so the router refuses the login and the back-off
    // begins.
    model->setLogin(kUser, QStringLiteral("changed-on-the-router"));
    EXPECT_EQ(sync(provider->autoConnectIfNeeded()), Result::failed);
    EXPECT_FALSE(restPeer->requests().isEmpty());

    clearPeers();
    // The login is right again, so from here only the back-off can hold a connect up.
    model->setLogin(kUser, kPassword);
    // The back-off lasts 15 s: 10,000 + 4,999 ms is still inside it and one more millisecond ends
    // it. Inside it the answer is failed without a single request, which the silent peers prove.
    fake.advanceMs(10'000);
    EXPECT_EQ(sync(provider->autoConnectIfNeeded()), Result::failed);
    EXPECT_TRUE(peersSilent());
    fake.advanceMs(4'999);
    EXPECT_EQ(sync(provider->autoConnectIfNeeded()), Result::failed);
    EXPECT_TRUE(peersSilent());
    fake.advanceMs(1);
    EXPECT_EQ(sync(provider->autoConnectIfNeeded()), Result::connected);
    EXPECT_TRUE(provider->isDirectRouterConnected());

    // The user's own disconnect: no automatic connect and no relayed figures until the user
    // connects again.
    QSignalSpy changes(provider.get(), &RouterConfigProvider::changed);
    provider->disconnectRouter(true);
    EXPECT_FALSE(provider->isRouterConnected());
    clearPeers();
    // Blocked by the user, the automatic connect answers notConfigured, not failed, and asks
    // neither peer.
    EXPECT_EQ(sync(provider->autoConnectIfNeeded()), Result::notConfigured);
    EXPECT_TRUE(peersSilent());
    // Drops the signal of the disconnect itself, so that a count of 0 below speaks for the ignored
    // telemetry.
    changes.clear();
    const double ownCpu = provider->cpuPct();
    provider->applyRelayedTelemetry(relayed());
    EXPECT_FALSE(provider->isRouterConnected());
    EXPECT_EQ(provider->cpuPct(), ownCpu);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(sync(provider->connectFromVault(true)), Result::connected);
    // A plain disconnect sets no block, and the successful connect before it left no back-off, so
    // the automatic connect works at once.
    provider->disconnectRouter();
    EXPECT_EQ(sync(provider->autoConnectIfNeeded()), Result::connected);
}

TEST_F(RouterConfigProviderTest, ARouterTheSessionGaveUpIsSaidSoUntilTheNextConnect)
{
    connectFromVault();
    ASSERT_TRUE(provider->isPolling());
    QSignalSpy changes(provider.get(), &RouterConfigProvider::changed);
    // Refusing comes before closing; in the other order the session could link up again in
    // between.
    restPeer->setRefusing(true);
    restPeer->closeConnections();
    // Ten failed polls with their back-offs and relinks take 385 s on the clock; a loaded machine
    // can add a wait or a time-out on the clock before a refusal lands, so the limit is ample.
    ASSERT_TRUE(advanceUntil([&] { return provider->routerLost(); }, 1'200'000));
    EXPECT_GE(changes.count(), 1);
    // Giving up leaves nothing behind that suggests a live router: the configuration is dropped,
    // and polling and the retention schedule stop.
    EXPECT_FALSE(provider->isRouterConnected());
    EXPECT_FALSE(provider->config());
    EXPECT_FALSE(provider->isPolling());
    EXPECT_FALSE(provider->isRetentionScheduled());

    restPeer->setRefusing(false);
    EXPECT_EQ(sync(provider->connectFromVault(true)), Result::connected);
    // The flag falls with a successful connect; until then it tells a lost router from one that
    // was never connected.
    EXPECT_FALSE(provider->routerLost());
    EXPECT_TRUE(provider->isPolling());
}

TEST_F(RouterConfigProviderTest, AChangedCertificateTearsTheSessionDown)
{
    // The first connect makes the peer's certificate the known one. The second certificate is then
    // a change and not a first meeting.
    connectFromVault();
    provider->disconnectRouter();
    restPeer->useCertificate(TestCertificates::second());
    clearPeers();
    // A result of its own, so the caller can tell a changed certificate from an ordinary failure.
    EXPECT_EQ(sync(provider->connectFromVault()), Result::certificateChanged);
    EXPECT_FALSE(provider->isDirectRouterConnected());
    EXPECT_FALSE(provider->config());
    EXPECT_FALSE(provider->isPolling());
    // No fallback to the socket API with the password.
    EXPECT_TRUE(apiPeer->sentences().isEmpty());
}

TEST_F(RouterConfigProviderTest, ThePollCountsLeasesPoolsAndFailedLogins)
{
    // Only bound leases are active, so the waiting one leaves 2 of 3.
    model->replaceRows("ip/dhcp-server/lease", {{{"address", "10.0.0.11"}, {"status", "bound"}},
                                                {{"address", "10.0.0.12"}, {"status", "waiting"}},
                                                {{"address", "10.0.0.13"}, {"status", "bound"}}});
    // Ten minutes before the fake now, written in the date format of the router's log.
    const QString recent = fake.now().addSecs(-600).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const auto logRow = [&recent](const std::string& message) {
        return RouterModel::Row{{"time", recent.toStdString()}, {"topics", "hotspot,info,debug"}, {"message", message}};
    };
    // Three of the four rows are failed logins, and the system row must be passed over. The failed
    // count expected below is 2 although 3 rows are kept, so the two figures are not
    // interchangeable.
    model->replaceRows("log", {logRow("alice login failed: bad password"), logRow("alice login failed: bad password"),
                               logRow("bob login failed: no more sessions"),
                               RouterModel::Row{{"time", recent.toStdString()}, {"topics", "system,info"},
                                                {"message", "router rebooted"}}});
    connectFromVault();
    // The connect returns before the first poll has delivered, so the figures are read only once
    // this is set.
    ASSERT_TRUE(QTest::qWaitFor([&] { return provider->failedLoginsLoaded(); }, 10'000));
    EXPECT_EQ(provider->dhcpActive(), 2);
    EXPECT_EQ(provider->dhcpTotal(), RouterConfigProvider::kDefaultPoolSize);  // no pools
    EXPECT_EQ(provider->failedConn(), 2);
    EXPECT_EQ(provider->failedLoginRows().size(), 3u);
    EXPECT_TRUE(provider->isPolling());

    // The next poll a minute later.
    model->replaceRows("ip/pool", {{{"name", "hs"}, {"ranges", "10.0.0.10-10.0.0.20,10.0.0.50"}},
                                   {{"name", "lan"}, {"ranges", "192.168.88.2-192.168.88.254"}}});
    model->replaceRows("log", {});
    // Ranges count both ends: 10 to 20 is 11 addresses, the single .50 makes 12, and .2 to .254
    // adds 253, 265 in all. The limit of 60 s on the clock is just enough for the next poll.
    EXPECT_TRUE(advanceUntil([&] { return provider->dhcpTotal() == 12 + 253; }, 60'000));
    // An empty failed-login log counts 0 and keeps the rows of the last poll that had some.
    EXPECT_EQ(provider->failedConn(), 0);
    EXPECT_EQ(provider->failedLoginRows().size(), 3u);

    // A disconnect clears the failed logins and keeps the DHCP figures.
    provider->disconnectRouter();
    EXPECT_FALSE(provider->failedLoginsLoaded());
    EXPECT_TRUE(provider->failedLoginRows().empty());
    EXPECT_EQ(provider->dhcpTotal(), 12 + 253);
    EXPECT_FALSE(provider->isPolling());
    EXPECT_FALSE(provider->isRetentionScheduled());
}

TEST_F(RouterConfigProviderTest, RetentionRunsTwoMinutesAfterTheConnectThenEverySixHours)
{
    const QString first = endedCard(QStringLiteral("9001"));
    connectFromVault();
    // The fake clock moves only when told to, so this is the instant from which the two minutes
    // run.
    const std::int64_t connectedAt = fake.nowMs();
    EXPECT_TRUE(provider->isRetentionScheduled());
    // One millisecond short of two minutes: the card must still be there.
    advance(119'999);
    EXPECT_TRUE(stored(first));
    EXPECT_TRUE(advanceUntil([&] { return !stored(first); }, 30'000));
    // The pass removes the user from the router as well as the card from the database.
    EXPECT_FALSE(model->find("user-manager/user", "9001"));
    // The second card is added only after the pass has ended, or this same pass could still take
    // it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !provider->isRetentionRunning(); }, 5'000));

    // The next pass is due 21,600 s after the first.
    const QString second = endedCard(QStringLiteral("9002"));
    // Lands 21,719,999 ms after the connect, one millisecond before the second pass: 120,000 to
    // the first pass and 21,600,000 on from there. The jump is made in one go, without stepping
    // through the polls in between.
    fake.setMs(connectedAt + 120'000 + 21'600'000 - 1);
    settle();
    EXPECT_TRUE(stored(second));
    EXPECT_TRUE(advanceUntil([&] { return !stored(second); }, 30'000));
}

TEST_F(RouterConfigProviderTest, ThePreviewCopySchedulesNoRetention)
{
    // Set before the connect, because that is when retention is scheduled.
    DevicePreview::configure({QStringLiteral("--device=phone")});
    ASSERT_TRUE(DevicePreview::isPreviewMode());
    const QString card = endedCard(QStringLiteral("9003"));
    connectFromVault();
    EXPECT_TRUE(provider->isPolling());
    EXPECT_FALSE(provider->isRetentionScheduled());
    // Goes past the two-minute mark at which a normal copy would delete the card. The further
    // second gives its turn to anything that this step set off.
    advance(121'000);
    advance(1'000);
    EXPECT_TRUE(stored(card));
}

TEST_F(RouterConfigProviderTest, RelayedTelemetryIsFreshForSixSecondsAndAnEqualMapOnlyRenewsIt)
{
    QSignalSpy changes(provider.get(), &RouterConfigProvider::changed);
    provider->applyRelayedTelemetry(relayed());
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(provider->isRouterConnected());
    // Relayed figures make the router count as connected, but not as connected directly.
    EXPECT_FALSE(provider->isDirectRouterConnected());
    EXPECT_EQ(provider->cpuPct(), 41.5);
    EXPECT_EQ(provider->uptime(), std::chrono::seconds(7200));
    EXPECT_EQ(provider->liveUsers(), 17);

    fake.advanceMs(5'000);
    provider->applyRelayedTelemetry(relayed());
    EXPECT_EQ(changes.count(), 1);  // the same figures: renewed, not notified
    // Counted from the renewal, not from the first map 11 s ago. Exactly 6,000 ms is still fresh,
    // and 100 ms more is not.
    fake.advanceMs(6'000);
    EXPECT_TRUE(provider->isRelayFresh());
    fake.advanceMs(100);
    // Freshness is worked out from the clock on each question, so it ends at once, before any
    // timer has run.
    EXPECT_FALSE(provider->isRelayFresh());
    EXPECT_FALSE(provider->isRouterConnected());
    // The figures stay; the 5 s timer drops the stale relay.
    EXPECT_EQ(provider->cpuPct(), 41.5);
    settle();
    // The second signal tells listeners that the relay was dropped, as no new map arrives to do
    // so.
    EXPECT_TRUE(QTest::qWaitFor([&] { return changes.count() == 2; }, 2'000));

    // A changed figure notifies; a map without "connected" true clears it.
    provider->applyRelayedTelemetry(relayed(50));
    provider->applyRelayedTelemetry(relayed(51));
    // Both maps differ from what was held before, so each adds a signal: 2 + 2.
    EXPECT_EQ(changes.count(), 4);
    provider->applyRelayedTelemetry(Json{{"connected", false}, {"cpuPct", 1}});
    EXPECT_FALSE(provider->isRouterConnected());
    EXPECT_EQ(changes.count(), 5);
    // The relay is already cleared, so a missing map changes nothing and sends no signal.
    provider->applyRelayedTelemetry(std::nullopt);
    EXPECT_EQ(changes.count(), 5);
}

TEST_F(RouterConfigProviderTest, ARelayedFigureMustBeAFiniteNumberOfItsRange)
{
    struct Case {
        const char* key;
        Json value;
    };
    // Strings, booleans and arrays are refused and not converted. The counts must fit a 32-bit
    // int, which ends at 2,147,483,647, so 3e9 and -3e9 fall outside; 1e19 is beyond even a signed
    // 64-bit number, and NaN is not finite.
    const std::vector<Case> refused = {
        {"cpuPct", "41"},
        {"liveUsers", true},
        {"liveUsers", 3e9},
        {"dhcpTotal", Json(std::numeric_limits<std::uint64_t>::max())},
        {"failedConn", -3e9},
        {"uptimeSec", 1e19},
        {"bandwidthMbps", std::numeric_limits<double>::quiet_NaN()},
        {"ramPct", Json::array()},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value.dump());
        // All other figures are valid, so the one replaced value must cause the refusal.
        Json map = relayed();
        map[c.key] = c.value;
        EXPECT_THROW(provider->applyRelayedTelemetry(map), std::invalid_argument);
        EXPECT_FALSE(provider->isRouterConnected());
        // The map carried 17 live users, or a value refused in its place. Zero shows that a bad
        // map is rejected as a whole and leaves no part applied.
        EXPECT_EQ(provider->liveUsers(), 0);
    }
    // A real takes its whole part; a missing figure keeps its value.
    Json map = relayed();
    map["liveUsers"] = 12.9;
    map.erase("dhcpTotal");
    provider->applyRelayedTelemetry(map);
    EXPECT_EQ(provider->liveUsers(), 12);
    // Nothing was applied before, so the value that the missing key keeps is the initial 0.
    EXPECT_EQ(provider->dhcpTotal(), 0);
}

TEST_F(RouterConfigProviderTest, TheExportKeepsItsKeyOrderAndReportsOnlyTheOwnSession)
{
    provider->applyRelayedTelemetry(relayed());
    const Json exported = provider->exportLiveTelemetry();
    std::vector<std::string> keys;
    for (const auto& [key, value] : exported.items())
        keys.push_back(key);
    // The JSON type keeps insertion order, so the list pins the order in which the export writes
    // its keys.
    EXPECT_EQ(keys, (std::vector<std::string>{"connected", "cpuPct", "ramPct", "uptimeSec", "liveUsers", "activeModems",
                                              "totalModems", "bandwidthMbps", "dhcpActive", "dhcpTotal", "failedConn"}));
    // Comparing the text also pins the number forms: 63.0 stays a real and 7200 an integer. The
    // relay says connected, but the export says false, because this copy has no session of its
    // own.
    EXPECT_EQ(exported.dump(), R"({"connected":false,"cpuPct":41.5,"ramPct":63.0,"uptimeSec":7200,"liveUsers":17,)"
                               R"("activeModems":3,"totalModems":5,"bandwidthMbps":12.25,"dhcpActive":40,)"
                               R"("dhcpTotal":253,"failedConn":2})");
    // Fresh relayed figures: the own poll rests.
    connectFromVault();
    provider->applyRelayedTelemetry(relayed());
    EXPECT_TRUE(provider->exportLiveTelemetry()["connected"].get<bool>());
}

TEST_F(RouterConfigProviderTest, SessionListsReachTheWatchdogExceptInThePreviewCopy)
{
    ASSERT_EQ(getIt().getShared<QuotaWatchdogService>().get(), provider->quotaWatchdog());
    VoucherProvider vouchers(repository);
    ASSERT_TRUE(QTest::qWaitFor([&] { return vouchers.startupFinished(); }, 10'000));
    CardTemplate gold;
    gold.id = QStringLiteral("gold");
    gold.cardName = QStringLiteral("Gold");
    // One megabyte, under the name that the session below carries as its profile. That match gives
    // the session its limit.
    gold.dataLimit = 1;
    gold.dataUnit = QStringLiteral("MB");
    vouchers.addCardTemplate(gold);
    CardSpec card;
    card.username = QStringLiteral("5551");
    card.status = 1;
    addCards(*db, {card});
    model->add("user-manager/user", {{"name", "5551"}, {"password", "5551"}});
    const std::string activeId =
        model->add("ip/hotspot/active", {{"user", "5551"}, {"mac-address", "AA:BB:CC:00:00:01"}}).id;
    // The state loop reads no sessions: the lists below are the only ones.
    ReplyRule noSessions;
    // An empty list for each read of the active sessions. A list from the session's own loop would
    // otherwise reach the watchdog and spoil the count of evaluations.
    noSessions.method = "GET";
    noSessions.path = "/rest/ip/hotspot/active";
    noSessions.status = 200;
    noSessions.body = "[]";
    restPeer->addRule(noSessions);
    connectFromVault();

    ActiveSession over;
    // The id of the real row in the router model, so the kick removes that row.
    over.id = QString::fromStdString(activeId);
    over.username = QStringLiteral("5551");
    over.macAddress = QStringLiteral("AA:BB:CC:00:00:01");
    over.profile = QStringLiteral("Gold");
    // 2,097,152 bytes are 2 MB, twice the template's limit; the uptime plays no part.
    over.bytesIn = 2 * 1'048'576;
    over.uptime = std::chrono::seconds(60);

    // The preview copy hands nothing to the watchdog, nor does a copy showing fresh relayed
    // figures.
    DevicePreview::configure({QStringLiteral("--device=phone")});
    // Sends the session's signal by hand, as its state loop would on a new list.
    emit provider->apiService()->sessionsUpdated({over});
    DevicePreview::resetForTests();
    provider->applyRelayedTelemetry(relayed());
    emit provider->apiService()->sessionsUpdated({over});
    settle();
    EXPECT_EQ(provider->watchdogEvaluations(), 0);
    // Without this the relay would still be fresh and the next list would be held back too.
    provider->clearRelayedTelemetry();

    emit provider->apiService()->sessionsUpdated({over});
    // Taken from the list as the signal is delivered, without a wait; it replaces the 17 of the
    // relayed map.
    EXPECT_EQ(provider->liveUsers(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->find("user-manager/user", "5551"); }, 10'000));
    EXPECT_FALSE(model->find("ip/hotspot/active", activeId));
    ASSERT_EQ(provider->quotaWatchdog()->kickLog().size(), 1);
    EXPECT_EQ(provider->quotaWatchdog()->kickLog().first()->reason, WatchdogKick::kData);
    // The card is written after the router has let the user go, so its row needs a wait of its
    // own. Status 2 is the end by data, and the 1 says that the router user is gone.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return rowTexts(*db, QStringLiteral("SELECT status, purged_from_router FROM vouchers")) ==
                     QStringList{QStringLiteral("2|1")}; },
        10'000))
        << rowTexts(*db, QStringLiteral("SELECT status, purged_from_router FROM vouchers")).join(',').toStdString();
    // Three lists were sent and only the last one was evaluated.
    EXPECT_EQ(provider->watchdogEvaluations(), 1);
}

TEST_F(RouterConfigProviderTest, NothingRunsAfterDispose)
{
    connectFromVault();
    // All three must be running first, or their being stopped after dispose would prove nothing.
    ASSERT_TRUE(provider->isPolling() && provider->isRetentionScheduled() && provider->isMetricsRunning());
    provider->dispose();
    EXPECT_FALSE(provider->isPolling());
    EXPECT_FALSE(provider->isRetentionScheduled());
    EXPECT_FALSE(provider->isMetricsRunning());
    EXPECT_FALSE(provider->isDirectRouterConnected());
    // Dispose only tells the loops to stop; they end once the event loop has run them to their
    // finish.
    EXPECT_TRUE(QTest::qWaitFor([&] { return provider->apiService()->runningLoops() == 0; }, 5'000));
    // Comes after the loops have ended, so requests from the shutdown are not taken for later
    // activity.
    clearPeers();
    // Six hours, a whole retention interval and far beyond the one-minute poll, so any timer left
    // from either would have fired.
    advance(21'600'000);
    EXPECT_TRUE(peersSilent());
    // Also rules out a call scheduled later than those six hours.
    EXPECT_EQ(fake.pendingTimers(), 0);
}

}  // namespace
}  // namespace kiv::test
