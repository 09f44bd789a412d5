/*
 * Gathers the usage history of one access point over four periods and formats it for display.
 * names() collects the lower-case spellings under which the history may be stored, and rows()
 * matches each period's summary against them. The resulting rows feed hasHistory() and
 * barFraction(). periods(), rows() and periodLabel() share the label constants, and the first two
 * must also keep the same order.
 */
#include "ap_drill_down_history.h"

#include "core/locale/app_strings.h"
#include "core/utils/dart_format.h"

#include <algorithm>

namespace kiv {

namespace {

const QString kLast24h = QStringLiteral("Last 24 Hours");
const QString kLast7d = QStringLiteral("Last 7 Days");
const QString kLast30d = QStringLiteral("Last 30 Days");
const QString kThisYear = QStringLiteral("This Year");
const QString kServerPrefix = QStringLiteral("Server: ");

// Drops the prefix in any letter case, but only once.
QString withoutHs(const QString& name)
{
    return name.startsWith(QLatin1String("hs-"), Qt::CaseInsensitive) ? name.mid(3) : name;
}

void add(QSet<QString>& names, const QString& name)
{
    if (!name.isEmpty())
        names.insert(name.toLower());
}

}  // namespace

std::array<ApDrillDownHistory::Period, 4> ApDrillDownHistory::periods(const QDateTime& now)
{
    // The first three are rolling windows (7 x 86,400 = 604,800 seconds). The last starts at local
    // midnight on 1 January, so early in the year it can be the shortest.
    return {{{kLast24h, now.addSecs(-86'400)},
             {kLast7d, now.addSecs(-604'800)},
             {kLast30d, now.addSecs(-2'592'000)},
             {kThisYear, QDateTime(QDate(now.date().year(), 1, 1), QTime(0, 0))}}};
}

QSet<QString> ApDrillDownHistory::names(const ModemFleetStat& stat, const OrderedMap<QString, QString>& macRegistry,
                                        const QSet<QString>& aliasKeys)
{
    QSet<QString> names;
    const QString& key = stat.apKey;
    add(names, key);
    add(names, withoutHs(key));
    if (stat.displayName.startsWith(kServerPrefix))
        add(names, withoutHs(stat.displayName.mid(kServerPrefix.size())));
    std::optional<QString> mac = macRegistry.value(key);
    // A missing or empty entry under the full key leads to a second try without "hs-".
    if (!mac || mac->isEmpty())
        mac = macRegistry.value(withoutHs(key));
    if (mac && !mac->isEmpty()) {
        add(names, *mac);
        add(names, QString(*mac).replace(QLatin1Char(':'), QLatin1Char('-')));
        add(names, QString(*mac).replace(QLatin1Char('-'), QLatin1Char(':')));
    }
    for (const QString& alias : aliasKeys) {
        add(names, alias);
        add(names, withoutHs(alias));
    }
    return names;
}

std::vector<ApDrillDownHistory::PeriodRow> ApDrillDownHistory::rows(const std::array<ApPeriodSummary, 4>& summaries,
                                                                     const QSet<QString>& names)
{
    const QString labels[4] = {kLast24h, kLast7d, kLast30d, kThisYear};
    std::vector<PeriodRow> rows;
    for (std::size_t i = 0; i < summaries.size(); ++i) {
        PeriodRow row{labels[i]};
        for (const auto& [name, figures] : summaries[i]) {
            // The stored name is tried with and without its prefix, so "HS-Roof" matches a
            // collected "roof".
            if (!names.contains(name.toLower()) && !names.contains(withoutHs(name).toLower()))
                continue;
            // Volumes add up over matching names, but peaks need not coincide, so the highest
            // counts: 3 GB with 5 users and 2 GB with 8 give 5 GB and 8 users.
            row.gb += figures.totalGb;
            row.peakUsers = std::max(row.peakUsers, figures.peakUsers);
        }
        rows.push_back(row);
    }
    return rows;
}

bool ApDrillDownHistory::hasHistory(const std::vector<PeriodRow>& rows)
{
    return std::any_of(rows.begin(), rows.end(), [](const PeriodRow& r) { return r.gb != 0 || r.peakUsers > 0; });
}

double ApDrillDownHistory::barFraction(double gb, const std::vector<PeriodRow>& rows)
{
    double largest = 0;
    for (const PeriodRow& r : rows)
        largest = std::max(largest, r.gb);
    // Without rows or volume there is nothing to divide by, so the bar stays empty.
    if (!(largest > 0))
        return 0;
    return std::clamp(gb / largest, 0.0, 1.0);
}

QString ApDrillDownHistory::volumeText(double gb)
{
    // Written as a negation so that NaN gets the dash too, like zero and negative volumes.
    if (!(gb > 0))
        return QStringLiteral("—");
    if (gb >= 1)
        return DartFormat::toStringAsFixed(gb, 2) + QStringLiteral(" GB");
    // Uses 1,024 MB to the GB: 0.5 gives "512 MB".
    return DartFormat::toStringAsFixed(gb * 1024, 0) + QStringLiteral(" MB");
}

QString ApDrillDownHistory::periodLabel(const QString& label, const AppStrings& s)
{
    if (label == kLast24h)
        return s.rptLast24h();
    if (label == kLast7d)
        return s.rptLast7d();
    if (label == kLast30d)
        return s.rptLast30d();
    if (label == kThisYear)
        return s.rptThisYear();
    // An unknown label is shown unchanged.
    return label;
}

}  // namespace kiv
