#pragma once
// The router connection the console uses, and a proposed change of it that waits for the
// owner's approval, in the secure store.
//
// Each set is written as one unit (SecureStore::writeAll): a failed write leaves the set that
// was there before. The pending set also carries a check (a digest of its five values, written
// before them): should a failed write not be undone, the mixed set fails its check and is never
// promoted. Whoever writes vault keys outside the operations below (the LAN sync) goes through
// writeVaultEntries, which keeps that check up to date.

#include "core/security/secure_store.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace kiv {

class CredentialVault {
public:
    // Where a connection goes and as whom.
    struct Endpoint {
        QString host;
        int port = 0;
        QString username;
        bool operator==(const Endpoint&) const = default;
    };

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
    // The check of the pending set. A pending set without one (written by an older build) is
    // taken as it is.
    static inline const QString kPendingCheck = QStringLiteral("router_pending_check");

    static const QStringList& currentKeys();
    static const QStringList& pendingKeys();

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
    // Makes the pending change the current connection and deletes it, all in one unit; false
    // when there is none, when it fails its check, or when `expected` is given and the pending
    // connection (its host, port and user name as they would be stored) is another one: then
    // nothing changes.
    QCoro::Task<bool> promotePendingRouterCredentials(std::optional<Endpoint> expected = std::nullopt);

    // Writes (a text) and deletes (none) entries of the ten vault keys as one unit, refreshing
    // the pending set's check when a pending key is among them. Other keys are refused with
    // std::invalid_argument before anything is written.
    QCoro::Task<void> writeVaultEntries(SecureEntries entries);

    // The store behind the vault.
    SecureStore& store();

private:
    SecureStore* m_store = nullptr;
};

}  // namespace kiv
