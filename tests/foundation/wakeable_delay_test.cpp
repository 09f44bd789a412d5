// The one delay every router-session wait goes through: timed by the process clock, wakeable.

#include "core/utils/clock.h"
#include "core/utils/wakeable_delay.h"
#include "support/test_helpers.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace kiv;
using namespace std::chrono_literals;

namespace {

// early has a meaning only once done is true, since waitFor sets done last.
struct Outcome {
    bool done = false;
    bool early = false;
};

// The delay is taken by value so that the suspended coroutine shares its ownership. out is a
// reference and must outlive the wait.
QCoro::Task<void> waitFor(std::shared_ptr<WakeableDelay> delay, Outcome& out)
{
    out.early = co_await delay->wait();
    out.done = true;
}

// Runs several passes because a resumed coroutine may queue further work for the next one.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Puts the fake clock in place before a test starts its delays and takes it out before the fake is
// destroyed, so time moves only through advanceMs.
class WakeableDelayTest : public ::testing::Test {
protected:
    void SetUp() override { setClock(&fake); }
    void TearDown() override { setClock(nullptr); }
    FakeClock fake;
};

TEST_F(WakeableDelayTest, CompletesWhenTheFakeClockReachesItsTime)
{
    auto delay = WakeableDelay::start(3s);
    Outcome out;
    detach(waitFor(delay, out));
    // One millisecond short of the 3000: the wait must still be open here.
    fake.advanceMs(2999);
    settle();
    EXPECT_FALSE(out.done);
    fake.advanceMs(1);
    settle();
    EXPECT_TRUE(out.done);
    EXPECT_FALSE(out.early);
    EXPECT_EQ(fake.pendingTimers(), 0);
}

TEST_F(WakeableDelayTest, WakeEndsTheWaitOnceAndLaterWakesDoNothing)
{
    auto delay = WakeableDelay::start(30s);
    delay->wake();
    delay->wake();
    EXPECT_FALSE(delay->isPending());
    EXPECT_EQ(fake.pendingTimers(), 0);  // the timer went with the wake
    for (int i = 0; i < 2; ++i) {  // every wait on a completed delay returns at once
        Outcome out;
        detach(waitFor(delay, out));
        settle();
        EXPECT_TRUE(out.done);
        EXPECT_TRUE(out.early);
    }

    auto timedOut = WakeableDelay::start(1s);
    Outcome late;
    detach(waitFor(timedOut, late));
    fake.advanceMs(1000);
    // The time-out was decided when the clock reached 1000 ms, even though the waiter has not been
    // resumed yet.
    timedOut->wake();  // after its time: still a time-out
    settle();
    EXPECT_TRUE(late.done);
    EXPECT_FALSE(late.early);
}

TEST_F(WakeableDelayTest, DueCallsRunInTimeOrderAndDroppedOnesNever)
{
    std::vector<int> order;
    auto late = fake.callAfter(200, [&] { order.push_back(2); });
    auto early = fake.callAfter(100, [&] { order.push_back(1); });
    auto dropped = fake.callAfter(50, [&] { order.push_back(0); });
    EXPECT_EQ(fake.msToNextTimer(), 50);
    // Letting go of the handle cancels the call, which is why the other two are held in variables
    // until the clock moves.
    dropped.reset();
    fake.advanceMs(500);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST_F(WakeableDelayTest, RunWithinGivesTheValueOrNothingAfterTheLimit)
{
    // The gate is a parameter, not a capture: parameters are copied into the coroutine frame,
    // while captures would die with the lambda.
    auto slow = [](std::shared_ptr<WakeableDelay> gate) -> QCoro::Task<int> {
        co_await gate->wait();
        co_return 7;
    };
    auto gate = WakeableDelay::start(10s);
    // The outer optional tells whether runWithin has finished, the inner one whether it gave a
    // value or hit the limit.
    std::optional<std::optional<int>> result;
    detach([](QCoro::Task<int> t, std::optional<std::optional<int>>& r) -> QCoro::Task<void> {
        r = co_await runWithin(std::move(t), 25s);
    }(slow(gate), result));
    // The gate opens at 10 s, inside the 25 s limit, so the value 7 gets through.
    fake.advanceMs(10'000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 2000));
    EXPECT_EQ(*result, 7);

    // With a gate of one hour the 25 s limit comes first.
    auto never = WakeableDelay::start(1h);
    result.reset();
    detach([](QCoro::Task<int> t, std::optional<std::optional<int>>& r) -> QCoro::Task<void> {
        r = co_await runWithin(std::move(t), 25s);
    }(slow(never), result));
    settle();
    fake.advanceMs(25'000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 2000));
    EXPECT_EQ(*result, std::nullopt);
    never->wake();
    settle();  // the late value is dropped
}

// Uses no fixture, so the default clock applies and the 20 ms really pass.
TEST(WakeableDelay, RealTimersOfTheSystemClock)
{
    auto delay = WakeableDelay::start(20ms);
    Outcome out;
    detach(waitFor(delay, out));
    EXPECT_TRUE(QTest::qWaitFor([&] { return out.done; }, 5000));
    EXPECT_FALSE(out.early);
}

}  // namespace
