#pragma once
// What the benchmarks share: milliseconds of a timer, the process's CPU time, the median of runs,
// the figure's text (two decimals below 10, one above), and waiting for a coroutine on a nested
// event loop.

#include "core/utils/dart_format.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QString>

#include <sys/resource.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace kiv::bench {

inline double ms(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// User and system CPU time of every thread of the process since `start()`: over the wall time of
// the same stretch, how many cores were busy on average.
class CpuTimer {
public:
    void start() { m_startMs = nowMs(); }
    double elapsedMs() const { return nowMs() - m_startMs; }

private:
    static double nowMs()
    {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const auto toMs = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
        return toMs(usage.ru_utime) + toMs(usage.ru_stime);
    }
    double m_startMs = 0;
};

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

inline QString fixed(double value)
{
    return DartFormat::toStringAsFixed(value, value < 10 ? 2 : 1);
}

template <typename T>
T await(QCoro::Task<T>&& task)
{
    return QCoro::waitFor(std::move(task));
}

// Runs the event loop until `done` holds; false when `limitMs` passed first.
inline bool waitUntil(const std::function<bool()>& done, int limitMs = 60'000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

}  // namespace kiv::bench
