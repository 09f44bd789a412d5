// The fleet model: names and sessions to access points, umbrella folding, display names, row
// status, search and order.

#include "fleet_fixture.h"

#include <functional>
#include <thread>

using namespace kiv;
using namespace kiv::test;

namespace {

// Keeps the row order, so one comparison with a literal list checks both which rows exist and how
// they are sorted.
QStringList keysOf(const std::vector<ModemFleetStat>& rows)
{
    QStringList keys;
    for (const ModemFleetStat& r : rows)
        keys << r.apKey;
    return keys;
}

}  // namespace

TEST_F(FleetTest, CanonicalKeysFollowServersInterfacesAndMacs)
{
    fleet().updateKnownHotspotServers({routerRow({{"name", "guest-net"}, {"interface", "ether5"}})});
    fleet().updateInterfaceDetails({routerRow({{"name", "ether2"}, {"type", "ether"}}),
                                    routerRow({{"name", "ether5"}, {"type", "ether"}})});
    // ether3 is left out of the interface list, so the answer for its MAC can come from this row
    // alone. The row has colons and the lookup has dashes, so both must reach one form before they
    // are compared.
    fleet().updateArpTable(
        {routerRow({{"interface", "ether3"}, {"address", "10.0.3.7"}, {"mac-address", "11:22:33:44:55:66"}})});

    // A six-pair MAC that no source knows becomes upper case with colons, so two spellings of one
    // device share a key. Five pairs are not a MAC and stay as written. Blank input gives an empty
    // key.
    const std::pair<const char*, const char*> cases[] = {
        {"guest-net", "ether5"},           // bound server
        {" GUEST-NET ", "ether5"},         // trimmed, any case
        {"hs-ether5", "ether5"},           // hs- before a known interface
        {"hs-ether9", "hs-ether9"},        // unknown interface: unchanged
        {"hs-", "hs-"},                    // nothing after hs-
        {"ETHER2", "ether2"},              // the interface list's spelling
        {"Ether7", "Ether7"},              // unknown interface: as written
        {"aa-bb-cc-dd-ee-ff", "AA:BB:CC:DD:EE:FF"},
        {"11-22-33-44-55-66", "ether3"},   // the MAC index knows this AP
        {"aa:bb:cc:dd:ee", "aa:bb:cc:dd:ee"},
        {"   ", ""},
    };
    for (const auto& [name, key] : cases)
        EXPECT_EQ(fleet().canonicalApKey(QString::fromUtf8(name)), QString::fromUtf8(key)) << name;
}

// The order is the map by MAC, the wireless registration, the map by user name, the nas-port-id,
// the server, the profile and last the fixed key hotspot. Sources go from the strongest down, so
// each new answer shows a source that had been outranked until then.
TEST_F(FleetTest, SessionToAccessPointTakesTheFirstSourceThatAnswers)
{
    // Each step removes the source that answered the step before.
    const SessionSpec full{.user = "alice", .mac = "c0:ff:ee:00:00:01", .nasPortId = "ether4", .server = "hs-lobby",
                           .profile = "T1-daily"};
    const RouterRows registration = {routerRow({{"mac-address", "C0:FF:EE:00:00:01"}, {"interface", "wlan1"}})};
    // The value has dashes but the expected key has colons, so an access point found through a map
    // is still brought to its canonical form.
    const QHash<QString, QString> umMacs{{QStringLiteral("C0:FF:EE:00:00:01"), QStringLiteral("AA-00-00-00-00-09")}};
    const QHash<QString, QString> umUsers{{QStringLiteral("alice"), QStringLiteral("ether6")}};

    fleet().updateRealWirelessClients(registration);
    fleet().updateUserToApMapping(umMacs, umUsers);
    EXPECT_EQ(fleet().resolveApKeyForSession(session(full)), QStringLiteral("AA:00:00:00:00:09"));
    // An update replaces both maps: the empty first argument forgets the MAC entry, and umUsers
    // has to be passed again to stay in force.
    fleet().updateUserToApMapping({}, umUsers);
    EXPECT_EQ(fleet().resolveApKeyForSession(session(full)), QStringLiteral("wlan1"));
    fleet().updateRealWirelessClients({});
    EXPECT_EQ(fleet().resolveApKeyForSession(session(full)), QStringLiteral("ether6"));
    fleet().updateUserToApMapping({}, {});
    EXPECT_EQ(fleet().resolveApKeyForSession(session(full)), QStringLiteral("ether4"));

    SessionSpec spec = full;
    // A nas-port-id of one space counts as missing. hs-lobby then keeps its prefix, because no
    // interface called lobby is known here.
    spec.nasPortId = " ";
    EXPECT_EQ(fleet().resolveApKeyForSession(session(spec)), QStringLiteral("hs-lobby"));
    spec.server = nullptr;
    EXPECT_EQ(fleet().resolveApKeyForSession(session(spec)), QStringLiteral("T1-daily"));
    spec.profile = nullptr;
    EXPECT_EQ(fleet().resolveApKeyForSession(session(spec)), QStringLiteral("hotspot"));
    spec.mac = nullptr;
    spec.user = "";
    EXPECT_EQ(fleet().resolveApKeyForSession(session(spec)), QStringLiteral("hotspot"));
}

