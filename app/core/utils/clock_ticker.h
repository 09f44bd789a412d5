#pragma once
// A repeating timer timed by the process clock (a QTimer in the program; moving a FakeClock
// makes the ticks that fall due): the first tick after `first`, then one every `every`. Each
// tick runs on the event loop of the thread that started it, never inside the clock's own call,
// and a tick queued before stop() or the ticker's end is dropped.

#include "core/utils/clock.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

namespace kiv {

class ClockTicker {
public:
    explicit ClockTicker(std::function<void()> tick);
    ~ClockTicker();
    ClockTicker(const ClockTicker&) = delete;
    ClockTicker& operator=(const ClockTicker&) = delete;

    // Restarts the schedule when already running.
    void start(std::chrono::milliseconds first, std::chrono::milliseconds every);
    void start(std::chrono::milliseconds every) { start(every, every); }
    void stop();
    bool isActive() const { return m_active; }

private:
    void arm(std::chrono::milliseconds after);

    std::function<void()> m_tick;
    QObject m_context;
    std::unique_ptr<ClockTimer> m_timer;
    std::chrono::milliseconds m_every{0};
    bool m_active = false;
    unsigned m_generation = 0;
};

}  // namespace kiv
