/*
 * Reads, writes and erases one e-mail and password pair under two fixed keys of the process-wide
 * SecureStore, as coroutines. Each operation first looks for a registered CredentialVault and
 * returns quietly without one, before the store is touched. A std::exception from the store goes
 * to the log, so a caller of save or clear gets no sign that it failed.
 */
#include "delegate_saved_login.h"

#include "core/di/service_locator.h"
#include "core/observability/debug_log.h"
#include "core/security/credential_vault.h"
#include "core/security/secure_store.h"

namespace kiv {

namespace {
const QString kTag = QStringLiteral("DelegateSavedLogin");

bool hasVault() { return getIt().isRegistered<CredentialVault>(); }
}  // namespace

QCoro::Task<std::optional<DelegateSavedCredentials>> DelegateSavedLogin::read()
{
    if (!hasVault())
        co_return std::nullopt;
    try {
        SecureStore& store = SecureStore::instance();
        const std::optional<QString> email = co_await store.readOptional(kEmailKey);
        const std::optional<QString> password = co_await store.readOptional(kPasswordKey);
        // After a first save that stopped between its two writes only the e-mail exists; this test
        // turns that into no login.
        if (!email || email->isEmpty() || !password || password->isEmpty())
            co_return std::nullopt;
        co_return DelegateSavedCredentials{*email, *password};
    } catch (const std::exception& e) {
        logLine(kTag, QStringLiteral("read failed: ") + QString::fromUtf8(e.what()));
    }
    co_return std::nullopt;
}

QCoro::Task<void> DelegateSavedLogin::save(QString email, QString password)
{
    if (!hasVault())
        co_return;
    try {
        SecureStore& store = SecureStore::instance();
        co_await store.write(kEmailKey, email);
        co_await store.write(kPasswordKey, password);
    } catch (const std::exception& e) {
        logLine(kTag, QStringLiteral("save failed: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<void> DelegateSavedLogin::clear()
{
    if (!hasVault())
        co_return;
    try {
        SecureStore& store = SecureStore::instance();
        // With the e-mail gone, a password left behind by a failing second removal no longer reads
        // as a login.
        co_await store.remove(kEmailKey);
        co_await store.remove(kPasswordKey);
    } catch (const std::exception& e) {
        logLine(kTag, QStringLiteral("clear failed: ") + QString::fromUtf8(e.what()));
    }
}

}  // namespace kiv
