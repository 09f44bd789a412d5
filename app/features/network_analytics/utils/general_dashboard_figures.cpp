/*
 * Matches a period's recorded users and data to the listed access points and turns numbers into
 * the dashboard's card figures, titles and banner text. gdApFigures does the matching through
 * exact and lower-case lookup tables, and each of its two maps has the form gdCardFigures reduces
 * to an average and extremes. The data title picks its total first and formats it with gdGbStr.
 * Nothing is kept between calls, and translated wording comes from the AppStrings passed in.
 */
#include "general_dashboard_figures.h"

#include "core/locale/app_strings.h"
#include "core/utils/dart_format.h"

#include <QHash>

#include <algorithm>
#include <limits>

namespace kiv {

namespace {

// Drops one leading "hs-" in either case, so "HS-Lobby" becomes "Lobby".
QString withoutHs(const QString& key)
{
    return key.startsWith(QLatin1String("hs-"), Qt::CaseInsensitive) ? key.mid(3) : key;
}

QHash<QString, double> exactOf(const OrderedMap<QString, double>& map)
{
    QHash<QString, double> out;
    for (const auto& [k, v] : map)
        out.insert(k, v);
    return out;
}

// Keys that differ only in case fall together here, and the later entry replaces the earlier one.
QHash<QString, double> lowerOf(const OrderedMap<QString, double>& map)
{
    QHash<QString, double> out;
    for (const auto& [k, v] : map)
        out.insert(k.toLower(), v);
    return out;
}

// Looks a row up by its key without the prefix, then by the full key, then by display name, each
// first as written and then in lower case. The first hit wins even when its value is 0; without a
// hit the result is 0.
double pick(const QHash<QString, double>& map, const QHash<QString, double>& lower, const ModemFleetStat& row)
{
    const QString bare = withoutHs(row.apKey);
    for (const auto& [exact, key] : {std::pair{true, bare}, std::pair{false, bare.toLower()}, std::pair{true, row.apKey},
                                     std::pair{false, row.apKey.toLower()}, std::pair{true, row.displayName},
                                     std::pair{false, row.displayName.toLower()}}) {
        const QHash<QString, double>& in = exact ? map : lower;
        auto it = in.constFind(key);
        if (it != in.constEnd())
            return *it;
    }
    return 0.0;
}

}  // namespace

GdApFigures gdApFigures(const GdPeriodStats& stats, const std::vector<ModemFleetStat>& rows, const GdAliasKeys& aliasKeys)
{
    const QHash<QString, double> peaks = exactOf(stats.apPeakUsers);
    const QHash<QString, double> gbs = exactOf(stats.apGb);
    const QHash<QString, double> lowerPeaks = lowerOf(stats.apPeakUsers);
    const QHash<QString, double> lowerGbs = lowerOf(stats.apGb);

    // Every row's own names are claimed before an alias is given out. Otherwise an early row could
    // take the history of a later row, or a row could add its own entry a second time after pick()
    // has read it.
    QSet<QString> claimed;
    for (const ModemFleetStat& row : rows) {
        claimed.insert(withoutHs(row.apKey).toLower());
        claimed.insert(row.apKey.toLower());
        claimed.insert(row.displayName.toLower());
    }
    QHash<QString, QStringList> aliases;  // display name -> other history names
    // An empty function is allowed and means that no row has other names.
    if (aliasKeys) {
        for (const ModemFleetStat& row : rows) {
            const QSet<QString> rowKeys = aliasKeys(row);
            QStringList keys(rowKeys.begin(), rowKeys.end());
            keys.sort();  // a stable order for a set
            for (const QString& k : keys) {
                // A name without history is passed over unclaimed. The lookup uses the name as
                // given against lower-case keys, so aliasKeys must return lower case.
                if (claimed.contains(k) || !(lowerPeaks.contains(k) || lowerGbs.contains(k)))
                    continue;
                // Claiming at once keeps the same history from being added to a second row.
                claimed.insert(k);
                aliases[row.displayName].append(k);
            }
        }
    }

    GdApFigures out;
    for (const ModemFleetStat& row : rows) {
        double users = pick(peaks, lowerPeaks, row);
        double data = pick(gbs, lowerGbs, row);
        for (const QString& k : aliases.value(row.displayName)) {
            // Peaks under two names need not coincide, so the larger one is taken, while data
            // volumes add up. Own figures of 12 users and 1.5 GB with an alias at 20 users and 0.5
            // GB give 20 users and 2 GB.
            users = std::max(users, lowerPeaks.value(k, 0.0));
            data += lowerGbs.value(k, 0.0);
        }
        out.users.set(row.displayName, users);
        out.data.set(row.displayName, data);
    }
    return out;
}

GdCardFigures gdCardFigures(const OrderedMap<QString, double>& perAp)
{
    GdCardFigures f;
    if (perAp.empty())
        return f;
    double sum = 0;
    // The infinities make the first entry set both extremes; the early return for an empty map
    // keeps them out of the result.
    f.maximum = -std::numeric_limits<double>::infinity();
    f.minimum = std::numeric_limits<double>::infinity();
    for (const auto& [key, v] : perAp) {
        sum += v;
        f.maximum = std::max(f.maximum, v);
        f.minimum = std::min(f.minimum, v);
    }
    // Entries of 0 count towards the average too: 0, 3 and 9 give 4.
    f.average = sum / double(perAp.size());
    return f;
}

QString gdGbStr(double x)
{
    if (x >= 1)
        return DartFormat::toStringAsFixed(x, 2) + QStringLiteral(" GB");
    // 1 GB is 1024 MB here, so 0.5 becomes "512 MB". Anything under 1 MB, 0 included, ends up as
    // "<1 MB".
    if (x * 1024 >= 1)
        return QString::number(DartFormat::round(x * 1024)) + QStringLiteral(" MB");
    return QStringLiteral("<1 MB");
}

QString gdUserChartTitle(const AppStrings& s, const std::vector<double>& userBuckets, int liveSessions)
{
    if (userBuckets.empty())
        return s.naAggPeaks(liveSessions);
    const double top = *std::max_element(userBuckets.begin(), userBuckets.end());
    return s.naAggPeaks(int(DartFormat::round(top)));
}

QString gdDataChartTitle(const AppStrings& s, GdSlicer slicer, const std::vector<double>& dataTrend, double periodTotalGb)
{
    double total = 0;
    bool anyAbove = false;
    for (double v : dataTrend) {
        total += v;
        anyAbove = anyAbove || v > 0;
    }
    // Buckets that are all 0 say nothing about the volume, so the period total stands in for their
    // sum.
    if (!anyAbove)
        total = periodTotalGb;
    const QString amount = s.smLtrLocal(gdGbStr(total));
    switch (slicer) {
    case GdSlicer::day:
        return s.naTotalDataPerDay(amount);
    case GdSlicer::week:
        return s.naTotalDataPerWeek(amount);
    case GdSlicer::month:
        return s.naTotalDataPerMonth(amount);
    case GdSlicer::year:
        return s.naTotalDataPerYear(amount);
    }
    return {};
}

QString gdDistinctLoginsLabel(const AppStrings& s, std::int64_t uniqueUsers)
{
    return s.naDistinctLogins(int(uniqueUsers));
}

QString gdSlicerPillText(const AppStrings& s, GdSlicer slicer)
{
    switch (slicer) {
    case GdSlicer::day:
        return s.naSlicerHours();
    case GdSlicer::week:
        return s.naSlicerDays();
    case GdSlicer::month:
        return s.naSlicerWeeks();
    case GdSlicer::year:
        return s.naSlicerMonths();
    }
    return {};
}

QString gdSlicerLabel(const AppStrings& s, GdSlicer slicer)
{
    switch (slicer) {
    case GdSlicer::day:
        return s.naPeriodToday();
    case GdSlicer::week:
        return s.naPeriodWeek();
    case GdSlicer::month:
        return s.naPeriodMonth();
    case GdSlicer::year:
        return s.rptThisYear();
    }
    return {};
}

bool gdLoopBannerShown(LoopStatus status, LoopStatus dismissed)
{
    return status != LoopStatus::clear && status != dismissed;
}

GdLoopBannerText gdLoopBannerText(const AppStrings& s, LoopStatus status, const LoopSignal& signal)
{
    GdLoopBannerText t;
    // U+FE0F after the warning sign asks for its emoji form. Any status but critical gets the
    // "suspected" title, clear included, so gdLoopBannerShown has to be asked first.
    t.title = QString(QChar(0x26A0)) + QChar(0xFE0F) + QStringLiteral("  ") + (status == LoopStatus::critical ? s.naLoopStorm() : s.naLoopSuspected());
    t.summary = signal.summary;
    // Takes the first five culprits in the order the signal lists them.
    for (std::size_t i = 0; i < signal.culprits.size() && i < 5; ++i) {
        const LoopInterfaceStat& c = signal.culprits[i];
        t.chips.push_back(c.friendlyName + QStringLiteral("  •  ") + c.ratioLabel() + QStringLiteral(" broadcast"));
    }
    return t;
}

}  // namespace kiv
