/*
 * Prepares the access point report table: which rows show and in what order, how they split into
 * pages, and the text and grades in their cells. filteredStats drops rows and passes the rest to
 * sortedStats, which picks a sort key for sortedByKey; page then cuts the row count into a range,
 * and its index and page count suit pageButtons. healthScore feeds both the health column's
 * sorting and the bands behind healthLabel. The functions work on their arguments alone and keep
 * no state between calls.
 */
#include "system_reports_table.h"

#include "core/data/local/analytics_database.h"
#include "core/locale/app_strings.h"
#include "core/utils/dart_format.h"
#include "core/utils/kiv_formatters.h"

#include <algorithm>
#include <cmath>

namespace kiv {

namespace {

const QString kHotspotServerZone = QStringLiteral("Hotspot Server");
const QString kNoLocation = QStringLiteral("No Location");

double dataGb(const ModemFleetStat& s) { return s.rxGb + s.txGb; }

// <0, 0 or >0 for one key.
template <typename T>
int compareValues(const T& a, const T& b)
{
    // Needs nothing but operator< from the key type, so numbers, strings and durations all fit.
    return a < b ? -1 : (b < a ? 1 : 0);
}

// The rows in the stable order of `key(row)`: each key is read once (an uptime asks the zone of a
// local time, a health score is a computation), and the rows move once, not at every merge.
template <typename Key>
std::vector<ModemFleetStat> sortedByKey(std::vector<ModemFleetStat> rows, bool ascending, Key key)
{
    using Value = decltype(key(rows.front()));
    std::vector<std::pair<Value, std::size_t>> keyed;
    keyed.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        keyed.emplace_back(key(rows[i]), i);
    // Descending order swaps the test instead of reversing the result, so rows with equal keys
    // keep their incoming order in both directions.
    std::stable_sort(keyed.begin(), keyed.end(), [ascending](const auto& a, const auto& b) {
        const int c = compareValues(a.first, b.first);
        return ascending ? c < 0 : c > 0;
    });
    std::vector<ModemFleetStat> sorted;
    sorted.reserve(rows.size());
    // Each index occurs once in `keyed`, so no row is read after it has been moved from.
    for (const auto& entry : keyed)
        sorted.push_back(std::move(rows[entry.second]));
    return sorted;
}

}  // namespace

// Status 2 scores 0 whatever else is known. Otherwise SNR and CCQ decide if either is above 0, and
// without them the score is an estimate from status, users and data.
int SystemReportsTable::healthScore(const ModemFleetStat& stat)
{
    const int status = stat.statusCode();
    if (status == 2)
        return 0;
    const std::int64_t snr = stat.avgSnr;
    const std::int64_t ccq = stat.avgCcq;
    if (ccq > 0 || snr > 0) {
        // SNR 10 maps to 0 % and 40 to 100 %; a missing one counts as 50 %. A missing CCQ borrows
        // the SNR percentage. SNR 25 with CCQ 80 gives 30 + 40 + 10 = 80; SNR 25 alone gives 30 +
        // 25 + 10 = 65.
        const double snrPct = snr < 1 ? 50.0 : std::clamp((double(snr) - 10.0) / 30.0 * 100.0, 0.0, 100.0);
        const double ccqPct = ccq > 0 ? std::clamp(double(ccq), 0.0, 100.0) : snrPct;
        const std::int64_t score = DartFormat::round(30.0 + 0.5 * ccqPct + 0.2 * snrPct);
        return int(std::clamp<std::int64_t>(score, 0, 100));
    }
    if (status == 1)
        return 62;
    // With 20 users and 2 GB this reaches 72 + 3 + 2 + 1 = 78, its highest result. Scores without
    // signal readings thus run from 62 to 78 and stay in the "good" band unless the status is 2.
    int score = stat.users < 5 ? 68 : 72;
    if (stat.users >= 15)
        score += 3;
    const double gb = dataGb(stat);
    if (gb >= 0.1)
        score += 2;
    if (gb >= 1.0)
        score += 1;
    return std::clamp(score, 0, 100);
}

SystemReportsTable::HealthBand SystemReportsTable::healthBand(int score)
{
    // Each limit belongs to the higher band: 80 is excellent, 79 is good.
    if (score >= 80)
        return HealthBand::excellent;
    if (score >= 60)
        return HealthBand::good;
    if (score >= 40)
        return HealthBand::fair;
    return HealthBand::poor;
}

QString SystemReportsTable::healthLabel(int score, const AppStrings& s)
{
    switch (healthBand(score)) {
    case HealthBand::excellent:
        return s.rptHealthExcellent();
    case HealthBand::good:
        return s.rptHealthGood();
    case HealthBand::fair:
        return s.rptHealthFair();
    case HealthBand::poor:
        break;
    }
    return s.rptHealthPoor();
}

bool SystemReportsTable::zoneChipShown(const ModemFleetStat& stat)
{
    // Hides a zone that is empty, is the general server name, or merely repeats the row's own MAC
    // address.
    return !stat.zone.isEmpty() && stat.zone != kHotspotServerZone && stat.zone != stat.macAddress;
}

bool SystemReportsTable::hasRealZone(const ModemFleetStat& stat)
{
    // Stricter than the chip: a row in the seed zone may show a chip and still not count as having
    // a real zone.
    return zoneChipShown(stat) && stat.zone != QLatin1String(AnalyticsDatabase::activeSeedZone);
}

std::vector<ModemFleetStat> SystemReportsTable::filteredStats(std::vector<ModemFleetStat> all, int view,
                                                              const QString& zone, LoopStatus loopStatus, Sort sort)
{
    // The loop verdict covers the whole network, so this view is either empty or lets every row
    // through to the zone filter.
    if (view == loopedAps && loopStatus == LoopStatus::clear)
        return {};
    std::vector<ModemFleetStat> kept;
    kept.reserve(all.size());
    // `all` is this function's own copy, so kept rows can be moved out of it.
    for (ModemFleetStat& stat : all) {
        if (view == activeAps && stat.users <= 0)
            continue;
        if (zone != kAllZones && stat.zone != zone)
            continue;
        kept.push_back(std::move(stat));
    }
    return sortedStats(std::move(kept), sort);
}

std::vector<ModemFleetStat> SystemReportsTable::sortedStats(std::vector<ModemFleetStat> rows, Sort sort)
{
    if (rows.size() < 2)
        return rows;
    const bool up = sort.ascending;
    switch (sort.key) {
    case byStatus:
        return sortedByKey(std::move(rows), up, [](const ModemFleetStat& s) { return s.statusCode(); });
    case byName:  // code-unit order, case kept
        return sortedByKey(std::move(rows), up, [](const ModemFleetStat& s) { return s.displayName; });
    case byMac:
        return sortedByKey(std::move(rows), up, [](const ModemFleetStat& s) { return s.macAddress; });
    case byUsers:
        return sortedByKey(std::move(rows), up, [](const ModemFleetStat& s) { return s.users; });
    case byData:
        return sortedByKey(std::move(rows), up, [](const ModemFleetStat& s) { return dataGb(s); });
    case byHealth:
        return sortedByKey(std::move(rows), up, [](const ModemFleetStat& s) { return healthScore(s); });
    // An unknown sort key also lands here and sorts by uptime.
    case byUptime:
    case byLoop:  // the loop verdict is network-wide: its column sorts by uptime
    default:
        return sortedByKey(std::move(rows), up, [](const ModemFleetStat& s) { return KivFormatters::apUptimeDuration(s); });
    }
}

SystemReportsTable::Sort SystemReportsTable::headerClicked(Sort current, int key)
{
    if (current.key == key)
        return {key, !current.ascending};
    // A newly chosen column starts in descending order, so the first click on users puts the
    // busiest rows on top.
    return {key, false};
}

SystemReportsTable::Page SystemReportsTable::page(std::size_t total, int requested)
{
    Page p;
    p.total = int(total);
    // Rounds up, so one row beyond a full page adds a page.
    const int needed = int((total + kPageSize - 1) / kPageSize);
    // An empty table still has one page, with a count of 0. The cap limits the pages but not
    // p.total, which keeps the full row count.
    p.pages = std::clamp(needed, 1, kMaxPages);
    p.index = std::clamp(requested, 0, p.pages - 1);
    p.first = std::size_t(p.index) * kPageSize;
    // The values are unsigned, so total - first must not be computed once first has reached total.
    p.count = p.first < total ? std::min<std::size_t>(kPageSize, total - p.first) : 0;
    return p;
}

// Lists the first page, up to two pages either side of `index`, and the last page, with nullopt
// marking a jump. Index 5 of 12 pages gives 0, gap, 3, 4, 5, 6, 7, gap, 11. The loop leaves out
// both end pages because they are added separately and would appear twice.
std::vector<std::optional<int>> SystemReportsTable::pageButtons(int index, int pages)
{
    std::vector<int> shown{0};
    for (int i = index - 2; i <= index + 2; ++i)
        if (i > 0 && i < pages - 1)
            shown.push_back(i);
    if (pages > 1)
        shown.push_back(pages - 1);
    std::vector<std::optional<int>> buttons;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (i > 0 && shown[i] - shown[i - 1] > 1)
            buttons.push_back(std::nullopt);
        buttons.push_back(shown[i]);
    }
    return buttons;
}

