#pragma once
// The console's secrets in the secure store: Telegram and SMTP credentials, the owner password
// hash, the SMS provider's token and the router credentials of the last REST connect.
// Stateless: every call goes to the store. A read that fails throws SecureStoreError; it is never
// taken for a missing value. Values that belong together (a hash and its salt, a set of SMTP or
// router settings) are written as one unit: a failed save leaves the old values in place.

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace kiv {

class Preferences;
class SecureStore;

struct TelegramCredentials {
    std::optional<QString> botToken;
    std::optional<QString> chatId;
};

struct SmtpConfig {
    std::optional<QString> fromAddress, fromName, host, password, port, security, username;
};

struct OwnerPasswordCredentials {
    std::optional<QString> hash;
    std::optional<QString> salt;
};

class SecureStorageService {
public:
    static inline const QString kTelegramBotToken = QStringLiteral("net.kiv.telegram_bot_token");
    static inline const QString kTelegramChatId = QStringLiteral("net.kiv.telegram_chat_id");
    static inline const QString kSmtpHost = QStringLiteral("net.kiv.smtp_host");
    static inline const QString kSmtpPort = QStringLiteral("net.kiv.smtp_port");
    static inline const QString kSmtpSecurity = QStringLiteral("net.kiv.smtp_security");
    static inline const QString kSmtpUser = QStringLiteral("net.kiv.smtp_user");
    static inline const QString kSmtpPassword = QStringLiteral("net.kiv.smtp_password");
    static inline const QString kSmtpFromName = QStringLiteral("net.kiv.smtp_from_name");
    static inline const QString kSmtpFromAddress = QStringLiteral("net.kiv.smtp_from_address");
    static inline const QString kOwnerPwHash = QStringLiteral("net.kiv.owner_pw_hash");
    static inline const QString kOwnerPwSalt = QStringLiteral("net.kiv.owner_pw_salt");
    static inline const QString kRouterHost = QStringLiteral("net.kiv.router_host");
    static inline const QString kRouterUser = QStringLiteral("net.kiv.router_user");
    static inline const QString kRouterPassword = QStringLiteral("net.kiv.router_password");
    // The SMS provider's auth token; the secure entry and the preference (in the clear) where
    // older versions kept it.
    static inline const QString kSmsAuthToken = QStringLiteral("net.kiv.twilio_auth_token");
    static inline const QString kLegacySmsAuthTokenEntry = QStringLiteral("cfg_twilio_auth_token");
    static inline const QString kLegacySmsAuthTokenPreference = QStringLiteral("cfg_twilio_auth_token");

    // Over the process's secure store and preferences, or over the given ones.
    SecureStorageService();
    explicit SecureStorageService(SecureStore& store);
    SecureStorageService(SecureStore& store, Preferences& preferences);

    QCoro::Task<TelegramCredentials> loadTelegramCredentials();
    QCoro::Task<void> saveTelegramCredentials(QString botToken, QString chatId);

    QCoro::Task<SmtpConfig> loadSmtpConfig();
    // A missing password leaves the stored one as it is.
    QCoro::Task<void> saveSmtpConfig(QString fromAddress, QString fromName, QString host,
                                     std::optional<QString> password, QString port, QString security,
                                     QString username);
    QCoro::Task<void> clearSmtpConfig();

    // Throws SecureStoreError when the store cannot be read: the caller must then treat the
    // console as locked, never as "no owner password".
    QCoro::Task<OwnerPasswordCredentials> loadOwnerPasswordCredentials();
    QCoro::Task<void> saveOwnerPasswordCredentials(QString hash, QString salt);
    // Puts a pair read earlier back as one unit; a missing half is deleted.
    QCoro::Task<void> restoreOwnerPasswordCredentials(OwnerPasswordCredentials previous);

    QCoro::Task<void> saveRouterCredentials(QString host, QString password, QString username);

    // The SMS provider's token. A token still found under the old secure entry or in the old
    // preference is moved to its entry; the old copies are dropped only once the move has
    // succeeded. Throws SecureStoreError when the store cannot be read.
    QCoro::Task<std::optional<QString>> loadSmsAuthToken();
    // Stores the token (an empty one removes it), then drops the old copies.
    QCoro::Task<void> saveSmsAuthToken(QString token);

    // The platform store behind this facade; the certificate pin store keeps its entries there.
    SecureStore& store();

private:
    Preferences& preferences();
    // The old secure entry and preference, once the token sits in its own entry.
    QCoro::Task<void> dropLegacySmsAuthToken();

    SecureStore* m_store = nullptr;
    Preferences* m_preferences = nullptr;
};

}  // namespace kiv
