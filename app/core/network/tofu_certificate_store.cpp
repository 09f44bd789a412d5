/*
 * Builds HTTP clients that accept a router by the fingerprint of the certificate it showed before.
 * buildClient settles which pin applies, from a pending bypass, the secure store or memory, and
 * gives it to a PinCheck that judges the certificates the client is shown. A check without a pin
 * adopts the first certificate, puts it in memory and starts the store write, so memory can be
 * ahead of the store. To accept a changed certificate, resetAndBypass has to finish before the
 * next buildClient, which uses the bypass up.
 */
#include "tofu_certificate_store.h"

#include "core/network/router_http_client.h"
#include "core/observability/debug_log.h"
#include "core/security/secure_storage_service.h"
#include "core/security/secure_store.h"
#include "core/utils/detach.h"
#include "core/utils/state_error.h"

#include <QCryptographicHash>

namespace kiv {

namespace {
const QString kCertificateStoreTag = QStringLiteral("TOFU");

void tofuLog(const QString& message) { logLine(kCertificateStoreTag, message); }

QString certificateStoreHostPort(const QString& host, int port) { return host + QLatin1Char(':') + QString::number(port); }

// The parameters are taken by value because the coroutine is detached and can outlive its caller's
// strings. It catches everything, so a failed write ends as a log line and does not surface as an
// unhandled background error.
QCoro::Task<void> writePinNow(std::shared_ptr<SecureStorageService> storage, QString key, QString fingerprint,
                              QString pinnedLine, QString failedPrefix)
{
    try {
        co_await storage->store().write(key, fingerprint);
        tofuLog(pinnedLine);
    } catch (...) {
        tofuLog(failedPrefix + exceptionText(std::current_exception()));
    }
}

// Starts the secure-store write of a pin; the outcome is only logged ("<pinned> → <preview>"
// or "<failed><error>"): a pin that could not be stored stays in memory.
void startPinWrite(const std::shared_ptr<SecureStorageService>& storage, const QString& key,
                   const QString& fingerprint, const QString& pinned, const QString& failedPrefix)
{
    detach(writePinNow(storage, key, fingerprint,
                       pinned + QStringLiteral(" \u2192 ") + TofuCertificateStore::preview(fingerprint),
                       failedPrefix));
}
}  // namespace

// The check of one built client. It runs inside the handshake, so it never waits: the pin is
// written to the secure store in the background.
class TofuCertificateStore::PinCheck {
public:
    PinCheck(std::weak_ptr<TofuCertificateStore> store, std::shared_ptr<SecureStorageService> storage,
             std::optional<QString> knownPin, bool bypass)
        : m_store(std::move(store)), m_storage(std::move(storage)), m_knownPin(std::move(knownPin)), m_bypass(bypass)
    {
    }

