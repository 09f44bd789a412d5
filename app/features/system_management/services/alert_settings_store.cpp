/*
 * Moves the alert settings between the form, whose numbers are text, and two stores: the
 * preferences for plain values and the vault for the secrets. load fills every plain field, then
 * tries each secret on its own and records in a flag whether the read worked. save writes the
 * plain values first and then the secrets its caller selected, which is where the flags from load
 * matter. Secret failures are logged and never thrown, while a failed preference write leaves save
 * as an exception.
 */
#include "alert_settings_store.h"

#include "core/config/preferences.h"
#include "core/observability/debug_log.h"
#include "core/security/secure_storage_service.h"
#include "core/security/secure_store.h"

namespace kiv {

namespace {

const QString kTag = QStringLiteral("AlertsTab");

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

}  // namespace

AlertSettingsStore::AlertSettingsStore(Preferences& preferences, SecureStore& secrets)
    : m_preferences(preferences), m_secrets(secrets)
{
}

QCoro::Task<AlertSettingsLoad> AlertSettingsStore::load()
{
    AlertSettingsLoad out;
    // An alias into the result, so each assignment below lands in what is returned.
    AlertSettingsForm& f = out.form;
    const auto text = [this](const QString& key) { return m_preferences.getString(key).value_or(QString()); };
    // A number that was never stored shows its default as text, so the form opens with a usable
    // value rather than an empty field.
    const auto number = [this](const QString& key, int fallback) {
        return QString::number(m_preferences.getInt(key).value_or(fallback));
    };
    f.accountSid = text(AlertSettingsForm::kAccountSidKey);
    f.fromNumber = text(AlertSettingsForm::kFromNumberKey);
    f.toNumber = text(AlertSettingsForm::kToNumberKey);
    f.comPort = text(AlertSettingsForm::kComPortKey);
    f.gsmToNumber = text(AlertSettingsForm::kGsmToNumberKey);
    f.maxSessions = number(AlertSettingsForm::kMaxSessionsKey, AlertSettingsForm::kMaxSessionsDefault);
    f.cpuWarn = number(AlertSettingsForm::kCpuWarnKey, AlertSettingsForm::kCpuWarnDefault);
    f.cpuCrit = number(AlertSettingsForm::kCpuCritKey, AlertSettingsForm::kCpuCritDefault);
    f.ramWarn = number(AlertSettingsForm::kRamWarnKey, AlertSettingsForm::kRamWarnDefault);
    f.ramCrit = number(AlertSettingsForm::kRamCritKey, AlertSettingsForm::kRamCritDefault);
    f.disk = number(AlertSettingsForm::kDiskKey, AlertSettingsForm::kDiskDefault);
    f.cooldown = number(AlertSettingsForm::kCooldownKey, AlertSettingsForm::kCooldownDefault);
    f.acLossEnabled = m_preferences.getBool(AlertSettingsForm::kAcLossKey).value_or(false);

    SecureStorageService vault(m_secrets, m_preferences);
    // Each secret has its own try block, so a failure with the SMS token does not keep the
    // Telegram credentials from being read.
    try {
        f.authToken = (co_await vault.loadSmsAuthToken()).value_or(QString());
        // Reached only when the read did not throw. A token that was never stored therefore gives
        // an empty field with the flag true, while an unreadable store gives an empty field with
        // the flag false.
        out.smsTokenRead = true;
    } catch (const std::exception& e) {
        logLine(kTag, QStringLiteral("SMS provider token could not be read: ") + errorText(e));
    }
    try {
        const TelegramCredentials telegram = co_await vault.loadTelegramCredentials();
        f.botToken = telegram.botToken.value_or(QString());
        f.chatId = telegram.chatId.value_or(QString());
        // Set after both fields are filled; one flag covers the bot token and the chat id because
        // they are read and written together.
        out.telegramRead = true;
    } catch (const std::exception& e) {
        logLine(kTag, QStringLiteral("Telegram credentials could not be read: ") + errorText(e));
    }
    co_return out;
}

QCoro::Task<std::optional<QString>> AlertSettingsStore::save(AlertSettingsForm f, Secrets secrets)
{
    // Everything but the secrets in one write: other readers see all of it or none.
    m_preferences.setAll({
        {AlertSettingsForm::kAccountSidKey, f.accountSid.trimmed()},
        {AlertSettingsForm::kFromNumberKey, f.fromNumber.trimmed()},
        {AlertSettingsForm::kToNumberKey, f.toNumber.trimmed()},
        {AlertSettingsForm::kComPortKey, f.comPort.trimmed()},
        {AlertSettingsForm::kGsmToNumberKey, f.gsmToNumber.trimmed()},
        {AlertSettingsForm::kMaxSessionsKey, AlertSettingsForm::parseMaxSessions(f.maxSessions)},
        {AlertSettingsForm::kCpuWarnKey, std::int64_t(AlertSettingsForm::parseThreshold(f.cpuWarn, AlertSettingsForm::kCpuWarnDefault))},
        {AlertSettingsForm::kCpuCritKey, std::int64_t(AlertSettingsForm::parseThreshold(f.cpuCrit, AlertSettingsForm::kCpuCritDefault))},
        {AlertSettingsForm::kRamWarnKey, std::int64_t(AlertSettingsForm::parseThreshold(f.ramWarn, AlertSettingsForm::kRamWarnDefault))},
        {AlertSettingsForm::kRamCritKey, std::int64_t(AlertSettingsForm::parseThreshold(f.ramCrit, AlertSettingsForm::kRamCritDefault))},
        {AlertSettingsForm::kDiskKey, std::int64_t(AlertSettingsForm::parseThreshold(f.disk, AlertSettingsForm::kDiskDefault))},
        {AlertSettingsForm::kCooldownKey, std::int64_t(AlertSettingsForm::parseCooldown(f.cooldown))},
        {AlertSettingsForm::kAcLossKey, f.acLossEnabled},
    });

    SecureStorageService vault(m_secrets, m_preferences);
    // Holds the first secret error. By now the preferences are written, so a failure from here on
    // is returned to the caller instead of thrown.
    std::optional<QString> failure;
    if (secrets.smsToken) {
        try {
            co_await vault.saveSmsAuthToken(f.authToken.trimmed());
        } catch (const std::exception& e) {
            failure = errorText(e);
        }
    }
    // Tried even when the SMS token could not be stored, since the two secrets do not depend on
    // each other.
    if (secrets.telegram) {
        try {
            co_await vault.saveTelegramCredentials(f.botToken.trimmed(), f.chatId.trimmed());
        } catch (const std::exception& e) {
            // When both writes fail, the token's error is the one returned and logged.
            if (!failure)
                failure = errorText(e);
        }
    }
    if (failure)
        logLine(kTag, QStringLiteral("Vault write failed (non-fatal): ") + *failure);
    co_return failure;
}

}  // namespace kiv
