/*
 * Keeps a list of request times per client, which a timer started at construction prunes through
 * gc().
 */
#include "vending_rate_limiter.h"

#include "core/utils/clock.h"

namespace kiv {

VendingRateLimiter::VendingRateLimiter(QObject* parent) : QObject(parent)
{
    m_gcTimer.setInterval(kGcIntervalMs);
    connect(&m_gcTimer, &QTimer::timeout, this, &VendingRateLimiter::gc);
    m_gcTimer.start();
}

void VendingRateLimiter::record(const QString& clientKey)
{
    m_buckets[clientKey].timesMs.push_back(clock().nowMs());
}

void VendingRateLimiter::gc()
{
    const std::int64_t limit = clock().nowMs() - kWindowMs;
    for (auto it = m_buckets.begin(); it != m_buckets.end();) {
        // A time exactly at the limit stays.
        std::erase_if(it->timesMs, [limit](std::int64_t t) { return t < limit; });
        // Erasing yields the next bucket, so the loop advances once either way.
        it = it->timesMs.empty() ? m_buckets.erase(it) : std::next(it);
    }
}

int VendingRateLimiter::requestCount(const QString& clientKey) const
{
    const auto it = m_buckets.constFind(clientKey);
    // Counts stored times, including expired ones until gc() next runs.
    return it == m_buckets.constEnd() ? 0 : int(it->timesMs.size());
}

}  // namespace kiv
