// The fleet's input: router rows of the state loop into indexes and rows.

#include "fleet_fixture.h"

#include "core/data/local/analytics_database.h"

#include <QTimeZone>

using namespace kiv;
using namespace kiv::test;

namespace {

// Feeds the fleet rows as the router words them, for ARP, wireless registrations, interfaces,
// hotspot servers and sessions, and checks the access-point rows that getStats() builds from them.
// The inputs arrive through separate update calls and are joined by interface name and by client
// MAC, so a test usually makes several calls before it reads. The fake clock moves only when a
// test moves it, which makes lastSeen and the registry's timestamps exact. Tables of cases cover
// the parsing, and the last test follows one network through its modes.
constexpr std::int64_t kGb = 1'073'741'824;

// The IP that the fleet shows for an interface (a session on it makes it a row).
QString ipOf(ModemFleetService& fleet, const char* iface)
{
    fleet.updateRealSessions({session({.nasPortId = iface})});
    for (const ModemFleetStat& row : fleet.getStats())
        if (row.apKey == QString::fromUtf8(iface))
            return row.ipAddress;
    // Empty means that no row has this key. An interface without a known address still has a row,
    // which shows the interface name instead.
    return {};
}

}  // namespace

TEST_F(FleetTest, ArpKeepsTheFirstAddressUnlessItIsTheGateway)
{
    struct Case {
        std::vector<std::pair<const char*, const char*>> rows;  // address, MAC
        const char* ip;
        const char* mac;
    };
    const Case cases[] = {
        {{{"192.168.1.1", "00:00:00:00:00:01"}, {"192.168.1.20", "00:00:00:00:00:20"}}, "192.168.1.20", "00:00:00:00:00:20"},
        {{{"10.0.0.5", "00:00:00:00:00:05"}, {"10.0.0.1", "00:00:00:00:00:01"}}, "10.0.0.5", "00:00:00:00:00:05"},
        {{{"10.0.0.5", "aa:00:00:00:00:05"}, {"10.0.0.6", "00:00:00:00:00:06"}}, "10.0.0.5", "AA:00:00:00:00:05"},
        {{{"10.0.0.1", "00:00:00:00:00:01"}, {"10.0.0.2", ""}, {"10.0.0.3", "00:00:00:00:00:03"}}, "10.0.0.2", "ether2"},
        {{{"10.0.0.5", "00:00:00:00:00:05"}, {"0.0.0.0", "00:00:00:00:00:09"}}, "10.0.0.5", "00:00:00:00:00:05"},
        {{{"0.0.0.0", "00:00:00:00:00:09"}, {"", "00:00:00:00:00:08"}}, "ether2", "ether2"},
    };
    for (const Case& c : cases) {
        // An address kept from the case before would count as the first one and decide this case.
        ModemFleetService::resetForTests();
        RouterRows rows;
        for (const auto& [address, mac] : c.rows)
            rows.push_back(routerRow({{"interface", "ether2"}, {"address", address}, {"mac-address", mac}}));
        fleet().updateArpTable(rows);
        EXPECT_EQ(ipOf(fleet(), "ether2"), QString::fromUtf8(c.ip)) << c.ip;
        // The session added by ipOf() is the only source of rows, so the first row is the one for
        // ether2.
        EXPECT_EQ(fleet().getStats().at(0).macAddress, QString::fromUtf8(c.mac)) << c.ip;
    }
}