// A selected zone that has left the list falls back to all zones.
QString SystemReportsTable::shownZone(const QString& zone, const QStringList& zones)
{
    return zones.contains(zone) ? zone : kAllZones;
}

QStringList SystemReportsTable::zonesOf(const QStringList& availableLocations)
{
    QStringList zones;
    for (const QString& z : availableLocations)
        if (z != kNoLocation)
            zones << z;
    return zones;
}

QString SystemReportsTable::gbStr(double gb)
{
    // The negated test catches NaN as well as 0 and negative values.
    if (!(gb > 0))
        return QStringLiteral("0 MB");
    if (gb < 1)
        return DartFormat::toStringAsFixed(gb * 1024, 0) + QStringLiteral(" MB");
    return DartFormat::toStringAsFixed(gb, 2) + QStringLiteral(" GB");
}

SystemReportsTable::UptimePill SystemReportsTable::uptimePill(const ModemFleetStat& stat, std::chrono::seconds uptime)
{
    if (stat.statusCode() == 2)
        return UptimePill::none;
    // The cast cuts off part hours, so 47 h 59 min counts as 47 and is still amber.
    const auto hours = std::chrono::duration_cast<std::chrono::hours>(uptime).count();
    if (hours >= 48)
        return UptimePill::red;
    if (hours >= 24)
        return UptimePill::amber;
    return UptimePill::none;
}

