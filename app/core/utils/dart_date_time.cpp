/*
 * Converts between ISO 8601 text, Qt date-times and a count of microseconds since the epoch with a
 * UTC flag. Qt resolves time to milliseconds only, so the code does the last three digits itself:
 * parse() adds them to the count, and toIso8601String() splits them off before it takes the
 * calendar fields from toQDateTime(). A value that is not UTC is read and shown in the system's
 * time zone, so its text depends on the machine.
 */
#include "dart_date_time.h"

#include "clock.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace kiv {

namespace {

// Rounds down where plain division rounds toward zero, so times before 1970 keep a remainder that
// is not negative: -1 by 1000 gives -1, not 0.
std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

QString pad(std::int64_t value, int width)
{
    return QString::number(value).rightJustified(width, QLatin1Char('0'));
}

QString yearText(int year)
{
    if (year >= 0 && year <= 9999)
        return pad(year, 4);
    // Years beyond four digits need the sign and a fixed six digits: 12345 becomes "+012345", -5
    // becomes "-000005".
    const QString digits = pad(std::abs(year), 6);
    return (year < 0 ? QStringLiteral("-") : QStringLiteral("+")) + digits;
}

}  // namespace

DartDateTime DartDateTime::now()
{
    return DartDateTime(clock().nowUs(), false);
}

DartDateTime DartDateTime::fromQDateTime(const QDateTime& value)
{
    return DartDateTime(value.toMSecsSinceEpoch() * 1000, value.timeSpec() == Qt::UTC);
}

QDateTime DartDateTime::toQDateTime() const
{
    const std::int64_t ms = floorDiv(m_us, 1000);
    return m_utc ? QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc())
                 : QDateTime::fromMSecsSinceEpoch(ms);
}

QString DartDateTime::toIso8601String() const
{
    const std::int64_t ms = floorDiv(m_us, 1000);
    // Always 0 to 999 because ms was rounded down: for -1 µs, ms is -1 and micros 999, and the
    // seconds read 59.999999.
    const int micros = int(m_us - ms * 1000);
    const QDateTime dt = toQDateTime();
    const QDate d = dt.date();
    const QTime t = dt.time();
    QString text = yearText(d.year()) + QLatin1Char('-') + pad(d.month(), 2) + QLatin1Char('-')
        + pad(d.day(), 2) + QLatin1Char('T') + pad(t.hour(), 2) + QLatin1Char(':')
        + pad(t.minute(), 2) + QLatin1Char(':') + pad(t.second(), 2) + QLatin1Char('.')
        + pad(t.msec(), 3);
    if (micros != 0)
        text += pad(micros, 3);
    if (m_utc)
        text += QLatin1Char('Z');
    return text;
}

std::optional<DartDateTime> DartDateTime::parse(const QString& text)
{
    // Group 8 holds the whole zone, 9 to 11 its sign, hours and minutes. The zone sits inside the
    // optional time, so a bare date cannot carry one.
    static const QRegularExpression re(QStringLiteral(
        R"(^([+-]?[0-9]{4,6})-?([0-9]{2})-?([0-9]{2})(?:[ T]([0-9]{2})(?::?([0-9]{2})(?::?([0-9]{2})(?:[.,]([0-9]+))?)?)?)"
        R"(( ?[zZ]| ?([-+])([0-9]{2})(?::?([0-9]{2}))?)?)?$)"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    auto num = [&](int group) { return m.captured(group).isEmpty() ? 0 : m.captured(group).toInt(); };
    const int year = num(1), month = num(2), day = num(3);
    const int hour = num(4), minute = num(5), second = num(6);
    // Padded on the right, so ".5" is 500000 µs; digits after the sixth are cut, not rounded.
    QString fraction = m.captured(7).left(6);
    const int micros = fraction.isEmpty() ? 0 : fraction.leftJustified(6, QLatin1Char('0')).toInt();

    const QDate date(year, month, day);
    if (!date.isValid() || month < 1 || month > 12 || hour > 24 || minute > 59 || second > 59)
        return std::nullopt;
    // Hour 24 is midnight at the end of the day.
    const std::int64_t secondsOfDay = std::int64_t(hour) * 3600 + minute * 60 + second;
    const bool utc = !m.captured(8).isEmpty();
    std::int64_t us;
    if (utc) {
        const std::int64_t days = QDate(1970, 1, 1).daysTo(date);
        std::int64_t offsetMinutes = 0;
        if (!m.captured(9).isEmpty()) {
            offsetMinutes = num(10) * 60 + num(11);
            if (m.captured(9) == QLatin1String("-"))
                offsetMinutes = -offsetMinutes;
        }
        // The offset is subtracted to reach UTC: 12:00+02:00 is 43200 - 7200 = 36000 s, or 10:00Z.
        us = ((days * 86400 + secondsOfDay - offsetMinutes * 60) * 1000000) + micros;
    } else {
        // QTime has no hour 24, so the date moves on a day; the UTC sum above carries over by
        // itself.
        const QDate day = hour == 24 ? date.addDays(1) : date;
        const QDateTime at(day, QTime(hour % 24, minute, second));
        us = at.toMSecsSinceEpoch() * 1000 + micros;
    }
    return DartDateTime(us, utc);
}

}  // namespace kiv
