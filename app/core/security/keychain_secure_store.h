#pragma once
// Secrets in the desktop's keychain service (Secret Service, KWallet, Windows credentials)
// through QtKeychain.

#include "core/security/secure_store.h"

namespace kiv {

class KeychainSecureStore : public SecureStore {
public:
    explicit KeychainSecureStore(QString service = QStringLiteral("net.kiv.console"));

    QCoro::Task<SecureRead> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;
    QString kind() const override { return QStringLiteral("keychain"); }

    // Whether a keychain service answers at all (a read of a probe key, bounded in time).
    QCoro::Task<bool> probe();

private:
    QString m_service;
};

}  // namespace kiv
