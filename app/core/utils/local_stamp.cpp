#include "local_stamp.h"

#include <ctime>

namespace kiv {

namespace {

constexpr std::int64_t kMsPerDay = 86'400'000;
constexpr std::int64_t kUnixEpochJulianDay = 2'440'588;
// No zone changes its offset twice within this span around an instant.
constexpr std::int64_t kSteadySpanSec = 6 * 3600;

std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

#ifndef Q_OS_WIN
// The local zone's offset at an instant, in seconds. localtime_r keeps the zone it has read,
// where mktime reads it again on every call.
long offsetAt(std::int64_t epochSec)
{
    const std::time_t t = static_cast<std::time_t>(epochSec);
    std::tm fields{};
    if (!localtime_r(&t, &fields))
        return 0;
    return fields.tm_gmtoff;
}
#endif

}  // namespace

std::int64_t LocalStamp::epochMsOf(const QDateTime& value)
{
    if (value.isNull())
        return 0;
#ifndef Q_OS_WIN
    // A wall time that the zone skips is not valid: Qt's own answer places it.
    if (value.timeSpec() == Qt::LocalTime && value.isValid()) {
        const std::int64_t wallMs =
            (value.date().toJulianDay() - kUnixEpochJulianDay) * kMsPerDay + value.time().msecsSinceStartOfDay();
        const long guess = offsetAt(floorDiv(wallMs, 1000));
        const std::int64_t epochMs = wallMs - std::int64_t(guess) * 1000;
        const std::int64_t epochSec = floorDiv(epochMs, 1000);
        const long offset = offsetAt(epochSec);
        if (offset == guess && offsetAt(epochSec - kSteadySpanSec) == offset &&
            offsetAt(epochSec + kSteadySpanSec) == offset)
            return epochMs;
    }
#endif
    return value.toMSecsSinceEpoch();
}

LocalStamp LocalStamp::of(const QDateTime& value)
{
    LocalStamp stamp;
    if (value.isNull())
        return stamp;
    stamp.epochMs = epochMsOf(value);
    // A skipped wall time has no fields of its own: those of the instant it stands for.
    const QDateTime fields = value.isValid() ? value : QDateTime::fromMSecsSinceEpoch(stamp.epochMs, value.timeSpec());
    const QDate date = fields.date();
    const QTime time = fields.time();
    stamp.year = std::int32_t(date.year());
    stamp.month = std::int8_t(date.month());
    stamp.day = std::int8_t(date.day());
    stamp.hour = std::int8_t(time.hour());
    stamp.minute = std::int8_t(time.minute());
    return stamp;
}

}  // namespace kiv
