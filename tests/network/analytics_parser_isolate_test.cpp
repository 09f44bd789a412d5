/*
 * Checks how router session rows become SessionSummary values, through blocking calls to
 * AnalyticsParserIsolate::parseSessions. The same rows are parsed on both sides of the size at
 * which the work moves to a worker, and the workerParses counter tells which path ran. Other tests
 * pin the uptime grammar, the rows that are left out and the values that fail the whole parse.
 * Errors have to reach the caller as exceptions from either path.
 */
#include "core/isolates/analytics_parser_isolate.h"
#include "support/test_helpers.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace kiv;
using kiv::test::sync;

namespace {
// Builds rows whose values all derive from the index, so an expected summary can be computed by
// hand: row 99 has uptime "99m", bytes-in 990 and bytes-out 9900. The modulo keeps the last
// address octet below 250 and the last MAC group at two digits.
RouterRows sessionRows(int count)
{
    RouterRows rows;
    for (int i = 0; i < count; ++i)
        rows.push_back({{".id", "*" + std::to_string(i)},
                        {"user", "card" + std::to_string(i)},
                        {"address", "10.5.50." + std::to_string(i % 250)},
                        {"mac-address", "AA:BB:CC:00:00:" + std::to_string(10 + i % 90)},
                        {"uptime", std::to_string(i) + "m"},
                        {"bytes-in", std::to_string(i * 10)},
                        {"bytes-out", std::to_string(i * 100)},
                        {"server", "hotspot1"}});
    return rows;
}
}  // namespace

TEST(AnalyticsParserIsolate, UptimeTable)
{
    // "250ms" reads as 250 minutes, 250 * 60 = 15000, because the m counts and the s after it has
    // no number. The colon form has no unit letters and gives 0.
    const struct {
        const char* text;
        std::int64_t seconds;
    } cases[] = {{"1w2d3h4m5s", 788'645}, {"5m30s", 330}, {"3d", 259'200}, {"00:05:10", 0},
                 {"250ms", 15'000},       {"", 0},         {"2h 01m 55s", 7'315}};
    for (const auto& c : cases)
        EXPECT_EQ(parseUptime(QString::fromLatin1(c.text)), c.seconds) << c.text;
}

TEST(AnalyticsParserIsolate, NinetyNineAndAHundredRowsGiveTheSameSummaries)
{
    const RouterRows hundred = sessionRows(100);
    const RouterRows ninetyNine(hundred.begin(), hundred.end() - 1);

    // The counter is shared by the whole process, so the test compares differences instead of
    // absolute values.
    const int before = AnalyticsParserIsolate::workerParses();
    const ParsedAnalyticsResult inPlace = sync(AnalyticsParserIsolate::parseSessions(ninetyNine));
    EXPECT_EQ(AnalyticsParserIsolate::workerParses(), before);
    const ParsedAnalyticsResult onWorker = sync(AnalyticsParserIsolate::parseSessions(hundred));
    EXPECT_EQ(AnalyticsParserIsolate::workerParses(), before + 1);

    ASSERT_EQ(inPlace.sessions.size(), 99u);
    ASSERT_EQ(onWorker.sessions.size(), 100u);
    EXPECT_EQ(std::vector<SessionSummary>(onWorker.sessions.begin(), onWorker.sessions.end() - 1), inPlace.sessions);
    const SessionSummary& last = onWorker.sessions.back();
    EXPECT_EQ(last.id, QStringLiteral("*99"));
    EXPECT_EQ(last.uptimeSeconds, 99 * 60);
    EXPECT_EQ(last.bytesIn, 9'900);  // the router's bytes-out: the user's download
    EXPECT_EQ(last.bytesOut, 990);

    // Empty input gives an empty result and leaves the worker counter where it was.
    EXPECT_TRUE(sync(AnalyticsParserIsolate::parseSessions({})).sessions.empty());
    EXPECT_EQ(AnalyticsParserIsolate::workerParses(), before + 1);
}

TEST(AnalyticsParserIsolate, RowsMapByTheirKeysAndIncompleteSessionsAreLeftOut)
{
    const RouterRows rows = {
        {{".id", "*1"}, {"name", "4821"}, {"address", "10.5.50.2"}, {"mac-address", "AA:01"}, {"bytes-out", "12345"},
         {"bytes-in", "1.5e3"}, {"nas-port-id", "wlan1"}, {"profile", "1GB"}},
        {{"user", "5930"}, {"mac-address", "AA:02"}},                                   // no address
        {{"user", "5931"}, {"address", "10.5.50.3"}, {"mac-address", ""}},              // empty MAC
        {{"address", "10.5.50.4"}, {"mac-address", "AA:04"}},                           // no user
        {{"user", "6000"}, {"address", "10.5.50.5"}, {"mac-address", "AA:05"}, {"bytes-in", "letters"},
         {"bytes-out", 777}, {"uptime", nullptr}, {"server", nullptr}},
    };
    const ParsedAnalyticsResult parsed = sync(AnalyticsParserIsolate::parseSessions(rows));
    ASSERT_EQ(parsed.sessions.size(), 2u);
    // A byte count such as "1.5e3" is not a whole number and becomes 0 without dropping the row.
    const SessionSummary expectedFirst{"*1", "4821", "10.5.50.2", "AA:01", 0, 12345, 0, "", "wlan1", "1GB"};
    EXPECT_EQ(parsed.sessions[0], expectedFirst);
    EXPECT_EQ(parsed.sessions[1].username, QStringLiteral("6000"));
    EXPECT_EQ(parsed.sessions[1].bytesIn, 777);
    EXPECT_EQ(parsed.sessions[1].bytesOut, 0);
}

TEST(AnalyticsParserIsolate, AFieldOfTheWrongKindFailsTheWholeParse)
{
    RouterRows few = sessionRows(3);
    // A number where text is expected throws, although bytes-out accepts both kinds.
    few[1]["user"] = 4821;
    EXPECT_THROW(sync(AnalyticsParserIsolate::parseSessions(few)), std::invalid_argument);

    RouterRows many = sessionRows(150);
    // 150 rows go to the worker, and twenty digits do not fit in 64 bits.
    many[120]["uptime"] = "99999999999999999999s";
    EXPECT_THROW(sync(AnalyticsParserIsolate::parseSessions(many)), std::overflow_error);  // from the worker
}
