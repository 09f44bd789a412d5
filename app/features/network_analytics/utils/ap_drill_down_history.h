#pragma once
// The figures of one access point's drill-down: its four periods (last 24 hours, 7 days, 30 days
// and this calendar year, all ending now), the names under which its history may be stored (its
// key with and without "hs-", a server's name, its registered MAC in both forms, its other history
// names), and each period's volume, peak users and bar fraction.

#include "core/data/local/analytics_database.h"
#include "core/domain/fleet/modem_fleet_stat.h"

#include <QDateTime>
#include <QSet>
#include <QString>

#include <array>
#include <vector>

namespace kiv {

class AppStrings;

class ApDrillDownHistory {
public:
    struct Period {
        QString label;  // the internal label
        QDateTime start;
    };
    struct PeriodRow {
        QString label;
        double gb = 0.0;
        std::int64_t peakUsers = 0;
        bool operator==(const PeriodRow&) const = default;
    };

    static std::array<Period, 4> periods(const QDateTime& now);
    // Lower-case names; the registry maps an access-point key to its MAC (exact-case look-ups).
    static QSet<QString> names(const ModemFleetStat& stat, const OrderedMap<QString, QString>& macRegistry,
                               const QSet<QString>& aliasKeys);
    // One row per period, in order, from the periods' summaries.
    static std::vector<PeriodRow> rows(const std::array<ApPeriodSummary, 4>& summaries, const QSet<QString>& names);
    // The grid shows when a row has data or users.
    static bool hasHistory(const std::vector<PeriodRow>& rows);
    // The bar's share of the largest volume, 0..1.
    static double barFraction(double gb, const std::vector<PeriodRow>& rows);
    // "1.00 GB", "512 MB", "0 MB" (above 0) or "—".
    static QString volumeText(double gb);
    static QString periodLabel(const QString& label, const AppStrings& s);
};

}  // namespace kiv
