/*
 * Converts the small text forms exchanged with the router: durations, dates, MAC addresses, query
 * values and item ids. The functions keep no state between calls. Dates go through one ISO parser:
 * tryParseDate first offers it the text with slashes turned into dashes, then rewrites a
 * month-name date into ISO form and offers that, so both forms meet the same checks.
 */
#include "router_os_text.h"

#include "core/utils/dart_date_time.h"

#include <QUrl>

#include <limits>
#include <stdexcept>

namespace kiv {

namespace {
// Returns 0 for a character that is no unit, which durationSeconds takes as "this number does not
// count".
std::int64_t unitSeconds(QChar unit)
{
    switch (unit.unicode()) {
    case 'w': return 604'800;
    case 'd': return 86'400;
    case 'h': return 3'600;
    case 'm': return 60;
    case 's': return 1;
    default: return 0;
    }
}

bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

std::optional<QDateTime> parseIso(const QString& text)
{
    const std::optional<DartDateTime> parsed = DartDateTime::parse(text);
    if (!parsed)
        return std::nullopt;
    return parsed->toQDateTime();
}

const char* const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                               "jul", "aug", "sep", "oct", "nov", "dec"};
}  // namespace

// Walks the text once, run of digits by run of digits. "1d2h" adds 86,400 and 7,200 and gives
// 93,600; text without any counted number gives 0.
std::int64_t RouterOsText::durationSeconds(const QString& text)
{
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    std::int64_t total = 0;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        if (!isAsciiDigit(text[i])) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < n && isAsciiDigit(text[end]))
            ++end;
        // Digits at the very end of the text have no unit after them, and text[end] must not be
        // read there.
        const std::int64_t unit = end < n ? unitSeconds(text[end]) : 0;
        if (unit != 0) {
            bool ok = false;
            const std::int64_t count = text.mid(i, end - i).toLongLong(&ok);
            if (!ok)
                throw std::overflow_error("duration number too large: " + text.mid(i, end - i).toStdString());
            // Dividing the remaining room by the unit tests the limit before multiplying;
            // computing total + count * unit first could overflow, which is undefined for signed
            // integers.
            if (count > (kMax - total) / unit)
                throw std::overflow_error("duration too large: " + text.toStdString());
            total += count * unit;
            ++end;
        }
        // Lands behind the unit letter when one was used, otherwise on the character that ended
        // the digits. Either way i moves forward, so the loop ends.
        i = end;
    }
    return total;
}

std::optional<QDateTime> RouterOsText::tryParseDate(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    QString iso = trimmed;
    // Lets "2024/01/05" pass as ISO. The unchanged text is kept in trimmed, because the month-name
    // form below is split at its slashes.
    iso.replace(QLatin1Char('/'), QLatin1Char('-'));
    if (std::optional<QDateTime> parsed = parseIso(iso))
        return parsed;

    // RouterOS v6: "jan/05/2024 10:20:30".
    const QStringList words = trimmed.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QStringList date = words.value(0).split(QLatin1Char('/'));
    if (date.size() != 3)
        return std::nullopt;
    const QString monthName = date[0].toLower();
    int month = 0;
    for (int m = 0; m < 12; ++m)
        if (monthName == QLatin1String(kMonths[m]))
            month = m + 1;
    if (month == 0)
        return std::nullopt;
    // "jan/5/2024 10:20:30" becomes "2024-01-05 10:20:30"; words after the second are dropped.
    QString composed = date[2] + QLatin1Char('-') + QString::number(month).rightJustified(2, QLatin1Char('0')) +
                       QLatin1Char('-') + date[1].rightJustified(2, QLatin1Char('0'));
    if (words.size() > 1)
        composed += QLatin1Char(' ') + words[1];
    return parseIso(composed);
}

QString RouterOsText::normalizeMac(const QString& mac) { return mac.trimmed().toUpper(); }

bool RouterOsText::sameMac(const QString& a, const QString& b) { return normalizeMac(a) == normalizeMac(b); }

QString RouterOsText::uriComponent(const QString& text)
{
    // toPercentEncoding already leaves letters, digits and - . _ ~ alone; the list adds the other
    // characters that must stay. Its result is pure ASCII, so fromLatin1 loses nothing.
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!*'()")));
}

// A lone "*" fails. Since nothing but the star and hexadecimal digits passes, an accepted id holds
// no blank, slash or semicolon that could split a path or a script.
bool RouterOsText::isItemId(const QString& text)
{
    if (text.size() < 2 || text[0] != QLatin1Char('*'))
        return false;
    for (qsizetype i = 1; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!isAsciiDigit(c) && !(c >= QLatin1Char('A') && c <= QLatin1Char('F')) &&
            !(c >= QLatin1Char('a') && c <= QLatin1Char('f')))
            return false;
    }
    return true;
}

}  // namespace kiv