QString SystemReportsTable::loopDurStr(LoopStatus status, const QDateTime& since, const QDateTime& now)
{
    // A start later than `now` counts as 0 seconds instead of a negative duration.
    const std::int64_t total = status == LoopStatus::clear ? 0 : std::max<std::int64_t>(0, since.secsTo(now));
    const std::int64_t days = total / 86'400;
    // Hours and minutes are running totals, so the larger unit is subtracted when formatting:
    // 93,780 s is 26 hours and reads "1d 2h", 3,725 s is 62 minutes and reads "1h 2m".
    const std::int64_t hours = total / 3600;
    const std::int64_t minutes = total / 60;
    if (days > 0)
        return QStringLiteral("%1d %2h").arg(days).arg(hours - 24 * days);
    if (hours < 1)
        return QStringLiteral("%1m %2s").arg(minutes).arg(total - 60 * minutes);
    return QStringLiteral("%1h %2m").arg(hours).arg(minutes - 60 * hours);
}

QString SystemReportsTable::loopTooltip(const AppStrings& s, LoopStatus status, const LoopSignal& signal,
                                        const QDateTime& now)
{
    if (status == LoopStatus::clear)
        return s.rptNoLoopDetected();
    QStringList lines;
    // Only the first culprit is named, and its broadcast ratio follows after the duration. Without
    // culprits both lines are left out.
    if (!signal.culprits.empty())
        lines << s.rptCulprit(signal.culprits.front().friendlyName);
    lines << s.rptDuration(loopDurStr(status, signal.time, now));
    if (!signal.culprits.empty())
        lines << s.rptBroadcastRatio(signal.culprits.front().ratioLabel());
    if (!signal.summary.isEmpty())
        lines << signal.summary;
    return lines.join(QLatin1Char('\n'));
}

}  // namespace kiv
