/*
 * Checks the rules for text exchanged with RouterOS: reading durations, dates, MACs and ids, and
 * building restart scripts, rate limits and limitation bodies. The functions are called directly,
 * without a router or a fixture, so the tests share no state and their order does not matter. Bad
 * input is answered in different ways, and callers depend on which: a duration without usable
 * parts is 0, an unreadable date is empty, and a bad id or rate limit throws
 * std::invalid_argument. A duration too large for 64 bits throws std::overflow_error instead of
 * wrapping round.
 */
#include "core/network/mikrotik_radius_calculator.h"
#include "core/network/router_os_text.h"
#include "core/network/router_row_rules.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace kiv;

TEST(RouterOsText, DurationSecondsCountsOnlyDigitRunsFollowedByAUnit)
{
    // Each digit run is multiplied by the unit right after it and added up: "1w2d3h4m5s" is 604800
    // + 172800 + 10800 + 240 + 5 = 788645. A run followed by anything else is dropped, so "x12y3s"
    // gives 3 and the clock form "00:05:10" gives 0.
    const struct {
        QString text;
        std::int64_t seconds;
    } cases[] = {
        {"1w2d3h4m5s", 788'645},
        {"5m30s", 330},
        {"3d", 259'200},
        {"00:05:10", 0},
        {"250ms", 15'000},  // the m is minutes; the s has no digits of its own
        {"", 0},
        {"42d 6h 12m 38s", 3'651'158},
        {"1W2D", 0},  // lower case only
        {"x12y3s", 3},
        {QString::fromUtf8("\u0663m4s"), 4},  // an Arabic-Indic digit is not a digit here
    };
    for (const auto& c : cases)
        EXPECT_EQ(RouterOsText::durationSeconds(c.text), c.seconds) << c.text.toStdString();
    // Three places can overflow: the digit run alone, the sum (the largest 64-bit value plus 1)
    // and the multiplication, where the number of weeks fits but not its product with 604800.
    EXPECT_THROW(RouterOsText::durationSeconds(QStringLiteral("99999999999999999999s")), std::overflow_error);
    EXPECT_THROW(RouterOsText::durationSeconds(QStringLiteral("9223372036854775807s1s")), std::overflow_error);
    EXPECT_THROW(RouterOsText::durationSeconds(QStringLiteral("99999999999999w")), std::overflow_error);
}

TEST(RouterOsText, TryParseDateReadsIsoAndTheMonthNameForm)
{
    // Text without a zone is read as local time. With "Z" or an offset it is a fixed instant, so
    // 10:20:30+02:00 is expected as 08:20:30 UTC.
    const QDateTime jan5(QDate(2024, 1, 5), QTime(10, 20, 30));  // local
    // A date alone means midnight. Impossible dates such as feb/30 or month 13 give no value; they
    // do not roll over into the next month or year.
    const struct {
        QString text;
        std::optional<QDateTime> expected;
    } cases[] = {
        {"jan/05/2024 10:20:30", jan5},
        {"JAN/5/2024 10:20:30", jan5},
        {"  jan/05/2024   10:20:30 ", jan5},
        {"2024-01-05 10:20:30", jan5},
        {"2024/01/05 10:20:30", jan5},
        {"2024-01-05T10:20:30.250", jan5.addMSecs(250)},
        {"20240105T102030", jan5},
        {"2024-01-05T10:20:30Z", QDateTime(QDate(2024, 1, 5), QTime(10, 20, 30), QTimeZone::utc())},
        {"2024-01-05T10:20:30+02:00", QDateTime(QDate(2024, 1, 5), QTime(8, 20, 30), QTimeZone::utc())},
        {"dec/31/2023", QDateTime(QDate(2023, 12, 31), QTime(0, 0))},
        {"xyz/05/2024", std::nullopt},
        {"jan/05", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"feb/30/2024 10:00:00", std::nullopt},
        {"2024-13-01", std::nullopt},
        {QString::fromUtf8("\u0662\u0660\u0662\u0664-01-05"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const std::optional<QDateTime> parsed = RouterOsText::tryParseDate(c.text);
        // An assertion, because the comparison below reads both values. That one uses milliseconds
        // since the epoch, so local and UTC results compare as instants and the .250 fraction
        // counts.
        ASSERT_EQ(parsed.has_value(), c.expected.has_value());
        if (parsed)
            EXPECT_EQ(parsed->toMSecsSinceEpoch(), c.expected->toMSecsSinceEpoch());
    }
}

TEST(RouterOsText, MacsQueryValuesAndItemIds)
{
    // Outer spaces go and letters become upper case; sameMac likewise ignores case and outer
    // spaces.
    EXPECT_EQ(RouterOsText::normalizeMac(QStringLiteral(" aa:bb:cc:0d:0e:0f ")), QStringLiteral("AA:BB:CC:0D:0E:0F"));
    EXPECT_TRUE(RouterOsText::sameMac(QStringLiteral("aa:bb:cc:00:00:01"), QStringLiteral("AA:BB:CC:00:00:01 ")));
    EXPECT_FALSE(RouterOsText::sameMac(QStringLiteral("AA:BB:CC:00:00:01"), QStringLiteral("AA:BB:CC:00:00:02")));

    // These characters stay as they are. Others are escaped byte by byte in UTF-8, so the one
    // Arabic letter below becomes two escapes, %D8%B9.
    EXPECT_EQ(RouterOsText::uriComponent(QStringLiteral("-_.!~*'()AZaz09")), QStringLiteral("-_.!~*'()AZaz09"));
    EXPECT_EQ(RouterOsText::uriComponent(QString::fromUtf8("a b/&=?#+\u0639")),
              QStringLiteral("a%20b%2F%26%3D%3F%23%2B%D8%B9"));

    // An id is "*" and at least one hex digit in either case, with nothing after it; even a
    // trailing space or semicolon is refused.
    for (const char* id : {"*1", "*1A", "*ffff"})
        EXPECT_TRUE(RouterOsText::isItemId(QString::fromLatin1(id))) << id;
    for (const char* id : {"", "*", "1A", "*1G", "*1/../x", "*1 ", "*1;"})
        EXPECT_FALSE(RouterOsText::isItemId(QString::fromLatin1(id))) << id;
}

TEST(RouterRowRules, RestartScriptTakesOnlyAnItemId)
{
    // The id goes into the script twice and without quotes. Any other text has to throw before the
    // script is built, or the commands in it would become part of the script.
    EXPECT_EQ(RouterRowRules::interfaceRestartScript(QStringLiteral("*1A")),
              QStringLiteral("/interface disable *1A; :delay 4s; /interface enable *1A"));
    EXPECT_THROW(RouterRowRules::interfaceRestartScript(QStringLiteral("wlan1\"]; /system reset")),
                 std::invalid_argument);
}

TEST(MikroTikRadiusCalculator, RateLimitsAreCheckedExactly)
{
    // Two numbers around one slash, each with an optional k, M or G. Case matters, so "4m/2m" is
    // refused; spaces around the whole are trimmed, but one inside is not.
    const struct {
        QString given;
        std::optional<QString> accepted;
    } cases[] = {
        {"10M/5M", QStringLiteral("10M/5M")},
        {"512k/512k", QStringLiteral("512k/512k")},
        {" 4M/2M\t", QStringLiteral("4M/2M")},
        {"1G/100", QStringLiteral("1G/100")},
        {"4 M/2M", std::nullopt},
        {"4m/2m", std::nullopt},
        {"4M", std::nullopt},
        {"10M/5M/1M", std::nullopt},
        {QString::fromUtf8("\u0664M/2M"), std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given.toStdString());
        if (c.accepted) {
            // What comes back is the trimmed text, so callers should go on with the result and not
            // with their input.
            EXPECT_EQ(MikroTikRadiusCalculator::validateRateLimit(c.given), *c.accepted);
            continue;
        }
        try {
            MikroTikRadiusCalculator::validateRateLimit(c.given);
            // Reached only when nothing was thrown; without it, a wrongly accepted limit would
            // pass unnoticed.
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()),
                      QStringLiteral("Invalid MikroTik rate-limit format: \"") + c.given +
                          QStringLiteral("\". Expected format: \"10M/5M\" (download/upload in kbit, Mbit or Gbit)."));
        }
    }
}

TEST(MikroTikRadiusCalculator, LimitationBodyHasOnlyTheLimitsGiven)
{
    // Zero or an absent value leaves its key out altogether. The part before the slash becomes
    // rate-limit-tx and the part after it rate-limit-rx. The dumped text is compared, so key order
    // counts too.
    EXPECT_EQ(MikroTikRadiusCalculator::buildUserManagerLimitationPayload(0, QStringLiteral("limit_1GB"),
                                                                          QStringLiteral(" 4M/2M "), std::nullopt, 0)
                  .dump(),
              R"({"name":"limit_1GB","rate-limit-tx":"4M","rate-limit-rx":"2M"})");
    // The sizes are written as decimal strings and the uptime gets an "s". The download limit, 5 ×
    // 1024^4 bytes, also shows that values beyond 32 bits keep all their digits.
    EXPECT_EQ(MikroTikRadiusCalculator::buildUserManagerLimitationPayload(
                  5'497'558'138'880, QStringLiteral("limit_5TB"), QStringLiteral("10M/5M"), 2'592'000, 1'073'741'824)
                  .dump(),
              R"({"name":"limit_5TB","rate-limit-tx":"10M","rate-limit-rx":"5M","download-limit":"5497558138880",)"
              R"("upload-limit":"1073741824","uptime-limit":"2592000s"})");
    // The other arguments are valid, so the throw comes from the rate limit, and no partial body
    // is returned.
    EXPECT_THROW(MikroTikRadiusCalculator::buildUserManagerLimitationPayload(1, QStringLiteral("x"),
                                                                             QStringLiteral("4m/2m"), 60, 1),
                 std::invalid_argument);
}
