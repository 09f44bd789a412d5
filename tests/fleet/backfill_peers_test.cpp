// History backfill runs on the RouterOS 6 API peer and on the demo-mode mock router.

#include "backfill_fixture.h"

#include "core/demo/mock_router_gateway.h"
#include "core/network/mikrotik_v6_socket_client.h"
#include "core/network/tofu_certificate_store.h"
#include "core/security/secure_storage_service.h"
#include "support/routeros/api_peer.h"

using namespace kiv;
using namespace kiv::test;

// Runs the whole backfill against two gateways and checks what it stores, not just what it plans.
// The first test connects a real RouterOS 6 client to a local peer whose model holds three
// sessions, and follows them into hour volumes, daily users, snapshots and the watermark. The
// second uses the mock router, whose rows fill no hours but still move the stored times. In both,
// the fake clock is set before the run, because the logged skew and the last-run time depend on
// it.
TEST_F(BackfillTest, RouterOs6HistoryThroughTheApiPeer)
{
    RouterOsApiPeer peer;
    peer.model().setLogin(QStringLiteral("admin"), QStringLiteral("pw"));
    peer.model().setVersion("6.49.10 (long-term)");
    // The router's clock reads the same local time that the fake clock is given below, so the log
    // has to report a skew of 0s.
    peer.model().setSingleton("system/clock", RouterModel::Row{{"time", "12:00:00"}, {"date", "mar/10/2025"}});
    const auto add = [&](RouterModel::Row row) { peer.model().add("tool/user-manager/session", row); };
    // This session lasts 100 minutes and carries 1 + 4 = 5 GB. It spends 20, 60 and 20 minutes in
    // the hours 10, 11 and 12, so they get 1, 3 and 1 GB.
    add({{"user", "48211111"}, {"nas-port-id", "hs-lobby"}, {"from-time", "mar/09/2025 10:40:00"},
         {"till-time", "mar/09/2025 12:20:00"}, {"upload", "1073741824"}, {"download", "4294967296"},
         {"active", "false"}});
    // Still running, whatever its spelling: it counts for nothing.
    add({{"user", "55002222"}, {"nas-port-id", "hs-lobby"}, {"from-time", "mar/09/2025 10:00:00"},
         {"till-time", ""}, {"uptime", "2h"}, {"download", "9999999999"}, {"active", " Yes "}});
    // No stop: the uptime stands in.
    add({{"user", "66003333"}, {"called-station-id", "aa-bb-cc-dd-ee-ff"}, {"from-time", "mar/09/2025 20:00:00"},
         {"till-time", ""}, {"uptime", "1h"}, {"download", "1073741824"}, {"active", "false"}});

    auto client = std::make_shared<MikrotikV6SocketClient>(
        std::make_shared<TofuCertificateStore>(std::make_shared<SecureStorageService>()));
    ASSERT_TRUE(sync(client->connect(QStringLiteral("127.0.0.1"), peer.plainPort(), QStringLiteral("admin"),
                                     QStringLiteral("pw"), false))
                    .ok);
    setNow(localTime(2025, 3, 10, 12));
    // This links the hotspot name to its interface, so the lobby's volumes are filed under ether2.
    // The third session's address has no such entry and is filed under itself, in upper case with
    // colons.
    fleet().updateKnownHotspotServers({routerRow({{"name", "hs-lobby"}, {"interface", "ether2"}})});
    run(client);

    const QStringList log = logLines();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.first(), QStringLiteral("[run] START gateway=MikrotikV6SocketClient v=6"));
    EXPECT_TRUE(logHas(QStringLiteral("[clock] router=2025-03-10T12:00:00.000 pc=2025-03-10T12:00:00.000 skew=0s tz= "
                                      "gmt-offset=")))
        << log.join(QLatin1Char('\n')).toStdString();
    // All three rows count as fetched here, including the running one that adds no volume. The
    // sample shows the user name masked.
    EXPECT_TRUE(logHas(QStringLiteral("ms rows=3 fields=[user, nas-port-id, from-time, till-time, upload, download, "
                                      "active] sample={user: 48***, ")))
        << log.join(QLatin1Char('\n')).toStdString();
    const std::int64_t h10 = localSeconds(2025, 3, 9, 10);
    const std::int64_t h20 = localSeconds(2025, 3, 9, 20);
    EXPECT_EQ(hourVolumes(), (QStringList{QStringLiteral("ether2|Server: ether2|%1|1.0").arg(h10),
                                          QStringLiteral("ether2|Server: ether2|%1|3.0").arg(h10 + 3600),
                                          QStringLiteral("ether2|Server: ether2|%1|1.0").arg(h10 + 7200),
                                          QStringLiteral("AA:BB:CC:DD:EE:FF|Server: AA:BB:CC:DD:EE:FF|%1|1.0").arg(h20)}));
    // The user of the running session is missing, as a session that counts for nothing does not
    // make its user a daily one.
    EXPECT_EQ(dailyUsers(), (QStringList{"2025-03-09|48211111", "2025-03-09|66003333"}));
    EXPECT_EQ(backfillRows().size(), 8);
    // The watermark is the latest stop the router stated, 12:20. The third session's end at 21:00
    // was worked out from its uptime and does not move it.
    EXPECT_EQ(storedInt(BackfillService::lastStopKey), localSeconds(2025, 3, 9, 12, 20));
    EXPECT_TRUE(logHas(QStringLiteral("[run] END ok")));
}

TEST_F(BackfillTest, MockRouterRowsWithoutStartOnlyMoveTheWatermark)
{
    setNow(localTime(2025, 3, 10, 12));
    run(std::make_shared<MockRouterGateway>());
    EXPECT_EQ(logLines().first(), QStringLiteral("[run] START gateway=MockRouterGateway v=7"));
    EXPECT_TRUE(logHas(QStringLiteral("[clock] router=2025-03-10T12:00:00.000 pc=2025-03-10T12:00:00.000 skew=0s")));
    // Twelve sessions were read, yet none filled an hour. The run still ends normally and advances
    // the last-run time to noon.
    EXPECT_TRUE(logHas(QStringLiteral("[done] inserted hour-slots=0 sessions=12 -> epoch advanced to %1")
                           .arg(localSeconds(2025, 3, 10, 12))));
    EXPECT_TRUE(backfillRows().isEmpty());
    EXPECT_TRUE(hourVolumes().isEmpty());
    EXPECT_TRUE(dailyUsers().isEmpty());
    // The two stored times differ: the watermark holds the latest stop among the rows, 11:00,
    // while the last run holds the time of the run itself, 12:00.
    EXPECT_EQ(storedInt(BackfillService::lastStopKey), localSeconds(2025, 3, 10, 11));
    EXPECT_EQ(storedInt(BackfillService::lastRunKey), localSeconds(2025, 3, 10, 12));
}
