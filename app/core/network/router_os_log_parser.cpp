/*
 * Turns the time stamps of router log lines into local date-times and folds "login failed" lines
 * into one entry per user. parseLogTime chooses a reading by the separator it finds, "-" before
 * "/" before a bare time, and fills in a missing year or day from the process clock.
 * dedupeFailedLogins ties the parts together: it filters a row by its message, parses the time,
 * extracts the user and updates that user's entry. An unreadable time comes back as an empty
 * optional, and the fold then skips the row.
 */
#include "router_os_log_parser.h"

#include "core/network/router_os_text.h"
#include "core/utils/clock.h"

#include <QRegularExpression>
#include <QStringList>

namespace kiv {

namespace {

constexpr std::int64_t kDayMs = 86'400'000;
// A router clock running slightly ahead must not push a fresh line back to yesterday, so up to 300
// s of lead is accepted.
constexpr std::int64_t kBareTimeSlackMs = 300'000;

// Empty text, stray characters and values beyond int all give none, so callers need no checks of
// their own. Signs are accepted; ranges are left to QTime and QDate.
std::optional<int> number(const QString& text)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

// Hour, minute and second of "10:20:30" (a fraction of the second is cut off when allowed).
std::optional<QTime> timeOfDay(const QString& text, bool allowFraction)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    // Parts after the third are ignored.
    if (parts.size() < 3)
        return std::nullopt;
    QString second = parts[2];
    // "30.125" becomes "30". Without allowFraction it stays whole, number() refuses it and the
    // entire time is rejected.
    if (allowFraction)
        second = second.section(QLatin1Char('.'), 0, 0);
    const auto h = number(parts[0]), m = number(parts[1]), s = number(second);
    if (!h || !m || !s)
        return std::nullopt;
    QTime t(*h, *m, *s);
    if (!t.isValid())
        return std::nullopt;
    return t;
}

std::optional<QDateTime> localDateTime(int year, int month, int day, const QTime& time)
{
    // QDate refuses days that do not exist, such as 30 February or a month 0, so callers can pass
    // numbers straight from the text.
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    QDateTime result(date, time);
    if (!result.isValid())
        return std::nullopt;
    return result;
}

// A date written without its year: this year's, or last year's when that lies more than a day
// ahead of now.
std::optional<QDateTime> withoutYear(int month, int day, const QTime& time, const QDateTime& now)
{
    // At 2024-01-02 the text "12-31 23:00:00" first reads as 2024-12-31, almost a year ahead, and
    // is then read again as 2023-12-31. A stamp only a few hours ahead keeps this year.
    std::optional<QDateTime> t = localDateTime(now.date().year(), month, day, time);
    if (t && t->toMSecsSinceEpoch() - now.toMSecsSinceEpoch() > kDayMs)
        t = localDateTime(now.date().year() - 1, month, day, time);
    return t;
}

// Returns 1 to 12, or 0 when the text is not exactly one of the abbreviations; case does not
// matter.
int monthOf(const QString& abbreviation)
{
    static const char* const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                          "jul", "aug", "sep", "oct", "nov", "dec"};
    const QString lower = abbreviation.toLower();
    for (int m = 0; m < 12; ++m)
        if (lower == QLatin1String(kMonths[m]))
            return m + 1;
    return 0;
}

}  // namespace

