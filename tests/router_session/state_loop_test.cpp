// The state loop under a fake clock: sessions with speeds, intervals by CPU load, topology,
// User Manager mapping, capacity alerts and the loop detector.

#include "core/config/preferences.h"
#include "core/fleet/modem_fleet_service.h"
#include "core/services/loop_detector.h"
#include "router_session/loop_fixture.h"

#include <QSignalSpy>

namespace kiv::test {
namespace {

using Level = MikroTikApiService::AlertLevel;

// Runs the service's state loop against a scripted gateway and a fake clock, so hours of polling
// take no real time. The gateway's answers are lambdas that read the cpu and rows members, so a
// test changes what the next cycle sees by assigning to them and then calls advance(). Connecting
// runs the first cycle up to its session read; later cycles come only as the clock moves. Tests
// judge the result by the gateway's call times, the service's last session list, its signals and
// the alerts raised. Speeds depend on two consecutive good reads, so the order of assigning rows
// and advancing matters.
class StateLoopTest : public LoopFixture {
protected:
    void SetUp() override
    {
        // The base set-up has to come first, because the next lines already use gateway.
        LoopFixture::SetUp();
        gateway->resources = [this] { return RowResult::success(RouterRow{{"cpu-load", cpu}}); };
        gateway->sessions = [this] { return RowsResult::success(rows); };
    }
    const ActiveSession& session(std::size_t i) const { return service->lastSessions()->at(i); }

