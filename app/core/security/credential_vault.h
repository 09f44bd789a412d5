#pragma once
// The router connection the console uses, and a proposed change of it that waits for the
// owner's approval, in the secure store.

#include <QCoro/QCoroTask>
#include <QMap>
#include <QString>

#include <optional>

namespace kiv {

class SecureStore;

class CredentialVault {
public:
    static inline const QString kHost = QStringLiteral("router_host");
    static inline const QString kPort = QStringLiteral("router_port");
    static inline const QString kUsername = QStringLiteral("router_username");
    static inline const QString kPassword = QStringLiteral("router_password");
    static inline const QString kUseSsl = QStringLiteral("router_use_ssl");
    static inline const QString kPendingHost = QStringLiteral("router_pending_host");
    static inline const QString kPendingPort = QStringLiteral("router_pending_port");
    static inline const QString kPendingUsername = QStringLiteral("router_pending_username");
    static inline const QString kPendingPassword = QStringLiteral("router_pending_password");
    static inline const QString kPendingUseSsl = QStringLiteral("router_pending_use_ssl");

    CredentialVault();
    explicit CredentialVault(SecureStore& store);

    // Keys "host", "port", "username", "password", "useSsl"; each the stored text or none.
    // Throws SecureStoreError when the store cannot be read.
    QCoro::Task<QMap<QString, std::optional<QString>>> readRouterCredentials();
    // Without a flag, SSL is on exactly when the port is 443.
    QCoro::Task<void> storeRouterCredentials(QString host, QString password, int port,
                                             std::optional<bool> useSsl, QString username);
    QCoro::Task<void> storePendingRouterCredentials(QString host, QString password, int port, bool useSsl,
                                                    QString username);
    QCoro::Task<void> clearPendingRouterCredentials();
    // Makes the pending change the current connection; false when there is none.
    QCoro::Task<bool> promotePendingRouterCredentials();

private:
    SecureStore& store();
    SecureStore* m_store = nullptr;
};

}  // namespace kiv