std::optional<QDateTime> RouterOsLogParser::parseLogTime(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    const QString trimmed = text.trimmed();
    // Read once, so that the year, the day and the comparisons of one call rest on the same
    // moment.
    const QDateTime now = clock().now();

    if (trimmed.contains(QLatin1Char('-'))) {
        // The full date must be tried first: only what this refuses is read below as month and day
        // without a year.
        if (std::optional<QDateTime> iso = RouterOsText::tryParseDate(trimmed))
            return iso;
        static const QRegularExpression kBlanks(QStringLiteral("\\s+"));
        const QStringList parts = trimmed.split(kBlanks);
        if (parts.size() < 2)
            return std::nullopt;
        const QStringList date = parts[0].split(QLatin1Char('-'));
        // A three-part date that tryParseDate refused ends here and gets no second reading.
        if (date.size() != 2)
            return std::nullopt;
        const auto month = number(date[0]), day = number(date[1]);
        const std::optional<QTime> time = timeOfDay(parts[1], true);
        if (!month || !day || !time)
            return std::nullopt;
        return withoutYear(*month, *day, *time, now);
    }

    if (trimmed.contains(QLatin1Char('/'))) {
        const QStringList parts = text.split(QLatin1Char(' '));
        if (parts.size() < 2)
            return std::nullopt;
        const QStringList date = parts[0].split(QLatin1Char('/'));
        if (date.size() < 2)
            return std::nullopt;
        const std::optional<QTime> time = timeOfDay(parts[1], false);
        int month = monthOf(date[0]);
        if (month == 0)
            month = now.date().month();
        const auto day = number(date[1]);
        // A third field that is present but not a number gives none and rejects the text; only a
        // missing one falls back to the current year.
        const auto year = date.size() > 2 ? number(date[2]) : std::optional<int>(now.date().year());
        if (!time || !day || !year)
            return std::nullopt;
        std::optional<QDateTime> t = localDateTime(*year, month, *day, *time);
        if (t && t->toMSecsSinceEpoch() - now.toMSecsSinceEpoch() > kDayMs)
            t = localDateTime(*year - 1, month, *day, *time);
        return t;
    }

    const std::optional<QTime> time = timeOfDay(trimmed, true);
    if (!time)
        return std::nullopt;
    QDateTime today(now.date(), *time);
    if (!today.isValid())
        return std::nullopt;
    // At 00:10:00 the text "23:50:00" would be 23 h 40 min ahead, so it belongs to yesterday. At
    // 10:00:00 the text "10:03:00" is 180 s ahead and stays today.
    if (today.toMSecsSinceEpoch() - now.toMSecsSinceEpoch() > kBareTimeSlackMs)
        today = QDateTime(now.date().addDays(-1), *time);
    return today;
}

QString RouterOsLogParser::extractUser(const QString& message)
{
    const qsizetype at = message.indexOf(QLatin1String("login failed"));
    // Covers both a missing phrase (-1) and a message that starts with it (0), where no word can
    // stand before it.
    if (at <= 0)
        return QStringLiteral("Unknown");
    QString before = message.left(at);
    while (!before.isEmpty() && before.back().isSpace())
        before.chop(1);
    // With no blank left, lastIndexOf gives -1 and mid(0) takes the whole text. "hotspot user anna
    // login failed" gives "anna".
    const QString user = before.mid(before.lastIndexOf(QLatin1Char(' ')) + 1);
    return user.isEmpty() ? QStringLiteral("Unknown") : user;
}

IndexedMap<FailedLoginEntry> RouterOsLogParser::dedupeFailedLogins(const RouterRows& rows)
{
    IndexedMap<FailedLoginEntry> byUser;
    const std::int64_t nowMs = clock().nowMs();
    for (const RouterRow& row : rows) {
        const QString message = rowText(row, "message");
        if (!message.contains(QLatin1String("login failed")))
            continue;
        const std::optional<QDateTime> at = parseLogTime(rowText(row, "time"));
        // The division drops the fraction: an age of 24 h 59 min counts as 24 and stays, 25 h is
        // left out. A stamp slightly ahead of now has a negative or zero age and stays.
        if (!at || (nowMs - at->toMSecsSinceEpoch()) / 3'600'000 > 24)
            continue;
        const QString user = extractUser(message);
        const qsizetype via = message.indexOf(QLatin1String(" via "));
        // The 5 is the length of " via ". Everything after its first occurrence is the source.
        QString source = via < 0 ? QString() : message.mid(via + 5).trimmed();
        if (source.isEmpty())
            source = QStringLiteral("Gateway");

        // Rows may come in any time order. A later attempt replaces source and time and carries
        // the count on by one; an older or equally old one only raises the count.
        const FailedLoginEntry* known = byUser.find(user);
        if (!known || *at > known->ts)
            byUser.set(user, FailedLoginEntry{known ? known->count + 1 : 1, source, *at});
        else
            byUser.slot(user).count += 1;
    }
    return byUser;
}

}  // namespace kiv
