#pragma once
// The usage history of the fleet as the analytics screens read it: the figures of a calendar
// period, a bucketed trend of users or data, the other names under which one access point's
// history may be stored, and the twelve-month matrix of a year. Everything reads the database
// that ModemFleetService::init attached and answers with empty figures without one.
//
// The members may be called on a temporary ModemFleetHistory(fleet): the work holds the fleet
// and its database through guarded pointers, not this object.

#include "core/data/local/analytics_database.h"
#include "core/domain/fleet/ap_monthly_row.h"
#include "core/domain/fleet/gd_period_stats.h"
#include "core/domain/fleet/modem_fleet_stat.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QSet>
#include <QString>

#include <array>
#include <vector>

namespace kiv {

class ModemFleetService;

class ModemFleetHistory {
public:
    explicit ModemFleetHistory(ModemFleetService& fleet) : m_fleet(fleet) {}

    // Distinct users, the fleet's volume and the per-AP summary of [from, to). A failure is
    // logged and gives the empty value.
    QCoro::Task<GdPeriodStats> getCalendarPeriodStats(QDateTime from, QDateTime to);
    // The buckets of the request (GB or peak users) with its flags set where rows fell. Without a
    // database, or on a failure, bucketCount zeros and the flags as given.
    QCoro::Task<FleetBuckets> getCalendarTrend(FleetBucketsRequest request);
    // The lower-case names besides the key itself under which the access point's history may
    // be stored: its MAC in colon and dash forms, and the hotspot servers bound to its interface.
    QSet<QString> apHistoryAliasKeys(const ModemFleetStat& stat) const;
    // One row per access point that has history in the year, largest volume first. Failures
    // reach the caller.
    QCoro::Task<std::vector<ApMonthlyRow>> buildMonthlyMatrix(int year);

    // "No Data", "↑ Growing", "→ Stable" or "↓ Declining": July to December against January
    // to June.
    static QString trendLabel(const std::array<double, 12>& months);

private:
    ModemFleetService& m_fleet;
};

}  // namespace kiv
