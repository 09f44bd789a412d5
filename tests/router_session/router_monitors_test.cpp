// The two monitors on their own, over a scripted gateway under the fake clock: what the session
// relies on when it restarts or drops them.

#include "core/services/router_session.h"
#include "core/services/router_state_monitor.h"
#include "core/services/router_telemetry_monitor.h"
#include "core/utils/clock.h"
#include "router_session/loop_clock.h"
#include "router_session/scripted_gateway.h"
#include "support/test_helpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kiv::test {
namespace {

class RouterMonitorsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setClock(&fake);
        session = std::make_unique<RouterSession>();
        session->setGatewayFactory({[this] { return gateway; }, [this] { return gateway; }});
        MikroTikConfig config;
        config.host = QStringLiteral("192.0.2.1");
        ASSERT_TRUE(sync(session->connectRouter(config)));
        telemetry = std::make_unique<RouterTelemetryMonitor>(*session);
        telemetry->setAlertSink([](RouterAlertLevel, const QString&, const QString&, const QString&) {});
        state = std::make_unique<RouterStateMonitor>(*session, *telemetry);
    }

    void TearDown() override
    {
        state.reset();
        telemetry.reset();
        session.reset();
        settleEvents();
        setClock(nullptr);
    }

    FakeClock fake;
    std::shared_ptr<ScriptedGateway> gateway = std::make_shared<ScriptedGateway>();
    std::unique_ptr<RouterSession> session;
    std::unique_ptr<RouterTelemetryMonitor> telemetry;
    std::unique_ptr<RouterStateMonitor> state;
};

TEST_F(RouterMonitorsTest, StopEndsTheTelemetryLoopAtOnceAndANewStartForgetsItsFailures)
{
    gateway->resources = [] { return RowResult::err(QStringLiteral("ERR"), QStringLiteral("down")); };
    telemetry->start();
    advanceLoops(fake, *telemetry, 6000);  // failures 1 and 2: the next poll is 12 s away
    ASSERT_EQ(gateway->count(QStringLiteral("resources")), 2);

    telemetry->stop();
    settleEvents();
    EXPECT_EQ(telemetry->runningLoops(), 0);  // the wait was cut short, the clock never moved

    gateway->calls.clear();
    telemetry->start();
    advanceLoops(fake, *telemetry, 6000);
    // Failure 1 of the new loop again: 6 s to the next poll, not the 24 s of a third failure.
    EXPECT_EQ(gaps(gateway->times(QStringLiteral("resources"))), (std::vector<std::int64_t>{6000}));
}

TEST_F(RouterMonitorsTest, TheStateLoopEndsWhenTheRouterIsGoneAndADroppedMonitorIsNeverTouched)
{
    state->start();
    restLoops(*state);
    ASSERT_EQ(gateway->count(QStringLiteral("sessions")), 1);
    gateway->connected = false;
    advanceLoops(fake, *state, 60'000);
    EXPECT_EQ(state->runningLoops(), 0);
    EXPECT_EQ(gateway->count(QStringLiteral("sessions")), 1);

    // Dropped while its loop waits for the next cycle: the loop ends without it.
    gateway->connected = true;
    state->stop();
    state->start();
    restLoops(*state);
    ASSERT_EQ(gateway->count(QStringLiteral("sessions")), 2);
    state.reset();
    settleEvents();
    fake.advanceMs(60'000);
    settleEvents();
    EXPECT_EQ(gateway->count(QStringLiteral("sessions")), 2);
}

}  // namespace
}  // namespace kiv::test
