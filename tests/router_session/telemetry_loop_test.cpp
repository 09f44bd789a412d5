// The telemetry loop under a fake clock: samples, CPU and RAM alerts, back-off, offline,
// pause and relayed telemetry.

#include "core/config/preferences.h"
#include "router_session/loop_fixture.h"

#include <QSignalSpy>

namespace kiv::test {
namespace {

using LoopTestLevel = MikroTikApiService::AlertLevel;

// Runs the telemetry loop, which polls the router's resources, against a scripted gateway and a
// fake clock. The resource lambda builds each answer from the members below, so a test sets load,
// memory or a number of failures and then advances the clock to let the loop meet them. Results
// are read from the gateway's call counts and times, the alerts raised and the service's state.
// Since the loop keeps its alert times and failure count between polls, the steps inside a test
// build on one another and can't be reordered.
class TelemetryLoopTest : public LoopFixture {
protected:
    void SetUp() override
    {
        LoopFixture::SetUp();
        gateway->resources = [this] {
            if (failuresToCome > 0) {
                // Each failure uses up one, so a value of N means N failed polls followed by good
                // ones.
                --failuresToCome;
                return RowResult::err(QStringLiteral("READ_TIMEOUT"), QStringLiteral("no answer"));
            }
            // Load and free memory are sent as text and the total as a number, so the service has
            // to accept both kinds.
            return RowResult::success(RouterRow{{"cpu-load", std::to_string(cpu)},
                                                {"free-memory", std::to_string(freeMemory)},
                                                {"total-memory", totalMemory},
                                                {"uptime", "1w2d3h4m5s"}});
        };
    }

