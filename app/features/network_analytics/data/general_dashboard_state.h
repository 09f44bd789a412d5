#pragma once
// The general dashboard's state: the chosen period, one fetched snapshot per period (fresh for
// 90 s, so switching periods is immediate), the figures shown, the spinner, and the loop alarm.
// It refreshes every 15 s while its tab is selected, on every fleet revision while selected, and
// silently when the tab becomes selected again; it retries up to five times, 300 ms apart, while
// the history reads all zero; and once, 3 s after the first refresh, it fetches the other periods
// 400 ms apart. A refresh overtaken by a newer one only feeds the cache. Every wait runs on the
// process clock; after each one the state checks that it still exists, so work left running
// when its view closes touches nothing.
//
// It opens with the loop detector's current verdict, so an alarm already in force shows at once.

#include "core/domain/fleet/gd_period_stats.h"
#include "core/domain/fleet/modem_fleet_stat.h"
#include "core/services/loop_detector.h"
#include "features/network_analytics/utils/dashboard_periods.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>

#include <chrono>
#include <map>
#include <memory>
#include <vector>

namespace kiv {

class ClockTicker;
class ModemFleetService;
class WakeableDelay;

// One fetched period, never changed once built.
struct GdSnap {
    std::vector<double> userBuckets;  // peak concurrent users, the current bucket raised to the live count
    std::vector<double> dataBuckets;  // GB
    std::vector<bool> userGaps;
    std::vector<bool> dataGaps;
    GdPeriodStats stats;
    QDateTime fetchedAt;  // when the fetch began
};

class GeneralDashboardState : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kRefreshInterval{15'000};
    static constexpr std::chrono::milliseconds kFreshFor{90'000};
    static constexpr std::chrono::milliseconds kRetryPause{300};
    static constexpr int kRetries = 5;
    static constexpr std::chrono::milliseconds kPrefetchAfter{3'000};
    static constexpr std::chrono::milliseconds kPrefetchPause{400};

    GeneralDashboardState(ModemFleetService& fleet, LoopDetector& loops, QObject* parent = nullptr);
    ~GeneralDashboardState() override;

    // After the view's first frame: the first refresh, then the retries while empty and the
    // prefetch. Once.
    void start();
    // Whether the dashboard's tab is the selected one.
    void setActive(bool active);
    // A tap on a period pill (also on the one already chosen).
    void selectSlicer(GdSlicer slicer);
    void dismissLoopBanner();

    GdSlicer slicer() const { return m_slicer; }
    bool isActive() const { return m_visible; }
    bool loading() const { return m_loading; }
    const std::vector<double>& userBuckets() const { return m_userBuckets; }
    const std::vector<double>& dataBuckets() const { return m_dataBuckets; }
    // The buckets, or zeros of the period's count while there are none.
    std::vector<double> userTrend() const;
    std::vector<double> dataTrend() const;
    const std::vector<bool>& userGaps() const { return m_userGaps; }
    const std::vector<bool>& dataGaps() const { return m_dataGaps; }
    const GdPeriodStats& periodStats() const { return m_periodStats; }
    const std::map<GdSlicer, GdSnap>& snaps() const { return m_snaps; }
    int refreshGeneration() const { return m_refreshGen; }
    bool prefetchStarted() const { return m_prefetchStarted; }
    // Fetches begun (refreshes and prefetches), and those not answered yet.
    int fetchCount() const { return m_fetchCount; }
    int pendingFetches() const { return *m_inFlight; }

    LoopStatus loopStatus() const { return m_loopStatus; }
    const LoopSignal& loopSignal() const { return m_loopSignal; }
    LoopStatus dismissedLoop() const { return m_dismissedLoop; }
    bool loopBannerShown() const;

    // The fleet it reads (access-point rows, live sessions, alias keys).
    ModemFleetService& fleet() const { return m_fleet; }

    // Builds the snapshot of a period at the process clock's now.
    QCoro::Task<GdSnap> fetchSnap(GdSlicer slicer);

signals:
    // Anything shown changed: the view re-reads.
    void changed();

private:
    QCoro::Task<void> refreshTrend(bool silent);
    QCoro::Task<void> scheduleRetryRefresh(int triesLeft);
    QCoro::Task<void> prefetchOtherSlicers();
    QCoro::Task<void> firstRefresh();
    void applySnap(const GdSnap& snap);
    void clearShown();
    bool shownAllZero() const;
    void onTick();
    void onRevision();
    void onLoopStatus(LoopStatus status);
    // A wait on the process clock that the state's end cuts short, so that no waiting step
    // outlives it (the step then finds the state gone).
    std::shared_ptr<WakeableDelay> startWait(std::chrono::milliseconds duration);

    ModemFleetService& m_fleet;
    LoopDetector& m_loops;
    std::unique_ptr<ClockTicker> m_refreshTimer;
    GdSlicer m_slicer = GdSlicer::day;
    std::map<GdSlicer, GdSnap> m_snaps;
    int m_refreshGen = 0;
    bool m_started = false;
    bool m_prefetchStarted = false;
    bool m_visible = true;
    std::vector<double> m_userBuckets;
    std::vector<double> m_dataBuckets;
    std::vector<bool> m_userGaps;
    std::vector<bool> m_dataGaps;
    GdPeriodStats m_periodStats;
    bool m_loading = false;
    LoopStatus m_loopStatus = LoopStatus::clear;
    LoopSignal m_loopSignal;
    LoopStatus m_dismissedLoop = LoopStatus::clear;
    int m_fetchCount = 0;
    // Shared with the fetches, which may end after this state.
    std::shared_ptr<int> m_inFlight = std::make_shared<int>(0);
    std::vector<std::weak_ptr<WakeableDelay>> m_waits;
};

}  // namespace kiv
