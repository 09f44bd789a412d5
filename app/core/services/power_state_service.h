#pragma once
// Watches the PC's power source once a minute while the mains-power-loss alert is on
// (cfg_ac_loss_alert_enabled) and raises the "ac_power_loss" emergency at the moment the PC
// goes from mains to battery. The first reading after start only sets the baseline. The alert
// settings tab starts and stops it.

#include "core/platform/power_source_probe.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

class QTimer;

namespace kiv {

class PowerStateService : public QObject {
    Q_OBJECT
public:
    static inline const QString kEnabledKey = QStringLiteral("cfg_ac_loss_alert_enabled");
    static constexpr int kPollIntervalMs = 60'000;

    // With the platform's probe unless given one.
    explicit PowerStateService(std::unique_ptr<PowerSourceProbe> probe = nullptr, QObject* parent = nullptr);
    ~PowerStateService() override;

    static PowerStateService& instance();
    static void resetForTests();

    // Nothing while running; otherwise polls at once and then every 60 s.
    void start();
    // Stops the timer and forgets the baseline.
    void stop();
    bool isRunning() const { return m_running; }

    // One poll; the timer runs it, tests may too.
    QCoro::Task<void> poll();

private:
    std::unique_ptr<PowerSourceProbe> m_probe;
    QTimer* m_timer = nullptr;
    bool m_running = false;
    std::optional<bool> m_baselineOnBattery;
    // Moves on every stop: a poll that was under way then drops its reading.
    std::uint64_t m_generation = 0;
};

}  // namespace kiv
