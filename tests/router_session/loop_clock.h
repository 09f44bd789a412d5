#pragma once
// Steps the faked process clock under a router session's loops: from one due wait to the next,
// each time after every running loop has come to rest on the clock.

#include "core/services/mikrotik_api_service.h"
#include "core/utils/clock.h"
#include "support/test_helpers.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace kiv::test {

// The time from each call to the next.
inline std::vector<std::int64_t> gaps(const std::vector<std::int64_t>& times)
{
    std::vector<std::int64_t> out;
    for (std::size_t i = 1; i < times.size(); ++i)
        out.push_back(times[i] - times[i - 1]);
    return out;
}

inline void settleEvents()
{
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
}

// Until every running loop waits on the clock (a worker parse or a peer may take a moment).
// `Loops` is the session, or one of its monitors.
template <typename Loops>
void restLoops(const Loops& service, int limitMs = 5000)
{
    settleEvents();
    EXPECT_TRUE(QTest::qWaitFor([&service] { return service.waitingLoops() >= service.runningLoops(); }, limitMs));
    settleEvents();
}

// Moves the clock `ms` forward, stopping at every wait that falls due on the way.
template <typename Loops>
void advanceLoops(FakeClock& fake, const Loops& service, std::int64_t ms, int restLimitMs = 5000)
{
    const std::int64_t target = fake.nowMs() + ms;
    for (;;) {
        restLoops(service, restLimitMs);
        const std::int64_t next = fake.msToNextTimer();
        if (next < 0 || fake.nowMs() + next > target)
            break;
        fake.advanceMs(std::max<std::int64_t>(next, 1));
    }
    fake.setMs(target);
    restLoops(service, restLimitMs);
}

}  // namespace kiv::test
