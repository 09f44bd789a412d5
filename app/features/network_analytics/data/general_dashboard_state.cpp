/*
 * Holds the dashboard's figures for the selected period and keeps them current. Timer ticks, fleet
 * revisions, a return to view and a newly chosen period all lead to refreshTrend, which fetches a
 * snapshot, caches it per period in m_snaps and copies it into the shown members before changed()
 * is emitted. m_refreshGen lets only the newest refresh alter what is shown. After the first
 * refresh, separate steps retry an all-zero result and fetch the other periods ahead. The
 * coroutines may outlast this object, so they check a QPointer after each wait.
 */
#include "general_dashboard_state.h"

#include "core/fleet/modem_fleet_history.h"
#include "core/fleet/modem_fleet_service.h"
#include "core/utils/clock.h"
#include "core/utils/clock_ticker.h"
#include "core/utils/detach.h"
#include "core/utils/wakeable_delay.h"
#include "features/network_analytics/utils/general_dashboard_figures.h"

#include <QPointer>

#include <algorithm>

namespace kiv {

namespace {

// The three queries of a period run together; the live user count goes into the users series
// after they answer. Holds the fleet only through a guarded pointer.
QCoro::Task<GdSnap> fetchGdSnap(QPointer<ModemFleetService> fleet, GdSlicer slicer, QDateTime now, std::shared_ptr<int> inFlight)
{
    ++*inFlight;
    // Lowers the count on every way out, exceptions included. The count is shared, so it stays
    // valid if the dashboard state is destroyed first.
    struct Done {
        std::shared_ptr<int> count;
        ~Done() { --*count; }
    } done{std::move(inFlight)};
    const GdPeriod period = gdPeriod(slicer, now);
    GdSnap snap;
    snap.fetchedAt = now;
    if (!fleet)
        co_return snap;
    FleetBucketsRequest users{period.edges, period.bucketCount, std::vector<bool>(std::size_t(period.bucketCount), false),
                              period.start, false, period.end};
    // Copied before users is moved into its task below; both requests cover the same buckets and
    // differ in dataMode.
    FleetBucketsRequest data = users;
    data.dataMode = true;
    ModemFleetHistory history(*fleet);
    auto userTask = history.getCalendarTrend(std::move(users));
    auto dataTask = history.getCalendarTrend(std::move(data));
    auto statsTask = history.getCalendarPeriodStats(period.start, period.end);
    FleetBuckets userBuckets = co_await std::move(userTask);
    FleetBuckets dataBuckets = co_await std::move(dataTask);
    snap.stats = co_await std::move(statsTask);

    double live = 0;
    // Checked again because the fleet may have been destroyed during the waits; the live count
    // then stays 0.
    if (fleet)
        for (const ModemFleetStat& row : fleet->getStats())
            live += double(row.users);
    snap.userBuckets = std::move(userBuckets.values);
    snap.dataBuckets = std::move(dataBuckets.values);
    gdInjectLiveValues(period.bucketCount, period.edges, period.start, now, period.end, snap.userBuckets, live);
    // Only the values were moved out of the buckets above, so the flags can still be read here.
    snap.userGaps = gdGapMask(userBuckets.flags, period.start, period.end, period.edges, now);
    snap.dataGaps = gdGapMask(dataBuckets.flags, period.start, period.end, period.edges, now);
    co_return snap;
}

// An empty series counts as zero too, so a first fetch that failed and left nothing to show also
// leads to retries.
bool allZero(const std::vector<double>& values)
{
    return std::all_of(values.begin(), values.end(), [](double v) { return v == 0; });
}

}  // namespace

// The loop status and signal are read from the detector here because the connection below reports
// only later changes.
GeneralDashboardState::GeneralDashboardState(ModemFleetService& fleet, LoopDetector& loops, QObject* parent)
    : QObject(parent),
      m_fleet(fleet),
      m_loops(loops),
      m_refreshTimer(std::make_unique<ClockTicker>([this] { onTick(); })),
      m_loopStatus(loops.lastStatus()),
      m_loopSignal(loops.lastSignal())
{
    m_refreshTimer->start(kRefreshInterval);
    connect(&loops, &LoopDetector::statusChanged, this, &GeneralDashboardState::onLoopStatus);
    connect(&fleet, &ModemFleetService::revisionChanged, this, &GeneralDashboardState::onRevision);
}

GeneralDashboardState::~GeneralDashboardState()
{
    m_refreshTimer->stop();
    // The waiting steps resume from the event loop, after this state is gone, and stop there.
    for (const std::weak_ptr<WakeableDelay>& wait : m_waits)
        if (const std::shared_ptr<WakeableDelay> w = wait.lock())
            w->wake();
}

std::shared_ptr<WakeableDelay> GeneralDashboardState::startWait(std::chrono::milliseconds duration)
{
    // The waiting coroutine owns the delay and this list holds weak pointers, so finished waits
    // expire and are removed before a new one is added.
    std::erase_if(m_waits, [](const std::weak_ptr<WakeableDelay>& w) { return w.expired(); });
    std::shared_ptr<WakeableDelay> wait = WakeableDelay::start(duration);
    m_waits.push_back(wait);
    return wait;
}

void GeneralDashboardState::start()
{
    if (m_started)
        return;
    m_started = true;
    detach(firstRefresh());
}

QCoro::Task<void> GeneralDashboardState::firstRefresh()
{
    QPointer<GeneralDashboardState> self(this);
    co_await refreshTrend(false);
    if (!self)
        co_return;
    // Runs detached, so the retries do not hold up the prefetch below.
    if (shownAllZero())
        detach(scheduleRetryRefresh(kRetries));
    const std::shared_ptr<WakeableDelay> wait = startWait(kPrefetchAfter);
    co_await wait->wait();
    if (!self)
        co_return;
    co_await prefetchOtherSlicers();
}

void GeneralDashboardState::setActive(bool active)
{
    const bool wasVisible = m_visible;
    m_visible = active;
    // Refreshes only on the change from hidden to visible, and silently, so the old figures stay
    // up without a spinner.
    if (active && !wasVisible)
        detach(refreshTrend(true));
}

void GeneralDashboardState::selectSlicer(GdSlicer slicer)
{
    auto it = m_snaps.find(slicer);
    // A snapshot exactly kFreshFor old is already stale. A fresh one is shown at once and
    // refreshed silently; otherwise the figures are cleared and the refresh shows as loading.
    const bool fresh = it != m_snaps.end() && clock().nowMs() - it->second.fetchedAt.toMSecsSinceEpoch() < kFreshFor.count();
    m_slicer = slicer;
    if (fresh)
        applySnap(it->second);
    else
        clearShown();
    emit changed();
    detach(refreshTrend(fresh));
}

void GeneralDashboardState::dismissLoopBanner()
{
    // Stores which status was dismissed, not merely that one was, so gdLoopBannerShown can weigh
    // it against the current status.
    m_dismissedLoop = m_loopStatus;
    emit changed();
}

bool GeneralDashboardState::loopBannerShown() const
{
    return gdLoopBannerShown(m_loopStatus, m_dismissedLoop);
}

std::vector<double> GeneralDashboardState::userTrend() const
{
    // With nothing loaded, the caller still gets one zero per bucket of the selected period.
    return m_userBuckets.empty() ? std::vector<double>(std::size_t(gdBucketCount(m_slicer)), 0.0) : m_userBuckets;
}

std::vector<double> GeneralDashboardState::dataTrend() const
{
    return m_dataBuckets.empty() ? std::vector<double>(std::size_t(gdBucketCount(m_slicer)), 0.0) : m_dataBuckets;
}

QCoro::Task<GdSnap> GeneralDashboardState::fetchSnap(GdSlicer slicer)
{
    ++m_fetchCount;
    // The coroutine receives copies and a guarded pointer rather than this object, so it can
    // finish after the state is gone.
    return fetchGdSnap(&m_fleet, slicer, clock().now(), m_inFlight);
}

QCoro::Task<void> GeneralDashboardState::refreshTrend(bool silent)
{
    QPointer<GeneralDashboardState> self(this);
    // The period is fixed here because m_slicer may change during the fetch. If refresh 1 is for
    // one period and the user picks another, starting refresh 2, the late answer to 1 is cached
    // under its own period but not shown.
    const GdSlicer s = m_slicer;
    const int g = ++m_refreshGen;
    if (!silent) {
        m_loading = true;
        emit changed();
    }
    GdSnap snap;
    try {
        snap = co_await fetchSnap(s);
    } catch (...) {
        // The figures shown stay; the spinner stops unless a newer refresh runs.
        if (self && g == m_refreshGen && m_loading) {
            m_loading = false;
            emit changed();
        }
        co_return;
    }
    if (!self)
        co_return;
    auto it = m_snaps.find(s);
    // Answers can arrive out of order, so an older snapshot must not replace a newer one.
    if (it == m_snaps.end() || snap.fetchedAt > it->second.fetchedAt)
        m_snaps[s] = snap;
    if (g == m_refreshGen) {
        applySnap(snap);
        // A silent refresh that overtakes a loud one also ends that one's loading state, since the
        // older refresh no longer may.
        m_loading = false;
        emit changed();
    }
}

QCoro::Task<void> GeneralDashboardState::scheduleRetryRefresh(int triesLeft)
{
    QPointer<GeneralDashboardState> self(this);
    while (triesLeft > 0) {
        const std::shared_ptr<WakeableDelay> wait = startWait(kRetryPause);
        co_await wait->wait();
        if (!self)
            co_return;
        co_await refreshTrend(false);
        // Stops as soon as one shown value is not zero, or when the tries are used up.
        if (!self || !shownAllZero())
            co_return;
        --triesLeft;
    }
}

QCoro::Task<void> GeneralDashboardState::prefetchOtherSlicers()
{
    if (m_prefetchStarted)
        co_return;
    m_prefetchStarted = true;
    QPointer<GeneralDashboardState> self(this);
    for (GdSlicer slicer : kGdSlicers) {
        // Checked on each round, because the user may have opened a period during the earlier
        // waits.
        if (slicer == m_slicer || m_snaps.count(slicer))
            continue;
        const std::shared_ptr<WakeableDelay> wait = startWait(kPrefetchPause);
        co_await wait->wait();
        if (!self)
            co_return;
        try {
            GdSnap snap = co_await fetchSnap(slicer);
            if (!self)
                co_return;
            m_snaps[slicer] = std::move(snap);
        } catch (...) {
            if (!self)
                co_return;
            // A failed period is left for a later tap.
        }
    }
}

void GeneralDashboardState::applySnap(const GdSnap& snap)
{
    m_userBuckets = snap.userBuckets;
    m_dataBuckets = snap.dataBuckets;
    m_userGaps = snap.userGaps;
    m_dataGaps = snap.dataGaps;
    m_periodStats = snap.stats;
}

void GeneralDashboardState::clearShown()
{
    m_userBuckets.clear();
    m_dataBuckets.clear();
    m_userGaps.clear();
    m_dataGaps.clear();
    m_periodStats = GdPeriodStats{};
}

bool GeneralDashboardState::shownAllZero() const
{
    return allZero(m_userBuckets) && allZero(m_dataBuckets);
}

void GeneralDashboardState::onTick()
{
    if (!m_visible)
        return;
    // Emitted before the fetch, so listeners update on every visible tick, even when a running
    // load means no new refresh is started.
    emit changed();
    if (!m_loading)
        detach(refreshTrend(true));
}

void GeneralDashboardState::onRevision()
{
    // Revisions that arrive while hidden are skipped; setActive refreshes when the view returns.
    if (m_visible)
        detach(refreshTrend(false));
}

void GeneralDashboardState::onLoopStatus(LoopStatus status)
{
    m_loopStatus = status;
    m_loopSignal = m_loops.lastSignal();
    emit changed();
}

}  // namespace kiv
