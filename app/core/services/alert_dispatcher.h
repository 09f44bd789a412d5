#pragma once
// Raises an alert at one of three levels and fans it out to the channels:
//   warning   — cooldown gate, Telegram (token bucket)
//   critical  — cooldown gate, Telegram (token bucket) and the SMS provider
//   emergency — no gate (the time is still recorded), Telegram without the bucket, the SMS
//               provider and the GSM modem.
// The gate lets one alert of a category through per cfg_alert_cooldown_minutes (30, clamped to
// 1 … 1,440), remembered in last_alert_ts_<category>. Each call returns once the decision is
// made and the sends have started; it never throws and never waits for delivery, so background
// code raises alerts with detach(AlertDispatcher::instance().warning(…)).

#include <QCoro/QCoroTask>
#include <QString>

namespace kiv {

class AlertDispatcher {
public:
    static inline const QString kCooldownKey = QStringLiteral("cfg_alert_cooldown_minutes");
    static inline const QString kLastAlertPrefix = QStringLiteral("last_alert_ts_");
    static constexpr int kDefaultCooldownMinutes = 30;
    static constexpr int kMaxCooldownMinutes = 1440;

    static AlertDispatcher& instance();

    QCoro::Task<void> warning(QString category, QString body, QString title);
    QCoro::Task<void> critical(QString category, QString body, QString title);
    QCoro::Task<void> emergency(QString category, QString body, QString title);

private:
    enum class Level { warning, critical, emergency };
    void dispatch(Level level, const QString& category, QString body, const QString& title);
    bool cooldownAllows(const QString& category);
};

}  // namespace kiv
