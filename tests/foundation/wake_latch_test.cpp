#include "core/utils/wake_latch.h"
#include "support/test_helpers.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <memory>

using namespace kiv;
using kiv::test::sync;
using namespace std::chrono_literals;

namespace {
// Waits on the latch `waits` times in a row, counting how each wait ended.
struct Waiter {
    int woken = 0;
    int timedOut = 0;
};

QCoro::Task<void> waitRepeatedly(WakeLatch& latch, Waiter& waiter, int waits, std::chrono::milliseconds limit)
{
    for (int i = 0; i < waits; ++i) {
        if (co_await latch.wait(limit))
            ++waiter.woken;
        else
            ++waiter.timedOut;
    }
}

void processEvents()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}
}  // namespace

TEST(WakeLatch, ManyWakesInOnePassResumeTheWaitOnce)
{
    // Several reads in one pass each wake the waiter: one resume, and the next wait is not woken
    // by what is left of them.
    WakeLatch latch;
    Waiter waiter;
    QCoro::Task<void> waiting = waitRepeatedly(latch, waiter, 2, 200ms);
    for (int i = 0; i < 5; ++i)
        latch.wake();
    EXPECT_EQ(waiter.woken, 0);  // never inside wake()
    processEvents();
    EXPECT_EQ(waiter.woken, 1);
    EXPECT_FALSE(latch.isSet());
    sync(std::move(waiting));
    EXPECT_EQ(waiter.woken, 1);
    EXPECT_EQ(waiter.timedOut, 1);
}

TEST(WakeLatch, AWakeWithoutAWaiterIsKeptForTheNextWait)
{
    WakeLatch latch;
    latch.wake();
    processEvents();
    EXPECT_TRUE(latch.isSet());
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(sync([](WakeLatch& l) -> QCoro::Task<bool> { co_return co_await l.wait(5s); }(latch)));
    EXPECT_LT(timer.elapsed(), 1000);
    EXPECT_FALSE(latch.isSet());
}

TEST(WakeLatch, AWaitThatTimedOutIsNeverResumedAgain)
{
    auto latch = std::make_unique<WakeLatch>();
    Waiter waiter;
    sync(waitRepeatedly(*latch, waiter, 1, 10ms));
    EXPECT_EQ(waiter.timedOut, 1);
    // A wake after the wait ended reaches nobody; it is kept for a next wait.
    latch->wake();
    processEvents();
    EXPECT_EQ(waiter.woken, 0);
    EXPECT_TRUE(latch->isSet());
    // A latch destroyed with a delivery still queued leaves nothing behind.
    latch->wake();
    latch.reset();
    processEvents();
}