    int cpu = 10;
    std::int64_t freeMemory = 900;
    std::int64_t totalMemory = 1000;
    int failuresToCome = 0;
};

TEST_F(TelemetryLoopTest, SamplesEveryThreeSecondsAndPublishesThem)
{
    QSignalSpy spy(service.get(), &MikroTikApiService::statusSampled);
    connect();
    advance(30'000);
    // One sample at connect and one every 3 s up to and including 30 s: 1 + 10 = 11.
    EXPECT_EQ(gateway->count("resources"), 11);
    for (std::int64_t gap : gaps(gateway->times("resources")))
        EXPECT_EQ(gap, 3000);
    ASSERT_TRUE(service->lastStatus());
    EXPECT_EQ(service->lastStatus()->uptime.count(), 788'645);
    // The gateway reports free memory, so 900 free of 1000 means 10 % used.
    EXPECT_EQ(service->lastStatus()->memoryUsagePercent(), 10);
    EXPECT_EQ(spy.count(), 11);
}

TEST_F(TelemetryLoopTest, CpuAlertsRepeatAfterFiveMinutesAndResetWhenTheLoadFalls)
{
    cpu = 90;
    connect();
    advance(3000);
    // Two polls have seen 90 % by now, at 0 and 3 s, but only the first may raise an alert.
    ASSERT_EQ(alertsOf("router_cpu_critical").size(), 1u);
    const RaisedAlert first = alertsOf("router_cpu_critical").front();
    EXPECT_EQ(first.level, LoopTestLevel::critical);
    EXPECT_EQ(first.message, "CPU at 90%.");
    EXPECT_EQ(first.title, "Router CPU Critical");
    advance(297'000);  // 300 s after the first: not yet more than 300 s
    EXPECT_EQ(alertsOf("router_cpu_critical").size(), 1u);
    advance(3000);
    // This is the poll at 303 s, the first one past the five-minute limit.
    EXPECT_EQ(alertsOf("router_cpu_critical").size(), 2u);

    cpu = 75;
    advance(3000);
    ASSERT_EQ(alertsOf("router_cpu_warning").size(), 1u);
    EXPECT_EQ(alertsOf("router_cpu_warning").front().title, "Router CPU High");
    EXPECT_EQ(alertsOf("router_cpu_warning").front().message, "CPU at 75%.");
    cpu = 60;
    advance(3000);
    cpu = 90;
    advance(3000);  // the critical time was cleared: alerts at once
    // Only 9 s after the second alert (polls at 303 and 312 s). Without the clearing by the lower
    // samples it would be held back for five minutes.
    EXPECT_EQ(alertsOf("router_cpu_critical").size(), 3u);

    // The levels come from the settings, read every cycle.
    Preferences::instance().setInt(MikroTikApiService::kCpuCritKey, 95);
    // 94 % was critical under the old level; with critical at 95 it is only a warning. It comes at
    // once because the earlier fall to 60 % cleared the warning time as well.
    cpu = 94;
    advance(3000);
    EXPECT_EQ(alertsOf("router_cpu_warning").size(), 2u);
    EXPECT_EQ(alertsOf("router_cpu_critical").size(), 3u);
}

TEST_F(TelemetryLoopTest, RamAlertsFromTheUsedShare)
{
    // The share is divided by the total, so a total of zero must be handled apart and count as no
    // use at all.
    totalMemory = 0;  // unknown total: 0 %, no alert
    freeMemory = 0;
    connect();
    EXPECT_TRUE(alertsOf("router_ram_critical").empty());
    EXPECT_TRUE(alertsOf("router_ram_warning").empty());

    totalMemory = 1000;
    freeMemory = 120;  // 88 %
    advance(3000);
    ASSERT_EQ(alertsOf("router_ram_critical").size(), 1u);
    EXPECT_EQ(alertsOf("router_ram_critical").front().message, "RAM at 88%.");
    EXPECT_EQ(alertsOf("router_ram_critical").front().title, "Router RAM Critical");
    freeMemory = 250;  // 75 %
    advance(3000);
    ASSERT_EQ(alertsOf("router_ram_warning").size(), 1u);
    EXPECT_EQ(alertsOf("router_ram_warning").front().title, "Router RAM High");
}

TEST_F(TelemetryLoopTest, BacksOffAndGoesOfflineOnlyAfterTenFailuresInARow)
{
    // One short of the ten failures that mean offline, so the tenth poll succeeds and the count
    // starts afresh.
    failuresToCome = 9;
    connect();
    advance(300'000);
    EXPECT_TRUE(alertsOf("router_offline").empty());
    const std::vector<std::int64_t> backOff = gaps(gateway->times("resources"));
    ASSERT_GE(backOff.size(), 10u);
    // The 3 s wait doubles with each failure and stops at 30 s, where the next step would have
    // been 48. The tenth gap is back to 3 s because the poll before it succeeded.
    EXPECT_EQ(std::vector<std::int64_t>(backOff.begin(), backOff.begin() + 10),
              (std::vector<std::int64_t>{6000, 12'000, 24'000, 30'000, 30'000, 30'000, 30'000, 30'000, 30'000, 3000}));
    EXPECT_TRUE(service->isMonitoring());

    failuresToCome = 1000;
    // The nine waits between ten failures add up to 222 s, so 600 s leaves ample time to see that
    // no second alert follows.
    advance(600'000);
    const auto offline = alertsOf("router_offline");
    ASSERT_EQ(offline.size(), 1u);
    EXPECT_EQ(offline.front().level, LoopTestLevel::emergency);
    EXPECT_EQ(offline.front().message, "Router failed to respond after 10 API attempts. SSH/REST interfaces appear dead.");
    EXPECT_EQ(offline.front().title, "Kiv Network Gateway Offline");
    EXPECT_FALSE(service->isMonitoring());
    EXPECT_FALSE(service->isConnected());
    // Going offline ends the state loop too, not just the one that found the failure.
    EXPECT_EQ(service->runningLoops(), 0);
}

TEST_F(TelemetryLoopTest, AGatewayThatDroppedIsConnectedAgainBeforeEachPollUntilItGoesOffline)
{
    connect();
    QSignalSpy lost(service.get(), &MikroTikApiService::routerLost);
    const int before = gateway->count("resources");
    const int connects = gateway->count("connect");
    // The refusal must be in place before the link drops, or the first attempt to reconnect would
    // succeed.
    gateway->onConnect = []() -> QCoro::Task<EmptyResult> { co_return EmptyResult::err(QStringLiteral("CONNECT_FAILED"), QStringLiteral("refused")); };
    gateway->connected = false;  // the session broke on its own
    advance(600'000);
    EXPECT_EQ(gateway->count("resources"), before);  // nothing is asked of a broken session
    // Ten failed polls leave nine attempts, because the tenth goes offline instead of trying
    // again.
    EXPECT_EQ(gateway->count("connect") - connects, 9);  // after each failure but the last
    EXPECT_EQ(alertsOf("router_offline").size(), 1u);
    EXPECT_EQ(lost.size(), 1);
    EXPECT_FALSE(service->isMonitoring());

    gateway->onConnect = nullptr;
    ASSERT_TRUE(sync(service->connectRouter(config)));  // a new session starts a new pair
    advance(9000);
    // A new connection samples at once and then at 3, 6 and 9 s, hence four.
    EXPECT_EQ(gateway->count("resources"), before + 4);
    EXPECT_EQ(service->runningLoops(), 2);
}

TEST_F(TelemetryLoopTest, ADroppedGatewayThatConnectsAgainGetsANewPairOfLoops)
{
    connect();
    QSignalSpy restored(service.get(), &MikroTikApiService::linkRestored);
    // Held by reference, so the count carries over between attempts: two are refused and the third
    // gets through.
    int refusals = 2;
    gateway->onConnect = [&refusals]() -> QCoro::Task<EmptyResult> {
        co_return refusals-- > 0 ? EmptyResult::err(QStringLiteral("CONNECT_FAILED"), QStringLiteral("refused"))
                                 : EmptyResult::success();
    };
    gateway->connected = false;
    const std::int64_t droppedAt = fake.nowMs();
    advance(60'000);
    // Tried 6, 18 and 42 s after the first failed poll; linked on the third.
    const std::vector<std::int64_t> tries = gateway->times("connect");
    ASSERT_GE(tries.size(), 3u);
    // Counted from the end, since the list also holds the test's first connect. The three attempts
    // at 6, 18 and 42 s span 36 s.
    EXPECT_EQ(tries[tries.size() - 1] - tries[tries.size() - 3], 36'000);
    // The drop may come up to 3 s before the poll that notices it: 3 + 42 = 45 s.
    EXPECT_LE(tries.back() - droppedAt, 45'000);
    EXPECT_EQ(restored.size(), 1);
    EXPECT_TRUE(alertsOf("router_offline").empty());
    EXPECT_TRUE(service->isMonitoring());
    EXPECT_EQ(service->runningLoops(), 2);
    const int resources = gateway->count("resources");
    advance(9000);
    // Three and not four: the new loop's immediate sample is already in the count taken before.
    EXPECT_EQ(gateway->count("resources"), resources + 3);
}

TEST_F(TelemetryLoopTest, PauseStopsRequestsAndResumeWakesAtOnce)
{
    connect();
    service->pauseMonitoring();
    // Gives both loops time to finish what was under way and come to rest before the counts are
    // taken.
    advance(60'000);
    const int resources = gateway->count("resources");
    const int sessions = gateway->count("sessions");
    advance(60'000);
    EXPECT_EQ(gateway->count("resources"), resources);
    EXPECT_EQ(gateway->count("sessions"), sessions);
    service->resumeMonitoring();
    rest();
    EXPECT_EQ(gateway->count("resources"), resources + 1);
    EXPECT_EQ(gateway->count("sessions"), sessions + 1);
}

TEST_F(TelemetryLoopTest, RelayedTelemetryRestsUnlessBatchPacingReadsTheLoad)
{
    cpu = 42;
    connect();
    service->setExternalFastTelemetry(true, 42);
    EXPECT_EQ(service->cpuLoad(), 42);
    // Lets the loop reach its resting state, so that a last sample can't fall into the counted
    // minute.
    advance(3000);
    const int resting = gateway->count("resources");
    advance(60'000);
    EXPECT_EQ(gateway->count("resources"), resting);

    EXPECT_EQ(service->cpuForThrottle(), 42);  // the first read in more than 30 s wakes the loop
    rest();
    EXPECT_EQ(gateway->count("resources"), resting + 1);
    // Each read renews a 30 s window, so gaps of 20 s never let it run out. Sixty seconds at one
    // sample per 3 s give the 20 expected below.
    for (int i = 0; i < 3; ++i) {  // reads every 20 s keep it sampling every 3 s
        advance(20'000);
        service->cpuForThrottle();
    }
    rest();
    EXPECT_GE(gateway->count("resources"), resting + 20);
    // The 30 s window plus one 3 s period, after which no further sample may come.
    advance(33'000);  // no reads: it rests again
    const int afterReads = gateway->count("resources");
    advance(30'000);
    EXPECT_EQ(gateway->count("resources"), afterReads);

    service->setExternalFastTelemetry(false);
    rest();
    // Switching the relay off wakes the loop at once instead of leaving it to its next wait.
    EXPECT_EQ(gateway->count("resources"), afterReads + 1);
    service->setExternalFastTelemetry(false, 55);  // already off: only the figure changes
    rest();
    EXPECT_EQ(service->cpuLoad(), 55);
    EXPECT_EQ(gateway->count("resources"), afterReads + 1);
}

}  // namespace
}  // namespace kiv::test
