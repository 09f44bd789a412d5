#pragma once
// What the benchmarks share: milliseconds of a timer, the process's CPU time, the median of runs,
// the figure's text (two decimals below 10, one above), and waiting for a coroutine on a nested
// event loop.

#include "core/utils/dart_format.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QString>
#include <QTimer>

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

// Runs the event loop until `done` holds; false when `limitMs` passed first. `done` is checked
// each time the loop has handled what was pending, and between events the thread sleeps as the
// application's own loop does. A wait that kept calling processEvents() would keep the UI thread
// runnable all along: on a machine with two cores the scheduler then counts it as a busy thread
// beside the database thread and the workers, and a tick the meter waits for queues behind their
// slices, which no user's event loop ever does.
inline bool waitUntil(const std::function<bool()>& done, int limitMs = 60'000)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &loop, [&] {
        if (done())
            loop.quit();
    });
    limit.start(limitMs);
    loop.exec();
    return done();
}

}  // namespace kiv::bench