// Umbrella keys are generic server names and bridges that can cover several access points. A
// redirect needs a single real access point as its target; beside two, nothing tells which one a
// session belongs to, so the umbrella key is hidden without a redirect.
TEST_F(FleetTest, UmbrellaFoldingTable)
{
    // lan-br does not begin with bridge, so it is folded by its type in this list. bridge_2 in the
    // last case is not listed and is recognised by its name.
    fleet().updateInterfaceDetails({routerRow({{"name", "bridge1"}, {"type", "bridge"}}),
                                    routerRow({{"name", "lan-br"}, {"type", "bridge"}}),
                                    routerRow({{"name", "ether2"}, {"type", "ether"}}),
                                    routerRow({{"name", "ether3"}, {"type", "ether"}})});
    // sessionKeys holds the keys that have sessions, redirect maps a folded key to the one that
    // takes its place, and hidden lists the keys that give way.
    struct Case {
        const char* what;
        QStringList candidates;
        std::vector<QString> sessionKeys;
        QHash<QString, QString> redirect;
        QSet<QString> hidden;
    };
    const auto s = [](const char* t) { return QString::fromUtf8(t); };
    // Beside ether2 alone, the sessions decide: if ether2 has them, bridge1 is redirected to it;
    // if bridge1 has them, it stays and the idle lan-br is hidden. Bridges with no access point
    // beside them are left alone. A redirect target keeps the candidate's spelling, Ether2, not
    // the listed ether2.
    const Case cases[] = {
        {"one key", {s("hotspot")}, {s("hotspot")}, {}, {}},
        {"generic beside one AP", {s("hotspot"), s("Ether2")}, {s("hotspot")},
         {{s("hotspot"), s("Ether2")}}, {s("hotspot")}},
        {"generic beside two APs", {s("hotspot1"), s("ether2"), s("ether3")}, {},
         {}, {s("hotspot1")}},
        {"bridge beside one AP with sessions", {s("bridge1"), s("ether2")}, {s("ether2")},
         {{s("bridge1"), s("ether2")}}, {s("bridge1")}},
        {"bridges beside one AP without sessions", {s("bridge1"), s("lan-br"), s("ether2")}, {s("bridge1")},
         {}, {s("lan-br")}},
        {"two bridges, two APs", {s("bridge1"), s("lan-br"), s("ether2"), s("ether3")}, {s("bridge1")},
         {}, {s("bridge1"), s("lan-br")}},
        {"bridges alone", {s("bridge1"), s("lan-br")}, {}, {}, {}},
        {"unknown bridge- name", {s("bridge_2"), s("ether2")}, {s("ether2")},
         {{s("bridge_2"), s("ether2")}}, {s("bridge_2")}},
    };
    for (const Case& c : cases) {
        const UmbrellaDeduplication d = fleet().computeUmbrellaDeduplication(c.candidates, c.sessionKeys);
        EXPECT_EQ(d.redirect, c.redirect) << c.what;
        EXPECT_EQ(d.hidden, c.hidden) << c.what;
    }
}

TEST_F(FleetTest, LoneHotspotServerFoldsIntoTheOnlyAccessPoint)
{
    // This server row names no interface, so hotspot has no port to resolve to and reaches ether2
    // by folding.
    fleet().updateKnownHotspotServers({routerRow({{"name", "hotspot"}})});
    fleet().updateRealSessions({session({.id = "*1", .server = "hotspot", .bytesIn = 100}),
                                session({.id = "*2", .server = "hotspot", .bytesIn = 200}),
                                session({.id = "*3", .nasPortId = "ether2", .bytesIn = 300})});
    const std::vector<ModemFleetStat> rows = fleet().getStats();
    ASSERT_EQ(keysOf(rows), QStringList{QStringLiteral("ether2")});
    EXPECT_EQ(rows[0].users, 3);
    EXPECT_EQ(rows[0].zone, QStringLiteral("Hotspot Server"));
    // The session lookup must follow the same redirect as the rows; otherwise the row would count
    // 3 users and list one session.
    EXPECT_EQ(fleet().getSessionsForStat(rows[0]).size(), 3u);
    EXPECT_EQ(fleet().effectiveSessionStatKey(session({.server = "hotspot"})), QStringLiteral("ether2"));
}

