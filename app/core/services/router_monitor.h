#pragma once
// What the router session's two monitor loops share. A monitor runs one loop at a time: start()
// begins a new generation, and a loop of an older one ends at its next check. The console pauses
// and resumes it; every wait goes through a WakeableDelay on the process clock that stop(),
// pause() and resume() cut short. It counts its loops and those resting on the clock, so that
// tests step the clock once all of them rest.

#include "core/services/router_alert.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <memory>

namespace kiv {

class WakeableDelay;

class RouterMonitor : public QObject {
    Q_OBJECT
public:
    ~RouterMonitor() override;

    bool isActive() const { return m_active; }
    bool isPaused() const { return m_paused; }
    int runningLoops() const { return m_runningLoops; }
    int waitingLoops() const { return m_waitingLoops; }

    // Ends the loop: its wait is cut short and it stops at its next check.
    void stop();
    void pause();
    void resume();
    // Cuts the loop's current wait short, so that it re-checks at once.
    void wake();

    void setAlertSink(RouterAlertSink sink) { m_alertSink = std::move(sink); }

protected:
    explicit RouterMonitor(QObject* parent);

    // A new generation, active and not paused; the loop started for it carries it.
    int beginGeneration();
    bool alive(int generation) const { return m_active && m_generation == generation; }
    // A fresh wake signal that completes after `duration`; waits on it.
    QCoro::Task<void> waitOn(std::chrono::milliseconds duration);
    // A pause within a cycle that nothing cuts short.
    QCoro::Task<void> pauseFor(std::chrono::milliseconds duration);
    // `task` for at most `limit`, counted as a rest on the clock.
    QCoro::Task<void> restWithin(QCoro::Task<void> task, std::chrono::milliseconds limit);
    void raiseAlert(RouterAlertLevel level, const QString& category, const QString& message,
                    const QString& title) const;

    // Counts a loop as running while it lives; safe when the monitor goes first.
    class RunningLoop {
    public:
        explicit RunningLoop(RouterMonitor* monitor);
        RunningLoop(const RunningLoop&) = delete;
        RunningLoop& operator=(const RunningLoop&) = delete;
        ~RunningLoop();

    private:
        QPointer<RouterMonitor> m_monitor;
    };

private:
    bool m_active = false;
    bool m_paused = true;
    int m_generation = 0;
    int m_runningLoops = 0;
    int m_waitingLoops = 0;
    std::shared_ptr<WakeableDelay> m_wake;
    RouterAlertSink m_alertSink;
};

}  // namespace kiv
