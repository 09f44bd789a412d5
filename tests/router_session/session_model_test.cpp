// The session model, the RouterOS log parser and the short formatters.

#include "core/domain/fleet/modem_fleet_stat.h"
#include "core/models/active_session.h"
#include "core/network/router_os_log_parser.h"
#include "core/utils/clock.h"
#include "core/utils/kiv_formatters.h"

#include <gtest/gtest.h>

namespace kiv {
namespace {

// Checks, mostly through tables of input and expected text, how router rows, uptimes and log lines
// turn into sessions and times, and how those are shown to the user. Tests whose result depends on
// the present moment use the AtTime fixture, which puts a fake clock in place and lets the test
// move it; the rest are plain tests. Expected times are built here in local time, and the fake
// clock is set from the same kind of value, so both sides agree in the zone the tests run in.
QDateTime local(int y, int mo, int d, int h, int mi, int s) { return QDateTime(QDate(y, mo, d), QTime(h, mi, s)); }

class AtTime : public ::testing::Test {
protected:
    void SetUp() override { setClock(&clockNow); }
    // The clock is a member of the fixture and is destroyed with it after each test, so the global
    // pointer has to be dropped first or it would dangle.
    void TearDown() override { setClock(nullptr); }
    void at(const QDateTime& t) { clockNow.setMs(t.toMSecsSinceEpoch()); }
    FakeClock clockNow{local(2024, 6, 10, 10, 20, 0).toMSecsSinceEpoch()};
};

TEST(UptimeText, ReadsEachUnitOnceInAnyOrder)
{
    // A number counts only with a unit letter right after it. The first row is 604'800 + 172'800 +
    // 10'800 + 240 + 5 = 788'645, and in "250ms" the digits stand before an m, giving 250 × 60 =
    // 15'000. Text without such a pair gives zero, not an error.
    const struct {
        const char* text;
        std::int64_t seconds;
    } cases[] = {
        {"1w2d3h4m5s", 788'645}, {"45s", 45}, {"", 0}, {"0s", 0}, {"5s3m", 185},
        {"1m2m", 60},  // only the first run before a unit counts
        {"250ms", 15'000}, {"00:05:10", 0}, {"2d", 172'800},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KivFormatters::parseUptimeDuration(QString::fromLatin1(c.text)).count(), c.seconds) << c.text;
}

TEST_F(AtTime, SessionFromRouterRowAndOwnForm)
{
    // The router counts from its own side, so its bytes-out becomes the session's bytesIn and its
    // bytes-in becomes bytesOut. Counters may come as numbers or as text with thousands
    // separators.
    const ActiveSession fromRouter = ActiveSession::fromJson(RouterRow{
        {".id", "*A1"}, {"user", "alice"}, {"address", "10.5.50.3"}, {"mac-address", "AA:BB:CC:DD:EE:01"},
        {"login-time", "jan/05/2024 10:20:30"}, {"uptime", "1h1m"}, {"bytes-out", "1,234,567"},
        {"bytes-in", 4096}, {"server", "hs1"}, {"nas-port-id", "wlan1"}, {"profile", "1GB"}});
    EXPECT_EQ(fromRouter.id, "*A1");
    EXPECT_EQ(fromRouter.username, "alice");
    EXPECT_EQ(fromRouter.bytesIn, 1'234'567);  // what the client received
    EXPECT_EQ(fromRouter.bytesOut, 4096);
    EXPECT_EQ(fromRouter.loginTime, local(2024, 1, 5, 10, 20, 30));
    EXPECT_EQ(fromRouter.uptime.count(), 3660);
    EXPECT_EQ(fromRouter.nasPortId, "wlan1");
    EXPECT_EQ(fromRouter.downloadSpeed, 0.0);

    // In this form the counters keep their side: bytesIn stays bytesIn. A counter that isn't a
    // number falls back to 0 instead of failing the row.
    const ActiveSession own = ActiveSession::fromJson(RouterRow{
        {"id", "*2"}, {"username", "bob"}, {"ipAddress", "10.0.0.9"}, {"bytesIn", 10}, {"bytesOut", "x"},
        {"login-time", "2024/01/05 10:20:30"}, {"nasPortId", "ether3"}});
    EXPECT_EQ(own.id, "*2");
    EXPECT_EQ(own.ipAddress, "10.0.0.9");
    EXPECT_EQ(own.bytesIn, 10);
    EXPECT_EQ(own.bytesOut, 0);
    EXPECT_EQ(own.loginTime, local(2024, 1, 5, 10, 20, 30));
    EXPECT_EQ(own.nasPortId, "ether3");

    // An empty object still gives a usable session with placeholder values. The login time becomes
    // the clock's present moment, which can be compared exactly only because the clock is fake;
    // unreadable text such as "soon" ends the same way.
    const ActiveSession bare = ActiveSession::fromJson(RouterRow::object());
    EXPECT_EQ(bare.username, "Unknown");
    EXPECT_EQ(bare.ipAddress, "0.0.0.0");
    EXPECT_FALSE(bare.macAddress);
    EXPECT_EQ(bare.loginTime, clockNow.now());
    EXPECT_EQ(ActiveSession::fromJson(RouterRow{{"login-time", "soon"}}).loginTime, clockNow.now());

    // A wrong type for the name is not softened into a default as a bad counter is: the row is
    // refused with an exception, so callers must expect one.
    EXPECT_THROW(ActiveSession::fromJson(RouterRow{{"user", 42}}), std::invalid_argument);
}

TEST(SessionTexts, SpeedSizeAndUptime)
{
    // Speeds step by 1000, so 1'500'000 gives 1.5 Mbps, while the sizes below step by 1024. Zero
    // and negative speeds both show a dash, which is why this table is decoded as UTF-8.
    const struct {
        double speed;
        const char* text;
    } speeds[] = {{0, "—"}, {-5, "—"}, {999, "999 bps"}, {1000, "1 Kbps"}, {1'500'000, "1.5 Mbps"}};
    for (const auto& c : speeds)
        EXPECT_EQ(ActiveSession().withSpeeds(c.speed, 0).formattedDownloadSpeed(), QString::fromUtf8(c.text)) << c.speed;

    const struct {
        std::int64_t bytes;
        const char* text;
    } sizes[] = {{1023, "1023 B"}, {1024, "1.00 KB"}, {1'048'576, "1.00 MB"}, {1'610'612'736, "1.50 GB"}};
    for (const auto& c : sizes) {
        ActiveSession s;
        s.bytesIn = c.bytes;
        EXPECT_EQ(s.formattedDownload(), QString::fromLatin1(c.text)) << c.bytes;
    }

    // Only the two largest units are kept: 3725 s is 1 h 2 min 5 s and the 5 s are dropped.
    const struct {
        int seconds;
        const char* text;
    } uptimes[] = {{3725, "1h 2m"}, {59, "59s"}, {61, "1m 1s"}, {0, "0s"}};
    for (const auto& c : uptimes) {
        ActiveSession s;
        s.uptime = std::chrono::seconds(c.seconds);
        EXPECT_EQ(s.formattedUptime(), QString::fromLatin1(c.text)) << c.seconds;
    }
    const ActiveSession sped = ActiveSession().withSpeeds(8.0, 16.0);
    EXPECT_EQ(sped.uploadSpeed, 16.0);
}

TEST_F(AtTime, FormatterRows)
{
    // Here minutes are the smallest unit and are cut, not rounded: 3599 s is "59m" and 59 s is
    // "0m". A zero lower unit is left out, and half a second counts as no value.
    const struct {
        double seconds;
        const char* text;
    } secs[] = {{172'800, "2d"}, {7200, "2h"}, {7260, "2h 1m"}, {59, "0m"}, {0.5, "—"}, {3599, "59m"}};
    for (const auto& c : secs)
        EXPECT_EQ(KivFormatters::fmtSec(c.seconds), QString::fromUtf8(c.text)) << c.seconds;

    // The argument is already in Kbps and the step to Mbps is 1024, unlike the session's own speed
    // text, which takes bits and steps by 1000.
    EXPECT_EQ(KivFormatters::fmtSpeed(512), "512 Kbps");
    EXPECT_EQ(KivFormatters::fmtSpeed(1024), "1.0 Mbps");
    EXPECT_EQ(KivFormatters::fmtMb(0), QStringLiteral("—"));
    EXPECT_EQ(KivFormatters::fmtMb(700.4), "700 MB");
    EXPECT_EQ(KivFormatters::fmtMb(1536), "1.5 GB");
    EXPECT_EQ(KivFormatters::fmtUptime(3661), "01:01:01");
    // Hours run on past 24 instead of turning into days: 360'000 / 3600 = 100.
    EXPECT_EQ(KivFormatters::fmtUptime(360'000), "100:00:00");

    const QDateTime now = clockNow.now();
    EXPECT_EQ(KivFormatters::fmtTs(now.addSecs(-59)), "just now");
    EXPECT_EQ(KivFormatters::fmtTs(now.addSecs(-59 * 60)), "59m ago");
    EXPECT_EQ(KivFormatters::fmtTs(now.addSecs(-60 * 60)), "1h ago");

    ModemFleetStat ap;
    ap.users = 1;
    ap.lastSeen = now;
    // 26 h and 120 s: with a day present the text stops at hours, so the two minutes vanish.
    ap.linkUpSince = now.addSecs(-(26 * 3600 + 120));
    EXPECT_EQ(KivFormatters::apUptimeStr(ap), "1d 2h");
    ap.linkUpSince = now.addSecs(-90 * 60);
    EXPECT_EQ(KivFormatters::apUptimeStr(ap), "1h 30m");
    ap.linkUpSince = now.addSecs(-5 * 60 - 30);
    EXPECT_EQ(KivFormatters::apUptimeStr(ap), "5m");
    // The duration keeps the 30 seconds that the text above cuts off: 5 × 60 + 30 = 330.
    EXPECT_EQ(KivFormatters::apUptimeDuration(ap).count(), 330);
    // No users and a last sighting three days back make it offline, even though linkUpSince is
    // still set; the duration must then be zero as well.
    ap.users = 0;
    ap.lastSeen = now.addDays(-3);
    EXPECT_EQ(KivFormatters::apUptimeStr(ap), "Offline");
    EXPECT_EQ(KivFormatters::apUptimeDuration(ap).count(), 0);
}

TEST_F(AtTime, LogTimes)
{
    at(local(2024, 6, 10, 10, 20, 0));
    // Formats without a year take the clock's. At 10:20 on 10 June, midnight on 12 June is over 37
    // hours ahead, so that line belongs to 2023. Fractions of a second are dropped after a bare
    // time but make the month-name form unreadable.
    const struct {
        const char* text;
        std::optional<QDateTime> expected;
    } cases[] = {
        {"10:20:30", local(2024, 6, 10, 10, 20, 30)},
        {"10:20:30.750", local(2024, 6, 10, 10, 20, 30)},
        {"2024-01-05 10:20:30", local(2024, 1, 5, 10, 20, 30)},
        {"06-09 23:00:01", local(2024, 6, 9, 23, 0, 1)},
        {"06-12 00:00:00", local(2023, 6, 12, 0, 0, 0)},  // more than a day ahead: last year
        {"jun/09 08:00:00", local(2024, 6, 9, 8, 0, 0)},
        {"JAN/05/2023 10:20:30", local(2023, 1, 5, 10, 20, 30)},
        {"xyz/09 08:00:00", local(2024, 6, 9, 8, 0, 0)},  // unknown month: this month
        {"jun/09 08:00:00.5", std::nullopt},
        {"", std::nullopt},
        {"garbage", std::nullopt},
        {"ab:cd:ef", std::nullopt},
        {"06-xx 10:00:00", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RouterOsLogParser::parseLogTime(QString::fromLatin1(c.text)), c.expected) << c.text;

    at(local(2024, 6, 10, 10, 14, 59));  // 331 s before the line's time: yesterday's line
    EXPECT_EQ(RouterOsLogParser::parseLogTime("10:20:30"), local(2024, 6, 9, 10, 20, 30));
    at(local(2024, 6, 10, 10, 15, 30));  // 300 s before: still today
    EXPECT_EQ(RouterOsLogParser::parseLogTime("10:20:30"), local(2024, 6, 10, 10, 20, 30));

    // Just after New Year, 31 December of the current year would lie almost a year ahead, so both
    // dated forms must step back to 2024.
    at(local(2025, 1, 1, 0, 10, 0));
    EXPECT_EQ(RouterOsLogParser::parseLogTime("dec/31 23:59:59"), local(2024, 12, 31, 23, 59, 59));
    EXPECT_EQ(RouterOsLogParser::parseLogTime("12-31 23:59:59"), local(2024, 12, 31, 23, 59, 59));
}

TEST_F(AtTime, FailedLoginsFoldPerUser)
{
    EXPECT_EQ(RouterOsLogParser::extractUser("hotspot alice login failed: bad password"), "alice");
    EXPECT_EQ(RouterOsLogParser::extractUser("login failed"), "Unknown");
    EXPECT_EQ(RouterOsLogParser::extractUser("nothing here"), "Unknown");
    // A blank in front of the phrase is not a name, so it gets the same placeholder as no text at
    // all.
    EXPECT_EQ(RouterOsLogParser::extractUser(" login failed"), "Unknown");

    // The rows are out of time order on purpose. Carol's message is no failure, dave's is too old
    // and erin's time can't be read, so only bob and alice remain.
    const RouterRows rows{
        {{"time", "09:00:00"}, {"message", "bob login failed via AP-2"}},
        {{"time", "10:00:00"}, {"message", "alice login failed via AP-1"}},
        {{"time", "09:30:00"}, {"message", "alice login failed via  AP-3 "}},
        {{"time", "10:05:00"}, {"message", "carol logged in"}},
        {{"time", "2024-06-08 10:00:00"}, {"message", "dave login failed"}},  // 48 h ago
        {{"time", "bad"}, {"message", "erin login failed"}},
        {{"time", "10:10:00"}, {"message", "bob login failed via "}},
    };
    const IndexedMap<FailedLoginEntry> folded = RouterOsLogParser::dedupeFailedLogins(rows);
    ASSERT_EQ(folded.size(), 2u);
    auto it = folded.begin();
    EXPECT_EQ(it->first, "bob");
    // Both of bob's rows count, and the later one supplies the time and access point; its text
    // after "via" is empty, hence "Gateway".
    EXPECT_EQ(it->second, (FailedLoginEntry{2, "Gateway", local(2024, 6, 10, 10, 10, 0)}));
    ++it;
    EXPECT_EQ(it->first, "alice");
    // Alice's 09:30 row comes after her 10:00 row in the list. It raises the count to 2 but must
    // not replace the newer time or AP-1.
    EXPECT_EQ(it->second, (FailedLoginEntry{2, "AP-1", local(2024, 6, 10, 10, 0, 0)}));
}

}  // namespace
}  // namespace kiv