TEST_F(FleetTest, BridgesBesideTwoAccessPointsShowOnlyWithSessions)
{
    fleet().updateInterfaceDetails({routerRow({{"name", "bridge1"}, {"type", "bridge"}}),
                                    routerRow({{"name", "bridge2"}, {"type", "bridge"}}),
                                    routerRow({{"name", "ether3"}, {"type", "ether"}}),
                                    routerRow({{"name", "ether4"}, {"type", "ether"}})});
    fleet().updateKnownHotspotServers({routerRow({{"name", "hs-guest"}, {"interface", "bridge2"}})});
    fleet().updateRealSessions({session({.id = "*1", .nasPortId = "ether3", .bytesIn = 30}),
                                session({.id = "*2", .nasPortId = "ether4", .bytesIn = 20}),
                                session({.id = "*3", .nasPortId = "bridge1", .bytesIn = 10})});
    // With two access points bridge1 cannot fold, so it keeps a row for session *3. The folding
    // table puts bridge1 in hidden even with a session, so being hidden there does not by itself
    // remove a row. Traffic of 30, 20 and 10 gives the order.
    EXPECT_EQ(keysOf(fleet().getStats()),
              (QStringList{QStringLiteral("ether3"), QStringLiteral("ether4"), QStringLiteral("bridge1")}));
}

TEST_F(FleetTest, HumanizeTable)
{
    // Letters that run straight into a digit are put in upper case and followed by a space, and a
    // dash between words becomes a space. In ether1abc2 both ether and abc meet a digit, giving
    // ETHER 1ABC 2, with nothing inserted between 1 and abc. In ab 7 the space already parts them,
    // so ab stays as it is.
    const std::pair<const char*, const char*> cases[] = {
        {"lan", "LAN"}, {" LAN ", "LAN"}, {"wlan1", "WLAN 1"}, {"wlan2-guest", "WLAN 2 guest"},
        {"hs-lobby", "hs lobby"}, {"ether1abc2", "ETHER 1ABC 2"}, {"-", "-"}, {"", ""}, {"Lobby", "Lobby"},
        {"a1b", "A 1b"}, {"12ab", "12ab"}, {"ab 7", "ab 7"}, {"été1", "été1"},  // ASCII letters only
        {"T1-daily", "T 1 daily"},
    };
    for (const auto& [name, shown] : cases)
        EXPECT_EQ(ModemFleetService::humanize(QString::fromUtf8(name)), QString::fromUtf8(shown)) << name;
}

TEST_F(FleetTest, StatusCodeTurnsOfflineAtFortyEightHours)
{
    ModemFleetStat row;
    // This is 172740 seconds, one minute short of the 172800 at which the code changes. The fake
    // clock lets the test hit that edge exactly.
    row.lastSeen = fakeClock().now().addSecs(-(47 * 3600 + 59 * 60));
    EXPECT_EQ(row.statusCode(), 1);
    row.lastSeen = fakeClock().now().addSecs(-48 * 3600);
    EXPECT_EQ(row.statusCode(), 2);
    // lastSeen is still 48 hours old, so a connected user outweighs the age of the row.
    row.users = 1;
    EXPECT_EQ(row.statusCode(), 0);
}

TEST_F(FleetTest, RowsSortByTrafficAndSearchMatchesMacNameOrZone)
{
    fleet().updateAlias(QStringLiteral("Ether3"), QStringLiteral("Cafe"), QStringLiteral("Lobby"), QString());
    // Some rows have incoming bytes and others outgoing, so the sort has to count both directions:
    // 30, 20, 10, 10. The tie between ether2 and ether5 needs a stable sort.
    fleet().updateRealSessions({session({.id = "*1", .nasPortId = "ether2", .bytesIn = 10}),
                                session({.id = "*2", .nasPortId = "ether3", .bytesIn = 30}),
                                session({.id = "*3", .nasPortId = "ether4", .bytesOut = 20}),
                                session({.id = "*4", .nasPortId = "ether5", .bytesOut = 10})});
    // Equal traffic keeps the order the rows were built in (first session first).
    EXPECT_EQ(keysOf(fleet().getStats()), (QStringList{QStringLiteral("ether3"), QStringLiteral("ether4"),
                                                       QStringLiteral("ether2"), QStringLiteral("ether5")}));
    // The alias stored as Ether3 names the ether3 row.
    const std::vector<ModemFleetStat> lobby = fleet().getStats(QStringLiteral("lobby"));
    ASSERT_EQ(keysOf(lobby), QStringList{QStringLiteral("ether3")});
    EXPECT_EQ(lobby[0].displayName, QStringLiteral("Cafe"));
    // ether4 has no alias, so the search finds its humanised name ETHER 4; the key itself has no
    // space and would not match.
    EXPECT_EQ(keysOf(fleet().getStats(QStringLiteral("ETHER 4"))), QStringList{QStringLiteral("ether4")});
    EXPECT_TRUE(fleet().getStats(QStringLiteral("nothing")).empty());
    EXPECT_EQ(fleet().resolveApNameForSession(session({.nasPortId = "ether3"})), QStringLiteral("Cafe"));
}

