#pragma once
// The alert settings as the alerts tab edits them: fifteen texts and the mains-power-loss flag,
// their preference keys and defaults, and the rules that turn the texts into stored values.

#include <QString>

#include <cstdint>

namespace kiv {

struct AlertSettingsForm {
    static inline const QString kAccountSidKey = QStringLiteral("cfg_twilio_account_sid");
    static inline const QString kFromNumberKey = QStringLiteral("cfg_twilio_from_number");
    static inline const QString kToNumberKey = QStringLiteral("cfg_twilio_to_number");
    static inline const QString kComPortKey = QStringLiteral("cfg_gsm_com_port");
    static inline const QString kGsmToNumberKey = QStringLiteral("cfg_gsm_to_number");
    static inline const QString kMaxSessionsKey = QStringLiteral("cfg_alert_max_sessions");
    static inline const QString kCpuWarnKey = QStringLiteral("cfg_threshold_cpu_warn");
    static inline const QString kCpuCritKey = QStringLiteral("cfg_threshold_cpu_crit");
    static inline const QString kRamWarnKey = QStringLiteral("cfg_threshold_ram_warn");
    static inline const QString kRamCritKey = QStringLiteral("cfg_threshold_ram_crit");
    static inline const QString kDiskKey = QStringLiteral("cfg_threshold_disk");
    static inline const QString kCooldownKey = QStringLiteral("cfg_alert_cooldown_minutes");
    static inline const QString kAcLossKey = QStringLiteral("cfg_ac_loss_alert_enabled");

    static constexpr int kMaxSessionsDefault = 200;
    static constexpr int kCpuWarnDefault = 70;
    static constexpr int kCpuCritDefault = 85;
    static constexpr int kRamWarnDefault = 75;
    static constexpr int kRamCritDefault = 88;
    static constexpr int kDiskDefault = 70;
    static constexpr int kCooldownDefault = 30;

    // The texts of the fields, as shown (integers in plain decimal).
    QString comPort, gsmToNumber;
    QString botToken, chatId;
    QString accountSid, authToken, fromNumber, toNumber;
    QString maxSessions, cpuWarn, cpuCrit, ramWarn, ramCrit, disk, cooldown;
    bool acLossEnabled = false;

    // A whole number (sign allowed, blanks around ignored) clamped to 1..100; else the fallback.
    static int parseThreshold(const QString& text, int fallback);
    // A whole number clamped to 1..1440; else 30.
    static int parseCooldown(const QString& text);
    // A whole number as typed, even 0 or below; else 200.
    static std::int64_t parseMaxSessions(const QString& text);
};

}  // namespace kiv
