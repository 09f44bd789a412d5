#include "alert_dispatcher.h"

#include "core/config/preferences.h"
#include "core/observability/debug_log.h"
#include "core/services/gsm_sms_service.h"
#include "core/services/sms_alert_service.h"
#include "core/services/telegram_alert_service.h"
#include "core/utils/clock.h"
#include "core/utils/detach.h"
#include "core/utils/process_singleton.h"
#include "core/utils/state_error.h"

#include <algorithm>

namespace kiv {

namespace {
const QString kTag = QStringLiteral("AlertDispatcher");
}  // namespace

AlertDispatcher& AlertDispatcher::instance() { return ProcessSingleton<AlertDispatcher>::instance(); }

bool AlertDispatcher::cooldownAllows(const QString& category)
{
    try {
        Preferences& prefs = Preferences::instance();
        const std::int64_t cooldown = std::clamp<std::int64_t>(
            prefs.getInt(kCooldownKey).value_or(kDefaultCooldownMinutes), 1, kMaxCooldownMinutes);
        const QString key = kLastAlertPrefix + category;
        const std::int64_t last = prefs.getInt(key).value_or(0);
        const std::int64_t now = clock().nowMs();
        // A time in the future means the clock was set back: it must not silence the category
        // for as long as the clock was wrong, so the alert passes and the time is corrected.
        const std::int64_t elapsedMinutes = (now - last) / 60'000;
        if (last <= now && elapsedMinutes < cooldown) {
            logLine(kTag, QStringLiteral("COOLDOWN GATE: category=") + category + QStringLiteral(" elapsed=") +
                              QString::number(elapsedMinutes) + QStringLiteral("min < threshold=") +
                              QString::number(cooldown) + QStringLiteral("min \u2014 dropped."));
            return false;
        }
        prefs.setInt(key, now);
    } catch (...) {
        logLine(kTag, QStringLiteral("COOLDOWN CHECK ERROR (") + exceptionText(std::current_exception()) +
                          QStringLiteral(") \u2014 allowing alert."));
    }
    return true;
}

void AlertDispatcher::dispatch(Level level, const QString& category, QString body, const QString& title)
{
    static const QString names[] = {QStringLiteral("WARNING"), QStringLiteral("CRITICAL"), QStringLiteral("EMERGENCY")};
    static const QString titlePrefixes[] = {QStringLiteral("\u26A0\uFE0F "), QStringLiteral("\U0001F6A8 "),
                                            QStringLiteral("\U0001F534 ")};
    const bool emergency = level == Level::emergency;
    body = redactSecrets(body);
    logLine(kTag, names[int(level)] + QStringLiteral(" [") + category + QStringLiteral("] ") + title +
                      (emergency ? QStringLiteral(" \u2014 cooldown BYPASSED") : QString()));
    if (emergency) {
        try {
            // A later warning or critical of the category waits out the cooldown.
            Preferences::instance().setInt(kLastAlertPrefix + category, clock().nowMs());
        } catch (...) {
        }
    } else if (!cooldownAllows(category)) {
        return;
    }
    detach(TelegramAlertService::instance().sendCriticalAlert(category, body, titlePrefixes[int(level)] + title,
                                                              emergency));
    if (level != Level::warning)
        detach(SmsAlertService::instance().sendSms(body, title));
    if (emergency)
        detach(GsmSmsService::instance().sendSms(body, title));
}

QCoro::Task<void> AlertDispatcher::warning(QString category, QString body, QString title)
{
    dispatch(Level::warning, category, body, title);
    co_return;
}

QCoro::Task<void> AlertDispatcher::critical(QString category, QString body, QString title)
{
    dispatch(Level::critical, category, body, title);
    co_return;
}

QCoro::Task<void> AlertDispatcher::emergency(QString category, QString body, QString title)
{
    dispatch(Level::emergency, category, body, title);
    co_return;
}

}  // namespace kiv