TEST_F(FleetTest, ArpMacReachesTheRegistryOnlyWhenItChanges)
{
    const std::int64_t stored = fakeClock().nowSeconds();
    sync(AnalyticsDatabase(db()).upsertApMacs({{QStringLiteral("ether3"), QStringLiteral("AA:00:00:00:00:03")}}));
    // The time moves on so that a needless rewrite of ether3 would show up as a later updated_at.
    fakeClock().advanceMs(5'000);
    fleet().init(db());
    ASSERT_TRUE(waitForJobs());
    const auto arp = [this](const char* iface, const char* mac) {
        fleet().updateArpTable({routerRow({{"interface", iface}, {"address", "10.0.0.7"}, {"mac-address", mac}})});
    };
    const QString registry = QStringLiteral("SELECT interface_name, mac_address, updated_at FROM ap_mac_registry "
                                            "ORDER BY interface_name");
    arp("ether3", "aa:00:00:00:00:03");  // the stored MAC: nothing to write
    // Read straight after the call, without waiting: no write was even queued. The MAC differs
    // from the stored one only in case.
    EXPECT_EQ(fleet().pendingJobs(), 0);
    const std::int64_t first = fakeClock().nowSeconds();
    arp("ether2", "AA:00:00:00:00:02");
    EXPECT_EQ(rowsOf(registry), (QStringList{QStringLiteral("ether2|AA:00:00:00:00:02|%1").arg(first),
                                             QStringLiteral("ether3|AA:00:00:00:00:03|%1").arg(stored)}));
    fakeClock().advanceMs(60'000);
    arp("ether2", "AA:00:00:00:00:02");
    // A repeated MAC does not refresh updated_at, although a minute has passed.
    EXPECT_EQ(fleet().pendingJobs(), 0);
    arp("ether2", "AA:00:00:00:00:22");
    // The new MAC replaces the row of ether2 with a time 60 seconds after the first; ether3 still
    // has its original time.
    EXPECT_EQ(rowsOf(registry), (QStringList{QStringLiteral("ether2|AA:00:00:00:00:22|%1").arg(first + 60),
                                             QStringLiteral("ether3|AA:00:00:00:00:03|%1").arg(stored)}));
    // The registry's MAC names the AP: its canonical key is the interface.
    EXPECT_EQ(fleet().canonicalApKey(QStringLiteral("aa-00-00-00-00-03")), QStringLiteral("ether3"));
}

TEST_F(FleetTest, RegistrationRowsTable)
{
    struct Case {
        RouterRow row;
        const char* iface;  // nullptr: the row is skipped
        std::int64_t snr;
        std::int64_t ccq;
    };
    // Without a usable signal-to-noise the value is the signal counted from -95 and held within 0
    // to 60: -67 gives 28, -30 would give 65 and is cut to 60, and -96 would give -1 and becomes
    // 0. A signal of 0 means no reading. Units after the number are ignored, so "38dB" is 38 and
    // "-70dBm@6Mbps" gives 25, and text without a number gives 0. A row without an interface goes
    // to "unknown"; one with a missing or blank MAC is skipped.
    const Case cases[] = {
        {routerRow({{"mac-address", "c1"}, {"interface", "w1"}, {"signal", "-67"}}), "w1", 28, 0},
        {routerRow({{"mac-address", "c2"}, {"interface", "w2"}, {"signal", "-30"}}), "w2", 60, 0},
        {routerRow({{"mac-address", "c3"}, {"interface", "w3"}, {"signal", "-96"}}), "w3", 0, 0},
        {routerRow({{"mac-address", "c4"}, {"interface", "w4"}, {"signal", "0"}}), "w4", 0, 0},
        {routerRow({{"mac-address", "c5"}, {"interface", "w5"}, {"signal-to-noise", "38dB"}, {"tx-ccq", "91%"}}),
         "w5", 38, 91},
        {routerRow({{"mac-address", "c6"}, {"interface", "w6"}, {"signal-to-noise", "0"},
                    {"signal-strength", "-70dBm@6Mbps"}, {"tx-ccq", "n/a"}}),
         "w6", 25, 0},
        {routerRow({{"mac-address", "c7"}, {"interface", "w7"}, {"signal-to-noise", "x"}, {"bytes", "1,2,3"}}), "w7",
         0, 0},
        {routerRow({{"mac-address", "c8"}}), "unknown", 0, 0},
        {routerRow({{"interface", "w9"}, {"signal-to-noise", "50"}}), nullptr, 0, 0},
        {routerRow({{"mac-address", " "}, {"interface", "w10"}}), nullptr, 0, 0},
    };
    RouterRows rows;
    for (const Case& c : cases)
        rows.push_back(c.row);
    fleet().updateRealWirelessClients(rows);
    const std::vector<ModemFleetStat> stats = fleet().getStats();
    QHash<QString, ModemFleetStat> byKey;
    for (const ModemFleetStat& s : stats)
        byKey.insert(s.apKey, s);
    // Ten rows less the two skipped ones. The count also catches a row wrongly made for w9 or w10,
    // which the loop below passes over.
    EXPECT_EQ(stats.size(), 8u);
    for (const Case& c : cases) {
        if (!c.iface)
            continue;
        ASSERT_TRUE(byKey.contains(QString::fromUtf8(c.iface))) << c.iface;
        EXPECT_EQ(byKey[QString::fromUtf8(c.iface)].avgSnr, c.snr) << c.iface;
        EXPECT_EQ(byKey[QString::fromUtf8(c.iface)].avgCcq, c.ccq) << c.iface;
    }
    // Client MACs are stored in upper case, whatever the router sent.
    EXPECT_EQ(fleet().macToInterface().value(QStringLiteral("C8")), QStringLiteral("unknown"));
}

TEST_F(FleetTest, RouterTimestampsTable)
{
    const auto local = [](int y, int mo, int d, int h, int mi, int s) {
        return std::optional<QDateTime>(QDateTime(QDate(y, mo, d), QTime(h, mi, s)));
    };
    // Times without a zone are local and a trailing Z means UTC. Month names match in any case and
    // allow a one-digit day, while the numeric form needs two digits, so "2024-1-5" is refused. A
    // date alone means midnight. An impossible day such as 30 February gives nothing rather than
    // rolling over into March, and a duration like "1w2d3h" is no timestamp.
    const std::pair<const char*, std::optional<QDateTime>> cases[] = {
        {"2024-01-05 10:20:30", local(2024, 1, 5, 10, 20, 30)},
        {" 2024/01/05 10:20:30 ", local(2024, 1, 5, 10, 20, 30)},
        {"2024-01-05T10:20:30Z", QDateTime(QDate(2024, 1, 5), QTime(10, 20, 30), QTimeZone::utc())},
        {"jan/05/2024 10:20:30", local(2024, 1, 5, 10, 20, 30)},
        {"JAN/5/2024 10:20:30", local(2024, 1, 5, 10, 20, 30)},
        {"dec/9/2023", local(2023, 12, 9, 0, 0, 0)},
        {"feb/30/2024 10:00:00", std::nullopt},
        {"2024-1-5 10:20:30", std::nullopt},
        {"foo/05/2024 10:20:30", std::nullopt},
        {"1w2d3h", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [textIn, expected] : cases)
        EXPECT_EQ(ModemFleetService::parseMikroTikTimestamp(QString::fromUtf8(textIn)), expected) << textIn;
}

// The rows of one network in the three modes: sessions only, wireless data with an interface
// that dropped out, and sessions again once the registration table is empty.
TEST_F(FleetTest, StatsRowsFieldByFieldThroughTheModes)
{
    // Ties the server name to ether2; alice's session names only the server and reaches that row
    // through this entry.
    fleet().updateKnownHotspotServers({routerRow({{"name", "hs-lobby"}, {"interface", "ether2"}})});
    // ether2 has a link time, wlan1 has none and the one of bridge1 cannot be read. The MAC given
    // here for ether2 is not the one shown, because the ARP entry's MAC goes first.
    fleet().updateInterfaceDetails(
        {routerRow({{"name", "ether2"}, {"type", "ether"}, {"mac-address", "00:0c:42:00:00:02"},
                    {"last-link-up-time", "jan/02/2025 08:00:00"}}),
         routerRow({{"name", "wlan1"}, {"type", "wlan"}}),
         routerRow({{"name", "wlan2"}, {"type", "wlan"}, {"last-link-up-time", "2025-01-03 09:30:00"}}),
         routerRow({{"name", "bridge1"}, {"type", "bridge"}, {"last-link-up-time", "soon"}})});
    fleet().updateArpTable(
        {routerRow({{"interface", "ether2"}, {"address", "192.168.10.1"}, {"mac-address", "AA:AA:AA:AA:AA:01"}}),
         routerRow({{"interface", "ether2"}, {"address", "192.168.10.20"}, {"mac-address", "aa:aa:aa:aa:aa:20"}})});
    fleet().updateAlias(QStringLiteral("ether2"), QStringLiteral("Lobby AP"), QStringLiteral("Lobby"),
                        QStringLiteral("Ground floor"));
    const QDateTime t0 = fakeClock().now();
    // alice and bob both land on ether2, so its row has two users, 1 GB out and 2 + 1 = 3 GB in.
    // carol is alone on wlan1.
    const std::vector<ActiveSession> sessions = {
        session({.id = "*1", .user = "alice", .mac = "C1:00:00:00:00:01", .server = "hs-lobby", .bytesIn = 2 * kGb,
                 .bytesOut = kGb, .loginTime = t0.addSecs(-7200)}),
        session({.id = "*2", .user = "bob", .mac = "C1:00:00:00:00:02", .nasPortId = "ether2", .bytesIn = kGb,
                 .loginTime = t0.addSecs(-1800)}),
        session({.id = "*3", .user = "carol", .mac = "C1:00:00:00:00:03", .nasPortId = "wlan1", .bytesIn = kGb / 2,
                 .bytesOut = kGb / 4, .loginTime = t0.addSecs(-10800)}),
    };
    fleet().updateRealSessions(sessions);

    // The first volume is the sum of bytesOut, the second that of bytesIn. The link start comes
    // from the interface's own link time, not from the logins.
    const auto lobbyRow = [&](const QDateTime& lastSeen) {
        return ModemFleetStat{QStringLiteral("AA:AA:AA:AA:AA:20"), QStringLiteral("192.168.10.20"),
                              QStringLiteral("ether2"), QStringLiteral("Lobby AP"), QStringLiteral("Lobby"),
                              QStringLiteral("Ground floor"), 1.0, 3.0, 2, lastSeen,
                              QDateTime(QDate(2025, 1, 2), QTime(8, 0)), 0, 0};
    };
    // With no ARP entry the MAC and IP show the interface name, and with no alias the name is
    // derived from it. As wlan1 has no link time either, the link start is carol's login three
    // hours before t0.
    const auto wlan1SessionRow = [&](const QDateTime& lastSeen) {
        return ModemFleetStat{QStringLiteral("wlan1"), QStringLiteral("wlan1"), QStringLiteral("wlan1"),
                              QStringLiteral("WLAN 1"), QStringLiteral("Hotspot Server"), QString(), 0.25, 0.5, 1,
                              lastSeen, t0.addSecs(-10800), 0, 0};
    };
    EXPECT_EQ(fleet().getStats(), (std::vector<ModemFleetStat>{lobbyRow(t0), wlan1SessionRow(t0)}));

    // Wireless data: the registered interfaces, then the servers.
    fakeClock().advanceMs(10'000);
    const QDateTime t1 = fakeClock().now();
    fleet().updateRealWirelessClients(
        {routerRow({{"mac-address", "c1:00:00:00:00:03"}, {"interface", "wlan1"}, {"signal-to-noise", "40"},
                    {"tx-ccq", "90"}}),
         routerRow({{"mac-address", "C4:00:00:00:00:04"}, {"interface", "wlan2"}, {"signal-to-noise", "30"},
                    {"tx-ccq", "70"}}),
         routerRow({{"mac-address", "C4:00:00:00:00:05"}, {"interface", "wlan2"}, {"signal", "-67"},
                    {"tx-ccq", "80%"}})});
    // In wireless mode the zone is the interface name and the link start is t1, when wlan1 was
    // first seen registered. The volumes and the user still come from carol's session.
    const ModemFleetStat wlan1Wireless{QStringLiteral("wlan1"), QStringLiteral("wlan1"), QStringLiteral("wlan1"),
                                       QStringLiteral("WLAN 1"), QStringLiteral("wlan1"), QString(), 0.25, 0.5, 1,
                                       t1, t1, 40, 90};
    // Two clients are registered but have no session, so users stays 0. The signal figures are
    // averages: (30 + 28) / 2 = 29, with 28 worked out from the signal of -67, and (70 + 80) / 2 =
    // 75.
    const ModemFleetStat wlan2Wireless{QStringLiteral("wlan2"), QStringLiteral("wlan2"), QStringLiteral("wlan2"),
                                       QStringLiteral("WLAN 2"), QStringLiteral("wlan2"), QString(), 0.0, 0.0, 0,
                                       t1, QDateTime(QDate(2025, 1, 3), QTime(9, 30)), 29, 75};
    EXPECT_EQ(fleet().getStats(), (std::vector<ModemFleetStat>{lobbyRow(t1), wlan1Wireless, wlan2Wireless}));

    // wlan2 drops out of the registration table: its row stays with its last figures.
    fakeClock().advanceMs(10'000);
    const QDateTime t2 = fakeClock().now();
    fleet().updateRealWirelessClients({routerRow(
        {{"mac-address", "C1:00:00:00:00:03"}, {"interface", "wlan1"}, {"signal-to-noise", "40"}, {"tx-ccq", "90"}})});
    ModemFleetStat wlan1Later = wlan1Wireless;
    // Only lastSeen moves on; the link start stays at t1, because wlan1 has been registered
    // without a break.
    wlan1Later.lastSeen = t2;
    EXPECT_EQ(fleet().getStats(), (std::vector<ModemFleetStat>{lobbyRow(t2), wlan1Later, wlan2Wireless}));
    // Exactly 48 hours after wlan2 was last seen. The status follows from the age of lastSeen, so
    // moving the clock is enough to change it.
    fakeClock().setMs(t1.toMSecsSinceEpoch() + 48 * 3'600'000LL);
    EXPECT_EQ(fleet().getStats().at(2).statusCode(), 2);

    // An empty registration table: rows from the sessions again.
    fleet().updateRealWirelessClients({});
    const QDateTime t3 = fakeClock().now();
    // wlan2 had no session and disappears, even though it was kept while other registrations
    // existed. wlan1 goes back to its session form, with carol's login as the link start.
    EXPECT_EQ(fleet().getStats(), (std::vector<ModemFleetStat>{lobbyRow(t3), wlan1SessionRow(t3)}));
}