    int cpu = 10;
    RouterRows rows;
};

TEST_F(StateLoopTest, IntervalFollowsTheCpuLoad)
{
    // The pairs sit on both sides of each limit: above 65 the wait is 60 s, above 40 it is 30 s,
    // otherwise 15 s. Loads outside 0 to 100 land in the nearest band.
    const struct {
        int cpu;
        std::int64_t intervalMs;
    } cases[] = {{66, 60'000}, {65, 30'000}, {41, 30'000}, {40, 15'000}, {150, 60'000}, {-5, 15'000}};
    for (const auto& c : cases) {
        service->disconnect();
        // Without clearing the record, reads from the previous case would be counted and the size
        // check below would fail.
        gateway->calls.clear();
        cpu = c.cpu;
        connect();
        // The second read is due after the interval plus 750 ms, so one extra second reaches it,
        // with 250 ms to spare, and stays well short of a third.
        advance(c.intervalMs + 1000);
        // The first cycle reads the topology too: three 250 ms pauses before the wait.
        const std::vector<std::int64_t> times = gateway->times("sessions");
        ASSERT_EQ(times.size(), 2u) << c.cpu;
        EXPECT_EQ(times[1] - times[0], c.intervalMs + 750) << c.cpu;
    }
}

TEST_F(StateLoopTest, SessionsCarrySpeedsOverTheElapsedTime)
{
    // The spy is attached before connecting, since the first list is published during connect().
    QSignalSpy spy(service.get(), &MikroTikApiService::sessionsUpdated);
    rows = sessionRows(2, 10'000, 500);
    connect();
    ASSERT_EQ(spy.count(), 1);
    ASSERT_EQ(service->lastSessions()->size(), 2u);
    EXPECT_EQ(session(0).downloadSpeed, 0.0);  // first seen
    EXPECT_EQ(session(0).bytesIn, 10'000);     // what the client received
    EXPECT_EQ(session(0).bytesOut, 500);
    EXPECT_EQ(session(0).loginTime, fake.now().addSecs(-60));
    EXPECT_EQ(session(0).server, "hs1");
    EXPECT_FALSE(session(0).nasPortId);

    // Over 15.75 s, 15'750 more bytes are 15'750 × 8 / 15.75 = 8000 bits per second down, and 1575
    // bytes are 800 up.
    rows = sessionRows(2, 10'000 + 15'750, 500 + 1575);
    rows[1]["bytes-out"] = 1;  // a counter reset on the router
    rows.push_back(sessionRows(3)[2]);
    advance(15'750);
    ASSERT_EQ(spy.count(), 2);
    EXPECT_DOUBLE_EQ(session(0).downloadSpeed, 8000.0);
    EXPECT_DOUBLE_EQ(session(0).uploadSpeed, 800.0);
    // The counter went from 10'000 to 1. A drop gives zero, never a negative speed.
    EXPECT_EQ(session(1).downloadSpeed, 0.0);
    // This session joined in the second cycle and has no earlier counter to compare with.
    EXPECT_EQ(session(2).downloadSpeed, 0.0);

    // Two cycles 50 ms apart count as 0.1 s: let the cycle end, set the clock back to 50 ms
    // after its sample and wake the loop.
    const std::int64_t sampledAt = gateway->times("sessions").back();
    advance(250);
    rows = sessionRows(1, 10'000 + 15'750 + 1000);
    fake.setMs(sampledAt + 50);
    service->resumeMonitoring();
    rest();
    // 1000 bytes are 8000 bits, and over the 0.1 s floor that is 80'000. The true 0.05 s would
    // have doubled it.
    EXPECT_DOUBLE_EQ(session(0).downloadSpeed, 80'000.0);
}

TEST_F(StateLoopTest, AListLongEnoughForAWorkerGetsTheSameSpeedsInOrder)
{
    rows = sessionRows(300, 10'000, 500);
    connect();
    rows = sessionRows(300, 10'000 + 15'750, 500 + 1575);
    rows[7]["bytes-out"] = 1;
    advance(15'750);
    ASSERT_EQ(service->lastSessions()->size(), 300u);
    // First, middle and last entries show that the order survived; the ids count from 1, so index
    // 150 must be "*151".
    for (std::size_t i : {std::size_t(0), std::size_t(150), std::size_t(299)}) {
        EXPECT_EQ(session(i).id, "*" + QString::number(i + 1));
        EXPECT_DOUBLE_EQ(session(i).downloadSpeed, 8000.0) << i;
        EXPECT_DOUBLE_EQ(session(i).uploadSpeed, 800.0) << i;
    }
    // The reset counter at index 7 checks that the long list follows the same rule for falling
    // counters as a short one.
    EXPECT_EQ(session(7).downloadSpeed, 0.0);
}

TEST_F(StateLoopTest, AFailedSessionReadKeepsTheCountersForTheNextGoodCycle)
{
    rows = sessionRows(1, 0);
    connect();
    bool failing = true;
    // The lambda holds failing by reference, so flipping the flag below changes the next answer
    // without installing a new handler.
    gateway->sessions = [&] {
        return failing ? RowsResult::err(QStringLiteral("READ_TIMEOUT"), QStringLiteral("x")) : RowsResult::success(rows);
    };
    advance(15'750);  // the failed cycle, then 10 s
    // A failed read leaves the last good list in place, so front() is still valid here.
    EXPECT_EQ(service->lastSessions()->front().downloadSpeed, 0.0);
    failing = false;
    rows = sessionRows(1, 25'750);
    advance(10'000);
    const std::vector<std::int64_t> times = gateway->times("sessions");
    ASSERT_EQ(times.size(), 3u);
    EXPECT_EQ(times[2] - times[1], 10'000);
    // The bytes are divided by the 25.75 s since the last good read, giving 8000. Had the failed
    // cycle moved the sample time, the divisor would be 10 s and the speed 20'600.
    EXPECT_DOUBLE_EQ(service->lastSessions()->front().downloadSpeed, 8.0 * 25'750 / 25.75);
}

TEST_F(StateLoopTest, TopologyEveryTwoMinutesAndRetriedUntilItSucceeds)
{
    connect();
    advance(120'000);
    // Cycles at 0, 15.75, 31.5 … ; the second topology read comes with the first cycle at or after 120.75 s.
    EXPECT_EQ(gateway->count("servers"), 1);
    EXPECT_EQ(gateway->count("arp"), 1);
    // Interfaces and wireless are read in each cycle, unlike servers and ARP, which wait for the
    // two-minute topology turn.
    EXPECT_EQ(gateway->count("interfaces"), gateway->count("sessions"));
    EXPECT_EQ(gateway->count("wireless"), gateway->count("sessions"));
    advance(20'000);
    EXPECT_EQ(gateway->count("servers"), 2);

    // From here the server read still succeeds and only ARP fails, so a rising server count shows
    // that the whole topology read is tried again.
    gateway->arp = [] { return RowsResult::err(QStringLiteral("ERR"), QStringLiteral("ARP table failed")); };
    advance(120'000);
    const int servers = gateway->count("servers");
    advance(15'250);
    // Had the failed turn been marked as done, the next server read would be two minutes away and
    // the count would not move within 15.25 s.
    EXPECT_EQ(gateway->count("servers"), servers + 1);  // still due after a failed ARP read
}

TEST_F(StateLoopTest, UserManagerMappingTable)
{
    const RouterRows umRows{
        {{"user", "alice"}, {"called-station-id", "aa-bb-cc-dd-ee-01"}, {"calling-station-id", "11-22-33-44-55-66"}},
        {{"user", "bob"}, {"called-station-id", "lobby"}, {"nas-port-id", ""}, {"calling-station-id", "11:22:33:44:55:77"}},
        {{"user", "carol"}, {"called-station-id", "AA:BB:CC:DD:EE:02"}, {"calling-station-id", "not-a-mac"}},
        {{"user", " "}, {"called-station-id", "x"}, {"nas-port-id", " wlan2 "}, {"calling-station-id", "aa:bb:cc:dd:ee:99"}},
    };
    // An access point is the called station if that is a MAC, otherwise the trimmed port name.
    // Addresses are put in upper case but keep their own separators, so lookups must use the same
    // style.
    const MikroTikApiService::ApMapping m = MikroTikApiService::userManagerApMapping(umRows);
    EXPECT_EQ(m.macToAp.value("11-22-33-44-55-66"), "AA-BB-CC-DD-EE-01");
    EXPECT_FALSE(m.userToAp.contains("bob"));  // no access point: skipped
    // Carol's calling station is not a MAC, so the called one serves as the key as well and maps
    // to itself.
    EXPECT_EQ(m.macToAp.value("AA:BB:CC:DD:EE:02"), "AA:BB:CC:DD:EE:02");
    EXPECT_EQ(m.userToAp.value("carol"), "AA:BB:CC:DD:EE:02");
    EXPECT_EQ(m.macToAp.value("AA:BB:CC:DD:EE:99"), "wlan2");
    // Alice and carol only: bob has no access point and the last row has a blank name. That row
    // still adds its MAC, which makes three in the other table.
    EXPECT_EQ(m.userToAp.size(), 2);
    EXPECT_EQ(m.macToAp.size(), 3);
}

TEST_F(StateLoopTest, ASlowUserManagerReadHoldsTheCycleThreeSecondsAtMost)
{
    rows = sessionRows(3);
    // An hour is far beyond what this test advances, so the read stays pending until it is woken
    // by hand.
    auto never = WakeableDelay::start(std::chrono::hours(1));
    gateway->userManagerSessions = [never]() -> QCoro::Task<RowsResult> {
        co_await never->wait();
        co_return RowsResult::success(RouterRows{});
    };
    connect();
    advance(750);
    EXPECT_TRUE(ModemFleetService::instance().liveSessions().empty());
    // One millisecond short of the limit the fleet model must still be empty; the next step
    // completes 3000 ms and the sessions go in without the mapping.
    advance(2999);
    EXPECT_TRUE(ModemFleetService::instance().liveSessions().empty());
    advance(1);
    EXPECT_EQ(ModemFleetService::instance().liveSessions().size(), 3u);
    // Wakes the pending read so that its coroutine can run to its end before the test does.
    never->wake();
    rest();
}

TEST_F(StateLoopTest, CapacityAlerts)
{
    // Without a setting the maximum is 200, so 150 is 75.0 % and just reaches the warning, while
    // 149 is 74.5 % and stays silent. A maximum of 0 gives no percentage and so no alert.
    const struct {
        int sessions;
        std::optional<std::int64_t> max;
        const char* category;
        const char* message;
        const char* title;
    } cases[] = {
        {150, std::nullopt, "session_warning", "150 sessions active (75.0% capacity).", "Network Bandwidth Pressure"},
        {180, 200, "session_critical", "180 sessions active (90.0% capacity).", "Network Bandwidth Overload"},
        {37, 40, "session_critical", "37 sessions active (92.5% capacity).", "Network Bandwidth Overload"},
        {149, 200, nullptr, nullptr, nullptr},
        {150, 0, nullptr, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        service->disconnect();
        alerts.clear();
        if (c.max)
            Preferences::instance().setInt(MikroTikApiService::kMaxSessionsKey, *c.max);
        else
            Preferences::instance().remove(MikroTikApiService::kMaxSessionsKey);
        rows = sessionRows(c.sessions);
        connect();
        advance(750);  // the end of the first cycle
        EXPECT_EQ(service->maxSessions(), c.max.value_or(200));
        // Both categories are gathered, so the size check also proves that a critical level does
        // not raise a warning beside it.
        std::vector<RaisedAlert> capacity = alertsOf("session_warning");
        for (const RaisedAlert& a : alertsOf("session_critical"))
            capacity.push_back(a);
        if (!c.category) {
            EXPECT_TRUE(capacity.empty()) << c.sessions;
            // The expected texts are null in the silent cases, so the comparisons below must be
            // skipped.
            continue;
        }
        ASSERT_EQ(capacity.size(), 1u) << c.sessions;
        EXPECT_EQ(capacity[0].category, c.category);
        EXPECT_EQ(capacity[0].message, c.message);
        EXPECT_EQ(capacity[0].title, c.title);
    }
}

TEST_F(StateLoopTest, FeedsTheLoopDetectorAndDisconnectResetsIt)
{
    std::int64_t broadcasts = 0, packets = 0;
    gateway->broadcast = [&] {
        return RowsResult::success(RouterRows{{{"name", "wlan1"}, {"rx-broadcast", broadcasts}, {"rx-packet", packets}}});
    };
    connect();
    advance(750);  // the first cycle primes the counters at its end
    // The detector works on the change between two reads: 600 of 1000 new packets are broadcasts,
    // a share of 60 %.
    broadcasts = 600;
    packets = 1000;
    advance(16'000);  // the second cycle, up to its interface read
    EXPECT_EQ(LoopDetector::instance().lastSignal().status, LoopStatus::critical);

    // Attached only now, so that the earlier change to critical is not counted and the one signal
    // is the reset.
    QSignalSpy spy(&LoopDetector::instance(), &LoopDetector::statusChanged);
    service->disconnect();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy[0][0].value<LoopStatus>(), LoopStatus::clear);
}

TEST_F(StateLoopTest, NewSessionListenersGetTheLatestListFirst)
{
    EXPECT_TRUE(service->initialSessions().empty());  // nothing yet, empty fleet model
    rows = sessionRows(2);
    connect();
    ASSERT_EQ(service->initialSessions().size(), 2u);
    EXPECT_EQ(service->initialSessions()[1].username, "u2");

    rows.clear();
    advance(15'750);
    // An empty latest list: the fleet model's sessions stand in.
    EXPECT_TRUE(service->lastSessions()->empty());
    EXPECT_EQ(service->initialSessions(), ModemFleetService::instance().liveSessions());

    QSignalSpy spy(service.get(), &MikroTikApiService::sessionsUpdated);
    // Resuming after dispose() must not bring the loop back, however far the clock moves.
    service->dispose();  // nothing more is published
    service->resumeMonitoring();
    advance(60'000);
    EXPECT_EQ(spy.count(), 0);
}

}  // namespace
}  // namespace kiv::test
