#pragma once
// What the access-point comparison table computes from the fleet's rows: the health score and
// its band, whether a zone was set by the operator, the view and zone filters, the sort by the
// clicked header, the page of ten rows and its buttons, and the texts and pills of a row (data
// volume, uptime pill, loop duration and its tooltip). Pure functions; the screen only shows them.

#include "core/domain/fleet/modem_fleet_stat.h"
#include "core/services/loop_detector.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstddef>
#include <optional>
#include <vector>

namespace kiv {

class AppStrings;

class SystemReportsTable {
public:
    static constexpr int kPageSize = 10;
    static constexpr int kMaxPages = 9999;
    static inline const QString kAllZones = QStringLiteral("All");

    // The AP views of the slicer.
    enum View { allAps = 0, activeAps = 1, loopedAps = 2 };
    // Sort keys of the column headers (several headers share key 1).
    enum SortKey { byStatus = 0, byName = 1, byMac = 2, byUsers = 3, byData = 4, byUptime = 5, byHealth = 6, byLoop = 7 };
    enum class HealthBand { excellent, good, fair, poor };
    enum class UptimePill { none, amber, red };

    struct Sort {
        int key = byUptime;
        bool ascending = false;
        bool operator==(const Sort&) const = default;
    };

    // 0..100: offline 0; with radio data from CCQ and SNR; else 62 without users, 68..78 by load.
    static int healthScore(const ModemFleetStat& stat);
    static HealthBand healthBand(int score);
    static QString healthLabel(int score, const AppStrings& s);
    // A zone the operator set: not empty, not the MAC, not a reserved value of the fleet or the
    // snapshot table.
    static bool hasRealZone(const ModemFleetStat& stat);
    // The zone column shows a chip (unlike hasRealZone, "ActiveSeed" does).
    static bool zoneChipShown(const ModemFleetStat& stat);

    // The table's list: the view's source, the zone, the looped view's rule, then the sort.
    static std::vector<ModemFleetStat> filteredStats(std::vector<ModemFleetStat> all, int view, const QString& zone,
                                                     LoopStatus loopStatus, Sort sort);
    // A stable sorted copy (rows of equal keys keep their order).
    static std::vector<ModemFleetStat> sortedStats(std::vector<ModemFleetStat> rows, Sort sort);
    // A click on a sortable header: the same key flips, another key sorts descending.
    static Sort headerClicked(Sort current, int key);

    struct Page {
        int total = 0;
        int pages = 1;
        int index = 0;      // the page shown (the requested one clamped)
        std::size_t first = 0;
        std::size_t count = 0;
        int from() const { return index * kPageSize + 1; }
        int to() const { return index * kPageSize + int(count); }
        bool operator==(const Page&) const = default;
    };
    static Page page(std::size_t total, int requested);
    // Page indexes of the footer in order, none where an ellipsis stands.
    static std::vector<std::optional<int>> pageButtons(int index, int pages);

    // The zone slicer's value: the stored zone while the registry still names it, else "All".
    static QString shownZone(const QString& zone, const QStringList& zones);
    // The registry's zones without "No Location".
    static QStringList zonesOf(const QStringList& availableLocations);

    // "0 MB", "512 MB", "1.23 GB".
    static QString gbStr(double gb);
    static UptimePill uptimePill(const ModemFleetStat& stat, std::chrono::seconds uptime);
    // "2d 5h", "4m 9s", "3h 12m"; the duration runs from the signal's time while the status is
    // not clear.
    static QString loopDurStr(LoopStatus status, const QDateTime& since, const QDateTime& now);
    static QString loopTooltip(const AppStrings& s, LoopStatus status, const LoopSignal& signal, const QDateTime& now);
    // The key that keeps a row (and its drill-down) across refreshes.
    static QString rowKey(const ModemFleetStat& stat) { return stat.apKey + QLatin1Char('_') + stat.macAddress; }
};

}  // namespace kiv
