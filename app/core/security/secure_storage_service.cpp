/*
 * Groups the secure store's single entries into the settings the console uses: Telegram, SMTP,
 * owner password, router and SMS token. Loads await one entry after another and leave absent ones
 * empty; saves of related values go out as one writeAll batch. The SMS token has extra steps,
 * because older copies may sit in another store entry or in the preferences and are moved on load.
 * The methods are coroutines that take their strings by value, so the arguments stay alive across
 * each co_await.
 */
#include "secure_storage_service.h"

#include "core/config/preferences.h"
#include "core/observability/debug_log.h"
#include "core/security/secure_store.h"

namespace kiv {

namespace {
const QString kTag = QStringLiteral("SecureVault");
}  // namespace

SecureStorageService::SecureStorageService() = default;
SecureStorageService::SecureStorageService(SecureStore& store) : m_store(&store) {}
// Both references are kept as plain pointers and not owned, so they must outlive this object and
// its running tasks. Whatever is not passed in falls back to the shared instance at the time of
// use.
SecureStorageService::SecureStorageService(SecureStore& store, Preferences& preferences)
    : m_store(&store), m_preferences(&preferences)
{
}

Preferences& SecureStorageService::preferences() { return m_preferences ? *m_preferences : Preferences::instance(); }

SecureStore& SecureStorageService::store() { return m_store ? *m_store : SecureStore::instance(); }

QCoro::Task<TelegramCredentials> SecureStorageService::loadTelegramCredentials()
{
    TelegramCredentials out;
    out.botToken = co_await store().readOptional(kTelegramBotToken);
    out.chatId = co_await store().readOptional(kTelegramChatId);
    co_return out;
}

QCoro::Task<void> SecureStorageService::saveTelegramCredentials(QString botToken, QString chatId)
{
    co_await store().writeAll({{kTelegramBotToken, botToken}, {kTelegramChatId, chatId}});
    logLine(kTag, QStringLiteral("Telegram credentials saved to vault"));
}

QCoro::Task<SmtpConfig> SecureStorageService::loadSmtpConfig()
{
    SmtpConfig c;
    c.host = co_await store().readOptional(kSmtpHost);
    c.port = co_await store().readOptional(kSmtpPort);
    c.security = co_await store().readOptional(kSmtpSecurity);
    c.username = co_await store().readOptional(kSmtpUser);
    c.password = co_await store().readOptional(kSmtpPassword);
    c.fromName = co_await store().readOptional(kSmtpFromName);
    c.fromAddress = co_await store().readOptional(kSmtpFromAddress);
    co_return c;
}

QCoro::Task<void> SecureStorageService::saveSmtpConfig(QString fromAddress, QString fromName, QString host,
                                                       std::optional<QString> password, QString port,
                                                       QString security, QString username)
{
    SecureEntries entries{{kSmtpHost, host}, {kSmtpPort, port}, {kSmtpSecurity, security}, {kSmtpUser, username}};
    // Without a password the batch leaves out that entry, so the stored one stays as it is. An
    // empty string is still a value and gets written.
    if (password)
        entries.push_back({kSmtpPassword, *password});
    entries.push_back({kSmtpFromName, fromName});
    entries.push_back({kSmtpFromAddress, fromAddress});
    co_await store().writeAll(std::move(entries));
    logLine(kTag, QStringLiteral("SMTP settings saved for ") + host);
}

QCoro::Task<void> SecureStorageService::clearSmtpConfig()
{
    SecureEntries entries;
    for (const QString& key : {kSmtpHost, kSmtpPort, kSmtpSecurity, kSmtpUser, kSmtpPassword, kSmtpFromName,
                               kSmtpFromAddress})
        entries.push_back({key, std::nullopt});
    co_await store().writeAll(std::move(entries));
    logLine(kTag, QStringLiteral("SMTP settings cleared from vault"));
}

QCoro::Task<OwnerPasswordCredentials> SecureStorageService::loadOwnerPasswordCredentials()
{
    OwnerPasswordCredentials out;
    out.hash = co_await store().readOptional(kOwnerPwHash);
    out.salt = co_await store().readOptional(kOwnerPwSalt);
    co_return out;
}

QCoro::Task<void> SecureStorageService::saveOwnerPasswordCredentials(QString hash, QString salt)
{
    // A hash stored beside another password's salt would open the console to neither password.
    co_await store().writeAll({{kOwnerPwHash, hash}, {kOwnerPwSalt, salt}});
    logLine(kTag, QStringLiteral("Owner PBKDF2 credentials saved to vault"));
}

QCoro::Task<void> SecureStorageService::restoreOwnerPasswordCredentials(OwnerPasswordCredentials previous)
{
    // The previous values are optional and passed on as they were loaded, so a state from before
    // any owner password was set can be put back too.
    co_await store().writeAll({{kOwnerPwHash, previous.hash}, {kOwnerPwSalt, previous.salt}});
    logLine(kTag, QStringLiteral("Owner PBKDF2 credentials restored in vault"));
}

QCoro::Task<void> SecureStorageService::saveRouterCredentials(QString host, QString password, QString username)
{
    co_await store().writeAll({{kRouterHost, host}, {kRouterUser, username}, {kRouterPassword, password}});
    logLine(kTag, QStringLiteral("Router credentials saved for ") + host);
}

// Looks in three places in order: the token's own entry, the old store entry, then the old
// preference. An old copy that is found gets trimmed and moved to the token's own entry.
QCoro::Task<std::optional<QString>> SecureStorageService::loadSmsAuthToken()
{
    const std::optional<QString> stored = co_await store().readOptional(kSmsAuthToken);
    if (stored && !stored->isEmpty()) {
        // The entry's copy wins; a copy left behind (a move whose clean-up failed, an older
        // device's sync) must not stay.
        co_await dropLegacySmsAuthToken();
        co_return stored;
    }

    std::optional<QString> legacy = co_await store().readOptional(kLegacySmsAuthTokenEntry);
    // A blank old entry counts as absent, so a usable token in the preferences is still found.
    if (!legacy || legacy->trimmed().isEmpty())
        legacy = preferences().getString(kLegacySmsAuthTokenPreference);
    // At this point stored is either absent or an empty string, and the caller gets it unchanged.
    if (!legacy || legacy->trimmed().isEmpty())
        co_return stored;
    try {
        // The new entry is written before the old copies are dropped; the other way round, a
        // failed write would lose the token.
        co_await store().write(kSmsAuthToken, legacy->trimmed());
    } catch (const std::exception& e) {
        // Keep the old copies: they stay usable and the move is tried again next time.
        logLine(kTag, QStringLiteral("SMS provider token could not be moved to its entry: ") +
                          QString::fromUtf8(e.what()));
        co_return legacy->trimmed();
    }
    logLine(kTag, QStringLiteral("SMS provider token moved to its entry"));
    co_await dropLegacySmsAuthToken();
    co_return legacy->trimmed();
}

QCoro::Task<void> SecureStorageService::saveSmsAuthToken(QString token)
{
    const QString trimmed = token.trimmed();
    // A blank token means removal. If the store throws in either branch, the old copies are not
    // touched.
    if (trimmed.isEmpty())
        co_await store().remove(kSmsAuthToken);
    else
        co_await store().write(kSmsAuthToken, trimmed);
    // Needed after a removal as well: otherwise the next load would find an old copy and bring the
    // removed token back.
    co_await dropLegacySmsAuthToken();
}

QCoro::Task<void> SecureStorageService::dropLegacySmsAuthToken()
{
    // Each clean-up step catches its own failure, so a failed entry removal does not keep the
    // preference from being removed, and a caller that already has its token is not failed. A
    // later load that finds the token in its own entry runs this clean-up again.
    try {
        co_await store().remove(kLegacySmsAuthTokenEntry);
    } catch (const std::exception& e) {
        logLine(kTag, QStringLiteral("old SMS provider token entry could not be removed: ") + QString::fromUtf8(e.what()));
    }
    Preferences& prefs = preferences();
    if (!prefs.containsKey(kLegacySmsAuthTokenPreference))
        co_return;
    try {
        prefs.remove(kLegacySmsAuthTokenPreference);
    } catch (const std::exception& e) {
        logLine(kTag, QStringLiteral("old SMS provider token could not be removed from preferences: ") +
                          QString::fromUtf8(e.what()));
    }
}

}  // namespace kiv
