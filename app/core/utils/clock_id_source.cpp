/*
 * Hands out strictly increasing stamps by comparing the clock with the last value under one mutex.
 */
#include "clock_id_source.h"

#include "clock.h"

#include <algorithm>

namespace kiv {

ClockIdSource& ClockIdSource::instance()
{
    static ClockIdSource source;
    return source;
}

std::int64_t ClockIdSource::nextMs()
{
    const std::int64_t now = clock().nowMs();
    std::lock_guard lock(m_mutex);
    // With m_last at 1000, a clock reading of 1000 gives 1001, and a later reading of 990 gives
    // 1002.
    m_last = std::max(now, m_last + 1);
    return m_last;
}

std::int64_t ClockIdSource::nextUs()
{
    const std::int64_t now = clock().nowUs();
    std::lock_guard lock(m_mutex);
    m_lastUs = std::max(now, m_lastUs + 1);
    return m_lastUs;
}

QString ClockIdSource::nextId(const QString& prefix)
{
    return prefix + QString::number(nextMs());
}

void ClockIdSource::reset()
{
    std::lock_guard lock(m_mutex);
    m_last = 0;
    m_lastUs = 0;
}

}  // namespace kiv
