// Broadcast-ratio verdicts from successive interface counters.

#include "core/services/loop_detector.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace kiv {
namespace {

// The broadcast count goes in as an integer and the packet count as text, so each poll built from
// these rows feeds the detector both kinds of value.
RouterRow counters(const char* name, std::int64_t broadcasts, std::int64_t packets)
{
    return RouterRow{{"name", name}, {"rx-broadcast", broadcasts}, {"rx-packet", std::to_string(packets)}};
}

class LoopDetectorTest : public ::testing::Test {
protected:
    // A fresh detector per test (the test environment resets it).
    LoopDetector& detector = LoopDetector::instance();
};

TEST_F(LoopDetectorTest, VerdictFromTheChangeOfOneInterface)
{
    // db and dp are added to a first sample of 1000 broadcasts and 10,000 packets. With dp at 100,
    // 24 broadcasts stay clear, 25 reach the warning and 50 the critical level, so both limits
    // include their own value.
    const struct {
        std::int64_t db, dp;
        LoopStatus status;
        const char* summary;
    } cases[] = {
        {99, 99, LoopStatus::clear, ""},  // too few packets, however many broadcasts
        {24, 100, LoopStatus::clear, ""},
        {25, 100, LoopStatus::warning, "⚠️ Loop suspected on WLAN 1 — 25 % of traffic is broadcast."},
        {50, 100, LoopStatus::critical, "🔴 Broadcast storm on WLAN 1 — 50 % of traffic is broadcast."},
        {-10, 500, LoopStatus::clear, ""},  // broadcasts went back: none counted
        {300, -1000, LoopStatus::clear, ""},  // the router's counters were reset
    };
    for (const auto& c : cases) {
        // The detector is one shared instance, so without this reset a case would be measured
        // against the counters of the case before it.
        LoopDetector::resetForTests();
        LoopDetector& d = LoopDetector::instance();
        d.poll({counters("wlan1", 1000, 10'000)});
        EXPECT_EQ(d.lastSignal().status, LoopStatus::clear);  // a first sample only primes
        // The case with -10 polls 990 broadcasts and 10,500 packets; the one with -1000 polls
        // 9,000 packets, fewer than the first sample.
        d.poll({counters("wlan1", 1000 + c.db, 10'000 + c.dp)});
        EXPECT_EQ(d.lastSignal().status, c.status) << c.db << "/" << c.dp;
        EXPECT_EQ(d.lastSignal().summary, QString::fromUtf8(c.summary));
    }
}

TEST_F(LoopDetectorTest, CulpritsSortedAndNamed)
{
    // First sample for the five rows, one of them without a name. With zeros here, the next poll's
    // values are also the changes: 30, 60, 40 and 37.2 percent in row order.
    detector.poll({counters("ether2-master", 0, 0), counters("wlan1", 0, 0), counters("bridge-local", 0, 0),
                   counters("wlan12", 0, 0), counters("", 0, 0)});
    detector.poll({counters("ether2-master", 30, 100), counters("wlan1", 60, 100), counters("bridge-local", 40, 100),
                   counters("wlan12", 372, 1000)});
    const LoopSignal& s = detector.lastSignal();
    // The worst ratio, 60 percent, sets the status for the whole signal, although 40, 37.2 and 30
    // percent alone would stay below the critical limit of 50.
    EXPECT_EQ(s.status, LoopStatus::critical);
    ASSERT_EQ(s.culprits.size(), 4u);
    EXPECT_EQ(s.culprits[0].friendlyName, "WLAN 1");
    EXPECT_EQ(s.culprits[1].friendlyName, "bridge local");
    EXPECT_EQ(s.culprits[2].friendlyName, "WLAN 12");
    EXPECT_EQ(s.culprits[2].ratioLabel(), "37 %");
    EXPECT_EQ(s.culprits[3].friendlyName, "ETHER 2 master");
    // Four culprits are kept in the signal, but the summary names just the three worst.
    EXPECT_EQ(s.summary, QStringLiteral("🔴 Broadcast storm on WLAN 1, bridge local, WLAN 12 (worst: 60 % broadcast ratio)."));

    // The changes are taken from the previous poll: wlan1 stands still and drops out, while
    // ether2-master gained 30 broadcasts in 100 packets.
    detector.poll({counters("wlan1", 60, 100), counters("ether2-master", 60, 200)});
    EXPECT_EQ(detector.lastSignal().summary, QStringLiteral("⚠️ Loop suspected on ETHER 2 master — 30 % of traffic is broadcast."));
}

TEST_F(LoopDetectorTest, EmitsOncePerChangeAndClearOnReset)
{
    // The second sample gives 50 of 100 and emits critical, the third gives 50 of 100 again and
    // emits nothing, and the fourth gives 0 of 200 and emits clear.
    QSignalSpy spy(&detector, &LoopDetector::statusChanged);
    detector.poll({});  // ignored
    detector.poll({counters("wlan1", 0, 0)});
    detector.poll({counters("wlan1", 50, 100)});
    detector.poll({counters("wlan1", 100, 200)});
    detector.poll({counters("wlan1", 100, 400)});
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy[0][0].value<LoopStatus>(), LoopStatus::critical);
    EXPECT_EQ(spy[1][0].value<LoopStatus>(), LoopStatus::clear);

    // A reset emits clear even if the status was clear before, so two resets take the count from 2
    // to 4.
    detector.reset();
    detector.reset();
    ASSERT_EQ(spy.count(), 4);
    EXPECT_EQ(spy[3][0].value<LoopStatus>(), LoopStatus::clear);
    EXPECT_EQ(detector.lastSignal(), LoopSignal::empty());
    detector.poll({counters("wlan1", 10'000, 10'000)});  // counters forgotten: primes again
    EXPECT_EQ(detector.lastSignal().status, LoopStatus::clear);
}

}  // namespace
}  // namespace kiv
