#pragma once
// Trust on first use for routers' self-signed certificates: the first certificate seen at a
// router's host and port is pinned (SHA-256 of its DER bytes, 64 lowercase hex digits) in the
// secure store under "tofu_pin.<host>_<port>" and in memory; later connections there are
// accepted only while the router shows the same certificate. Certificates that the platform's
// chain validation accepts never reach the check and are not pinned.

#include <QCoro/QCoroTask>
#include <QHash>
#include <QSet>
#include <QSslCertificate>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace kiv {

class RouterHttpClient;
class SecureStorageService;

class TofuCertificateStore : public std::enable_shared_from_this<TofuCertificateStore> {
public:
    explicit TofuCertificateStore(std::shared_ptr<SecureStorageService> secureStorage);

    // An HTTP client whose certificate check is the pin check of host:port. When the user has
    // asked to accept that router's next certificate, the client pins the first certificate it
    // is shown instead. A failed secure-store read is thrown.
    QCoro::Task<std::shared_ptr<RouterHttpClient>> buildClient(
        QString host, int port, std::optional<std::chrono::seconds> idleTimeout = std::nullopt);

    // The pinned fingerprint, or none. A failed secure-store read is thrown.
    QCoro::Task<std::optional<QString>> readPin(QString host, int port);
    // Records a fingerprint seen by a client that checks its own TLS socket; the store write
    // runs in the background.
    void pinCert(const QString& host, int port, const QString& fingerprint);
    // Forgets host:port's pin and lets the next client built for that router (and only that
    // router) pin whatever certificate it is shown.
    QCoro::Task<void> resetAndBypass(QString host, int port);

    // Set when a pinned client refused a certificate that differs from its pin; cleared each
    // time a client is built.
    bool mismatchDetected() const { return m_mismatchDetected; }
    bool bypassPending(const QString& host, int port) const { return m_bypassNext.contains(key(host, port)); }

    static QString key(const QString& host, int port);
    static QString fingerprint(const QSslCertificate& certificate);
    static QString preview(const QString& fingerprint);

private:
    class PinCheck;

    std::shared_ptr<SecureStorageService> m_secureStorage;
    QHash<QString, QString> m_pinCache;
    QSet<QString> m_bypassNext;
    bool m_mismatchDetected = false;
};

}  // namespace kiv
