#pragma once
// Measures the longest gap between the ticks of a 1 ms timer on the calling thread: the longest
// stall of its event loop while the timer runs. Beside the wall time, the thread's own CPU time
// between two ticks: on a busy machine a gap can be the scheduler's, the CPU time is the work's.

#include <QElapsedTimer>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <time.h>

#include <algorithm>
#include <memory>

namespace kiv::bench {

class StallMeter {
public:
    StallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, m_sinceTick.nsecsElapsed());
            m_sinceTick.restart();
            const qint64 cpu = threadCpuNs();
            m_longestCpu = std::max(m_longestCpu, cpu - m_lastCpu);
            m_lastCpu = cpu;
        });
    }
    void start()
    {
        m_longest = 0;
        m_longestCpu = 0;
        m_lastCpu = threadCpuNs();
        m_sinceTick.start();
        m_timer.start();
    }
    // The longest CPU time the thread spent between two ticks (after stopMs()).
    double longestCpuMs() const { return double(m_longestCpu) / 1e6; }
    double stopMs()
    {
        m_timer.stop();
        m_longest = std::max(m_longest, m_sinceTick.nsecsElapsed());
        return double(m_longest) / 1e6;
    }

private:
    static qint64 threadCpuNs()
    {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
    }

    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    qint64 m_longest = 0;
    qint64 m_longestCpu = 0;
    qint64 m_lastCpu = 0;
};

// The same meter on a thread of its own that does nothing else, run in the same moments as the
// work: the baseline of a stall. On a shared machine an idle thread's longest gap (and the CPU
// time charged to it meanwhile) is the machine's, not the program's.
class IdleThreadStallMeter {
public:
    IdleThreadStallMeter()
    {
        m_thread.start();
        m_context.moveToThread(&m_thread);
    }
    ~IdleThreadStallMeter()
    {
        if (m_meter)
            stopMs();
        m_thread.quit();
        m_thread.wait();
    }
    void start()
    {
        QMetaObject::invokeMethod(
            &m_context,
            [this] {
                m_meter = std::make_unique<StallMeter>();
                m_meter->start();
            },
            Qt::BlockingQueuedConnection);
    }
    double stopMs()
    {
        QMetaObject::invokeMethod(
            &m_context,
            [this] {
                m_longest = m_meter->stopMs();
                m_longestCpu = m_meter->longestCpuMs();
                m_meter.reset();
            },
            Qt::BlockingQueuedConnection);
        return m_longest;
    }
    // The most CPU time charged to the idle thread between two ticks (after stopMs()).
    double longestCpuMs() const { return m_longestCpu; }

private:
    QThread m_thread;
    QObject m_context;
    std::unique_ptr<StallMeter> m_meter;
    double m_longest = 0;
    double m_longestCpu = 0;
};

}  // namespace kiv::bench
