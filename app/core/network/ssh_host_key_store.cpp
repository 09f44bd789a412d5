/*
 * Compares a host key fingerprint with a pin held in two places, the secure store and a memory
 * cache. check asks readPin, which looks in the store first and the cache second; when both are
 * empty, check pins the fingerprint in both. resetPin clears both, and key builds the one name
 * they share.
 */
#include "ssh_host_key_store.h"

#include "core/observability/debug_log.h"
#include "core/security/secure_storage_service.h"
#include "core/security/secure_store.h"
#include "core/utils/state_error.h"

namespace kiv {

namespace {
const QString kTag = QStringLiteral("SSH");

QString hostPort(const QString& host, int port) { return host + QLatin1Char(':') + QString::number(port); }
}  // namespace

SshHostKeyStore::SshHostKeyStore(std::shared_ptr<SecureStorageService> secureStorage)
    : m_secureStorage(std::move(secureStorage))
{
}

QString SshHostKeyStore::key(const QString& host, int port)
{
    return QStringLiteral("ssh_pin.") + host + QLatin1Char('_') + QString::number(port);
}

QString SshHostKeyStore::mismatchText(const QString& host, int port)
{
    return QStringLiteral("SECURITY ALERT: SSH host key mismatch for ") + hostPort(host, port) + QLatin1Char('.');
}

QCoro::Task<std::optional<QString>> SshHostKeyStore::readPin(QString host, int port)
{
    const QString pinKey = key(host, port);
    const SecureRead stored = co_await m_secureStorage->store().read(pinKey);
    // A failed read throws here, before the cache or a new pin comes into play; otherwise an
    // unreadable store would look like a host seen for the first time.
    std::optional<QString> pin = stored.valueOrThrow(pinKey);
    // The store wins when it holds a pin; the cache covers a pin whose write failed in check.
    if (!pin && m_pinCache.contains(pinKey))
        pin = m_pinCache.value(pinKey);
    co_return pin;
}

QCoro::Task<SshHostKeyStore::Verdict> SshHostKeyStore::check(QString host, int port, QString fingerprint)
{
    const QString pinKey = key(host, port);
    const std::optional<QString> pin = co_await readPin(host, port);
    if (pin) {
        if (*pin == fingerprint)
            co_return Verdict::matches;
        logLine(kTag, QStringLiteral("\u26A0 HOST KEY MISMATCH at ") + hostPort(host, port) +
                          QStringLiteral(": pinned ") + pin->left(16) + QStringLiteral("\u2026, shown ") +
                          fingerprint.left(16) + QStringLiteral("\u2026. Blocking connection."));
        co_return Verdict::mismatch;
    }
    // Cached before the write, so that a pin is still found after a failed write or by another
    // check while this one is suspended.
    m_pinCache.insert(pinKey, fingerprint);
    try {
        co_await m_secureStorage->store().write(pinKey, fingerprint);
        logLine(kTag, QStringLiteral("Pinned host key of ") + hostPort(host, port) + QStringLiteral(" \u2192 ") +
                          fingerprint.left(16) + QStringLiteral("\u2026"));
    } catch (...) {
        logLine(kTag, QStringLiteral("Host key pin could not be stored (kept in memory): ") +
                          exceptionText(std::current_exception()));
    }
    co_return Verdict::firstUse;
}

QCoro::Task<void> SshHostKeyStore::resetPin(QString host, int port)
{
    const QString pinKey = key(host, port);
    // The cache has to be cleared as well, since readPin would otherwise bring the old pin back
    // from it.
    m_pinCache.remove(pinKey);
    co_await m_secureStorage->store().remove(pinKey);
    logLine(kTag, QStringLiteral("Host key pin reset for ") + hostPort(host, port));
}

}  // namespace kiv
