#pragma once
// What the general dashboard computes from the figures it holds: each access point's users and
// data of the period (its history may be split between its key and other names, such as a MAC
// form), the average, largest and smallest per access point, the card and chart titles, the data
// volume text, and when the loop alarm banner shows.

#include "core/domain/fleet/gd_period_stats.h"
#include "core/domain/fleet/modem_fleet_stat.h"
#include "core/services/loop_detector.h"
#include "core/utils/ordered_map.h"
#include "features/network_analytics/utils/gd_slicer.h"

#include <QSet>
#include <QString>

#include <functional>
#include <vector>

namespace kiv {

class AppStrings;

// Per access point (keyed by display name; a later row of the same name replaces an earlier
// one): the peak users (the larger of its own and its other names' peaks) and the GB (its own
// plus its other names').
struct GdApFigures {
    OrderedMap<QString, double> users;
    OrderedMap<QString, double> data;
};

using GdAliasKeys = std::function<QSet<QString>(const ModemFleetStat&)>;

// `aliasKeys` gives the lower-case other history names of a row; a name is counted for the first
// row that asks for it, and never for a name another row is known by.
GdApFigures gdApFigures(const GdPeriodStats& stats, const std::vector<ModemFleetStat>& rows, const GdAliasKeys& aliasKeys);

struct GdCardFigures {
    double average = 0;
    double maximum = 0;
    double minimum = 0;
};
// All zero without entries.
GdCardFigures gdCardFigures(const OrderedMap<QString, double>& perAp);

// "1.23 GB", "512 MB", "<1 MB".
QString gdGbStr(double gb);
// "AGGREGATED AP PEAKS: " with the highest bucket, or the live session count while there are no
// buckets.
QString gdUserChartTitle(const AppStrings& s, const std::vector<double>& userBuckets, int liveSessions);
// "TOTAL DATA PER DAY: " … with the sum of the buckets when one is above 0, else the period total.
QString gdDataChartTitle(const AppStrings& s, GdSlicer slicer, const std::vector<double>& dataTrend, double periodTotalGb);
QString gdDistinctLoginsLabel(const AppStrings& s, std::int64_t uniqueUsers);
// The pill text ("Hours" …) and the period chip ("Today (24h)" …) of a slicer.
QString gdSlicerPillText(const AppStrings& s, GdSlicer slicer);
QString gdSlicerLabel(const AppStrings& s, GdSlicer slicer);

// The loop alarm shows for a status that is not clear and not the one the user closed; closing
// it hides it until a different non-clear status arrives.
bool gdLoopBannerShown(LoopStatus status, LoopStatus dismissed);
// The banner's text lines: the title, the summary (none when empty) and up to five culprit chips.
struct GdLoopBannerText {
    QString title;
    QString summary;
    std::vector<QString> chips;
};
GdLoopBannerText gdLoopBannerText(const AppStrings& s, LoopStatus status, const LoopSignal& signal);

}  // namespace kiv
