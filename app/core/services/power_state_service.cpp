/*
 * Polls the power source on a timer and raises an emergency alert when a reading goes from mains
 * to battery. Both the first poll from start() and the timer's later ones go through poll(), which
 * compares each reading with the baseline left by the one before it. stop() clears that baseline
 * and moves the generation on, so a query still waiting at that moment ends without touching the
 * state.
 */
#include "power_state_service.h"

#include "core/config/preferences.h"
#include "core/observability/debug_log.h"
#include "core/services/alert_dispatcher.h"
#include "core/utils/clock.h"
#include "core/utils/detach.h"
#include "core/utils/process_singleton.h"

#include <QPointer>
#include <QTimer>

namespace kiv {

namespace {
const QString kTag = QStringLiteral("POWER");

QString powerLossBody()
{
    return QStringLiteral("The Kiv server has lost wall power and is now running on battery backup (UPS). "
                          "Investigate immediately \u2014 network may go offline when battery is depleted.\n\n"
                          "\U0001F552 ") +
           clock().now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}
}  // namespace

PowerStateService::PowerStateService(std::unique_ptr<PowerSourceProbe> probe, QObject* parent)
    : QObject(parent), m_probe(probe ? std::move(probe) : PowerSourceProbe::createDefault()), m_timer(new QTimer(this))
{
    m_timer->setInterval(kPollIntervalMs);
    connect(m_timer, &QTimer::timeout, this, [this] { detach(poll()); });
}

PowerStateService::~PowerStateService() { m_timer->stop(); }

PowerStateService& PowerStateService::instance() { return ProcessSingleton<PowerStateService>::instance(); }

void PowerStateService::resetForTests() { ProcessSingleton<PowerStateService>::reset(); }

void PowerStateService::start()
{
    if (m_running)
        return;
    m_running = true;
    // The timer first fires after a full interval, so without this call the baseline would be set
    // a minute late.
    detach(poll());
    m_timer->start();
    logLine(kTag, QStringLiteral("Power state watcher started (60s interval)."));
}

void PowerStateService::stop()
{
    m_timer->stop();
    m_running = false;
    m_baselineOnBattery.reset();
    // The running flag could not tell an old query from a new one when start() follows at once;
    // the counter can.
    ++m_generation;
    logLine(kTag, QStringLiteral("Power state watcher stopped."));
}

QCoro::Task<void> PowerStateService::poll()
{
    if (!Preferences::instance().getBool(kEnabledKey).value_or(false))
        co_return;
    QPointer<PowerStateService> self = this;
    const std::uint64_t generation = m_generation;
    const QString tool = m_probe->toolName();
    const PowerSourceReading reading = co_await m_probe->query();
    if (!self || generation != m_generation)
        co_return;

    if (reading.state == PowerSourceReading::State::noBattery)
        logLine(kTag, QStringLiteral("No battery detected (desktop PC) \u2014 assuming AC."));
    else if (reading.state == PowerSourceReading::State::failed)
        logLine(kTag, tool + QStringLiteral(" query failed (") + reading.error +
                          QStringLiteral(") \u2014 defaulting to AC present."));

    const bool onBattery = reading.onBattery();
    // A PC already on battery at the first reading raises nothing until it has been seen on mains.
    if (!m_baselineOnBattery) {
        m_baselineOnBattery = onBattery;
        logLine(kTag, QStringLiteral("Baseline power state: ") +
                          (onBattery ? QStringLiteral("BATTERY") : QStringLiteral("AC")));
        co_return;
    }
    // Only the change counts: after a mains baseline, the readings battery, battery, mains,
    // battery alert at the first and the last.
    const bool powerLost = !*m_baselineOnBattery && onBattery;
    // Stored before the alert is awaited, so a poll that runs meanwhile does not raise it again.
    m_baselineOnBattery = onBattery;
    if (!powerLost)
        co_return;
    logLine(kTag, QStringLiteral("\u26A1 AC POWER LOST \u2014 transitioning to battery. Firing emergency alert..."));
    co_await AlertDispatcher::instance().emergency(QStringLiteral("ac_power_loss"), powerLossBody(),
                                                   QStringLiteral("\u26A1 AC Power Lost \u2014 Running on Battery"));
}

}  // namespace kiv
