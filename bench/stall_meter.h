#pragma once
// Measures the longest gap between the ticks of a 1 ms timer on the calling thread: the longest
// stall of its event loop while the timer runs. Beside the wall time, the thread's own CPU time
// between two ticks: on a busy machine a gap can be the scheduler's, the CPU time is the work's.
// On Linux it also splits the longest gap into the thread's CPU time, its time runnable but
// waiting for a core (the scheduler's run queue), and the rest, asleep: blocked on a lock or a
// wait, or idle in the event loop.

#include <QElapsedTimer>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <time.h>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <memory>

namespace kiv::bench {

class StallMeter {
public:
    StallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }
    ~StallMeter()
    {
#ifdef Q_OS_LINUX
        if (m_schedstat >= 0)
            ::close(m_schedstat);
#endif
    }
    StallMeter(const StallMeter&) = delete;
    StallMeter& operator=(const StallMeter&) = delete;

    void start()
    {
        m_longest = 0;
        m_longestCpu = 0;
        m_longestGapCpu = 0;
        m_longestGapWaiting = 0;
        m_lastCpu = threadCpuNs();
        m_lastWaiting = runQueueNs();
        m_sinceTick.start();
        m_timer.start();
    }
    // The longest CPU time the thread spent between two ticks (after stopMs()).
    double longestCpuMs() const { return double(m_longestCpu) / 1e6; }
    // Within the longest gap: the thread's CPU time, and its time runnable but not running
    // (Linux; 0 elsewhere). The rest of the gap it slept. After stopMs().
    double longestGapCpuMs() const { return double(m_longestGapCpu) / 1e6; }
    double longestGapWaitingMs() const { return double(m_longestGapWaiting) / 1e6; }
    double stopMs()
    {
        m_timer.stop();
        tick();
        return double(m_longest) / 1e6;
    }

private:
    void tick()
    {
        const qint64 gap = m_sinceTick.nsecsElapsed();
        m_sinceTick.restart();
        const qint64 cpu = threadCpuNs();
        const qint64 waiting = runQueueNs();
        if (gap > m_longest) {
            m_longest = gap;
            m_longestGapCpu = cpu - m_lastCpu;
            m_longestGapWaiting = waiting - m_lastWaiting;
        }
        m_longestCpu = std::max(m_longestCpu, cpu - m_lastCpu);
        m_lastCpu = cpu;
        m_lastWaiting = waiting;
    }

    // The calling thread's time spent runnable on a run queue, from /proc/thread-self/schedstat
    // ("<cpu ns> <run queue ns> <slices>"); 0 where there is none.
    qint64 runQueueNs()
    {
#ifdef Q_OS_LINUX
        if (m_schedstat == -2)
            m_schedstat = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
        if (m_schedstat < 0)
            return 0;
        char text[96];
        const ssize_t n = ::pread(m_schedstat, text, sizeof text - 1, 0);
        if (n <= 0)
            return 0;
        text[n] = 0;
        const char* p = text;
        while (*p && *p != ' ')
            ++p;
        qint64 value = 0;
        for (++p; *p >= '0' && *p <= '9'; ++p)
            value = value * 10 + (*p - '0');
        return value;
#else
        return 0;
#endif
    }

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
    qint64 m_longestGapCpu = 0;
    qint64 m_longestGapWaiting = 0;
    qint64 m_lastCpu = 0;
    qint64 m_lastWaiting = 0;
    int m_schedstat = -2;  // not opened yet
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