    // Returns true to accept the certificate. Without a pin the first call adopts what it is
    // shown, and later calls on the same check compare against that. A bypass therefore covers one
    // certificate: if a client built for it reconnects and sees another one, it is refused.
    bool operator()(const QSslCertificate& certificate, const QString& host, int port)
    {
        const QString presented = fingerprint(certificate);
        const QString pinKey = key(host, port);
        // The client can outlive the store. The check then still compares and still writes through
        // its own m_storage; only the memory cache and the mismatch flag are left alone.
        const std::shared_ptr<TofuCertificateStore> store = m_store.lock();
        if (!m_knownPin) {
            m_knownPin = presented;
            const QString pinned = m_bypass ? QStringLiteral("Bypass: Pinned new cert for ") + certificateStoreHostPort(host, port)
                                            : QStringLiteral("TOFU: Pinned ") + certificateStoreHostPort(host, port);
            const QString failed = m_bypass ? QStringLiteral("Bypass: Vault write failed (pin kept in memory): ")
                                            : QStringLiteral("TOFU: Vault write failed (pin kept in memory): ");
            // Memory is filled before the write starts, so readPin finds the pin even while the
            // write is running or after it has failed.
            if (store)
                store->m_pinCache.insert(pinKey, presented);
            startPinWrite(m_storage, pinKey, presented, pinned, failed);
            return true;
        }
        if (*m_knownPin == presented)
            return true;
        if (store)
            store->m_mismatchDetected = true;
        tofuLog(QStringLiteral("\u26A0 CERT MISMATCH at ") + certificateStoreHostPort(host, port) + QStringLiteral("!\n") +
                QStringLiteral("  Pinned   : ") + preview(*m_knownPin) + QLatin1Char('\n') +
                QStringLiteral("  Presented: ") + preview(presented) + QLatin1Char('\n') +
                QStringLiteral("  Blocking connection."));
        return false;
    }

private:
    std::weak_ptr<TofuCertificateStore> m_store;
    std::shared_ptr<SecureStorageService> m_storage;
    std::optional<QString> m_knownPin;
    bool m_bypass;
};

TofuCertificateStore::TofuCertificateStore(std::shared_ptr<SecureStorageService> secureStorage)
    : m_secureStorage(std::move(secureStorage))
{
}

QString TofuCertificateStore::key(const QString& host, int port)
{
    // Host "router.lan" with port 8729 gives "tofu_pin.router.lan_8729". The host is not
    // normalised, so "Router.lan" is filed as a different pin. Changing this format would orphan
    // the pins already stored.
    return QStringLiteral("tofu_pin.") + host + QLatin1Char('_') + QString::number(port);
}

QString TofuCertificateStore::fingerprint(const QSslCertificate& certificate)
{
    // The hash covers the whole certificate, not only its public key, so a certificate renewed
    // with the same key counts as a mismatch.
    return QString::fromLatin1(QCryptographicHash::hash(certificate.toDer(), QCryptographicHash::Sha256).toHex());
}

QString TofuCertificateStore::preview(const QString& fingerprint)
{
    // "0123456789abcdef01…" is shown as "01234567:89abcdef…". This is for log lines only;
    // comparisons use the full fingerprint.
    return fingerprint.mid(0, 8) + QLatin1Char(':') + fingerprint.mid(8, 8) + QStringLiteral("\u2026");
}

QCoro::Task<std::shared_ptr<RouterHttpClient>> TofuCertificateStore::buildClient(
    QString host, int port, std::optional<std::chrono::seconds> idleTimeout)
{
    // The flag is shared by the whole store, so a caller has to read the outcome of one connect
    // before a client is built for any router.
    m_mismatchDetected = false;
    const QString pinKey = key(host, port);
    // Shared so that copies of the callback below use one m_knownPin: a pin adopted in the first
    // handshake then binds the later ones too.
    std::shared_ptr<PinCheck> check;
    // remove() returns true only if the key was present, so this test also uses the bypass up,
    // whether or not the client ever connects. The secure store is not read on this path, so an
    // old pin that could not be deleted has no say.
    if (m_bypassNext.remove(pinKey)) {
        // Only this router's pin is dropped; every other router keeps its pin.
        m_pinCache.remove(pinKey);
        tofuLog(QStringLiteral("TOFU bypass active \u2014 accepting next cert unconditionally"));
        check = std::make_shared<PinCheck>(weak_from_this(), m_secureStorage, std::nullopt, true);
    } else {
        const SecureRead stored = co_await m_secureStorage->store().read(pinKey);
        // A failed read has to throw here. Taken as "no pin", it would make the check accept
        // whatever certificate comes next.
        std::optional<QString> known = stored.valueOrThrow(pinKey);
        // The stored pin wins. Memory fills in only when the store has none, as when a write is
        // still running or has failed.
        if (!known && m_pinCache.contains(pinKey))
            known = m_pinCache.value(pinKey);
        check = std::make_shared<PinCheck>(weak_from_this(), m_secureStorage, known, false);
    }
    // The pin is kept under the host as given, not as the request's URL spells it (the URL
    // lower-cases names, which would file the pin where no later connect looks for it).
    std::shared_ptr<RouterHttpClient> client = RouterHttpClient::create(
        [check, host, port](const QSslCertificate& certificate, const QString&, int) {
            return (*check)(certificate, host, port);
        });
    if (idleTimeout)
        client->setIdleTimeout(*idleTimeout);
    co_return client;
}

QCoro::Task<std::optional<QString>> TofuCertificateStore::readPin(QString host, int port)
{
    const QString pinKey = key(host, port);
    // Memory is asked first, the reverse of buildClient. A pin read from the store is returned
    // without being added to the cache.
    if (m_pinCache.contains(pinKey))
        co_return m_pinCache.value(pinKey);
    const SecureRead stored = co_await m_secureStorage->store().read(pinKey);
    co_return stored.valueOrThrow(pinKey);
}

// Replaces an existing pin without comparing, so the caller must have decided to accept the
// certificate beforehand. A pending bypass stays in place.
void TofuCertificateStore::pinCert(const QString& host, int port, const QString& fingerprint)
{
    const QString pinKey = key(host, port);
    m_pinCache.insert(pinKey, fingerprint);
    startPinWrite(m_secureStorage, pinKey, fingerprint, QStringLiteral("v6 TOFU: Pinned ") + certificateStoreHostPort(host, port),
                  QStringLiteral("v6 TOFU: Vault write failed (pin kept in memory): "));
}

QCoro::Task<void> TofuCertificateStore::resetAndBypass(QString host, int port)
{
    const QString pinKey = key(host, port);
    try {
        // The delete is awaited before memory and the bypass set change, so a client built in the
        // meantime still gets an ordinary pin check. A failed delete is only logged, since the
        // bypass skips the stored pin and the re-pin writes to the same key.
        co_await m_secureStorage->store().remove(pinKey);
        tofuLog(QStringLiteral("Pin deleted from vault for ") + certificateStoreHostPort(host, port));
    } catch (...) {
        tofuLog(QStringLiteral("Vault delete failed (will rely on bypass): ") +
                exceptionText(std::current_exception()));
    }
    m_pinCache.remove(pinKey);
    m_bypassNext.insert(pinKey);
    tofuLog(QStringLiteral("Bypass flag SET \u2014 next connect will re-pin unconditionally."));
}

}  // namespace kiv