// The network operations tab names thousands of sessions on a worker: the namer taken on the UI
// thread names as the fleet does at that moment, and later changes of the fleet do not reach it.
TEST_F(FleetTest, ANamerNamesOnAWorkerAsTheFleetDidWhenTaken)
{
    fleet().updateAlias(QStringLiteral("Ether3"), QStringLiteral("Cafe"), QString(), QString());
    fleet().updateRealSessions({session({.id = "*1", .server = "hotspot1"}),
                                session({.id = "*2", .nasPortId = "ether3"}), session({.id = "*3"})});
    // *4 and *5 are not among the sessions the fleet was given, so the namer must work from a
    // session's own fields. *4 carries the MAC that the registration row lists later.
    const std::vector<ActiveSession> sessions = {
        session({.id = "*1", .server = "hotspot1"}), session({.id = "*2", .nasPortId = "ether3"}),
        session({.id = "*3"}), session({.id = "*4", .mac = "c0:00:00:00:00:04", .nasPortId = "ether3"}),
        session({.id = "*5", .profile = "T1-daily"})};
    // join comes before the return, so the worker has finished with names and sessions when this
    // thread goes on.
    const auto onAWorker = [&sessions](std::function<QString(const ActiveSession&)> namer) {
        QStringList names;
        std::thread([&] {
            for (const ActiveSession& s : sessions)
                names << namer(s);
        }).join();
        return names;
    };
    const auto byTheFleet = [&] {
        QStringList names;
        for (const ActiveSession& s : sessions)
            names << fleet().resolveApNameForSession(s);
        return names;
    };

    // No wireless data: the generic servers fold into the one access point with sessions.
    const auto before = fleet().apNamer();
    // hotspot1 and the fallback key hotspot of *3 both fold into ether3 and take its alias.
    // T1-daily is not a generic name, so it is humanised and not folded.
    const QStringList folded{QStringLiteral("Cafe"), QStringLiteral("Cafe"), QStringLiteral("Cafe"),
                             QStringLiteral("Cafe"), QStringLiteral("T 1 daily")};
    EXPECT_EQ(byTheFleet(), folded);
    EXPECT_EQ(onAWorker(before), folded);

    fleet().updateAlias(QStringLiteral("Ether3"), QStringLiteral("Kiosk"), QString(), QString());
    fleet().updateRealWirelessClients({routerRow({{"mac-address", "C0:00:00:00:00:04"}, {"interface", "wlan1"}})});
    // The generic keys now keep their own names; hotspot has no digit and stays in lower case. *4
    // moves to wlan1, because the registration outranks its nas-port-id.
    const QStringList wireless{QStringLiteral("HOTSPOT 1"), QStringLiteral("Kiosk"), QStringLiteral("hotspot"),
                               QStringLiteral("WLAN 1"), QStringLiteral("T 1 daily")};
    EXPECT_EQ(byTheFleet(), wireless);
    EXPECT_EQ(onAWorker(fleet().apNamer()), wireless);
    EXPECT_EQ(onAWorker(before), folded);  // the copy it was taken with
}

TEST_F(FleetTest, SessionsOfARowMatchByKeyServerNasPortOrWirelessInterface)
{
    fleet().updateKnownHotspotServers({routerRow({{"name", "hs-lobby"}, {"interface", "ether2"}})});
    fleet().updateRealWirelessClients({routerRow({{"mac-address", "C0:00:00:00:00:03"}, {"interface", "wlan1"}})});
    fleet().updateRealSessions({session({.id = "*1", .server = "hs-lobby"}),
                                session({.id = "*2", .mac = "c0:00:00:00:00:03", .nasPortId = "ether2"}),
                                session({.id = "*3", .nasPortId = "ether9"})});
    ModemFleetStat row;
    row.apKey = QStringLiteral(" ETHER2 ");
    std::vector<ActiveSession> found = fleet().getSessionsForStat(row);
    ASSERT_EQ(found.size(), 2u);  // *2 by its nas-port-id, though its wireless interface is wlan1
    EXPECT_EQ(found[0].id, QStringLiteral("*1"));
    // *2 is found a second time, since a match on one of its sources is enough. Adding up these
    // lists over the rows can therefore count a session twice.
    row.apKey = QStringLiteral("wlan1");
    found = fleet().getSessionsForStat(row);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].id, QStringLiteral("*2"));
    // An empty key must match nothing, or sessions with an empty server or port could compare
    // equal to it.
    row.apKey.clear();
    EXPECT_TRUE(fleet().getSessionsForStat(row).empty());
}
