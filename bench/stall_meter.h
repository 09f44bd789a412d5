#pragma once
// Measures the longest gap between the ticks of a 1 ms timer on the calling thread: the longest
// stall of its event loop while the timer runs. Beside the wall time, the thread's own CPU time
// between two ticks: on a busy machine a gap can be the scheduler's, the CPU time is the work's.
// On Linux the longest gap is also split into the thread's CPU time, its time runnable but waiting
// for a core (the run queue, from /proc/thread-self/schedstat), and the rest, when it slept:
// blocked on a lock or a wait, or asleep in the event loop. With KIV_STALL_TRACE set, every gap
// over 16 ms is told on stderr with its time (over N ms with KIV_STALL_TRACE_MS=N as well).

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
#include <cstdio>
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
    // (0 where the system does not tell). The rest of the gap it slept. After stopMs().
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
        if (m_tellGaps && gap > m_toldGapNs)
            tellGap(gap, cpu - m_lastCpu, waiting - m_lastWaiting);
        if (gap > m_longest) {
            m_longest = gap;
            m_longestGapCpu = cpu - m_lastCpu;
            m_longestGapWaiting = waiting - m_lastWaiting;
        }
        m_longestCpu = std::max(m_longestCpu, cpu - m_lastCpu);
        m_lastCpu = cpu;
        m_lastWaiting = waiting;
    }

    // One line on stderr per long gap, stamped with CLOCK_MONOTONIC: `perf record -k CLOCK_MONOTONIC`
    // stamps its samples on the same clock, so `perf report --time` can show what ran in that gap.
    static void tellGap(qint64 gap, qint64 cpu, qint64 waiting)
    {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        std::fprintf(stderr, "stall at %.6f: %.2f ms (cpu %.2f, run queue %.2f)\n", double(ts.tv_sec) + double(ts.tv_nsec) / 1e9,
                     double(gap) / 1e6, double(cpu) / 1e6, double(waiting) / 1e6);
    }

    // The thread's time spent runnable on a run queue ("<cpu ns> <run queue ns> <slices>").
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
    const bool m_tellGaps = qEnvironmentVariableIsSet("KIV_STALL_TRACE");
    const qint64 m_toldGapNs = toldGapNs();

    static qint64 toldGapNs()
    {
        const int ms = qEnvironmentVariableIntValue("KIV_STALL_TRACE_MS");
        return qint64(ms > 0 ? ms : 16) * 1'000'000;
    }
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
