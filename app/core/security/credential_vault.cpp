#include "credential_vault.h"

#include "core/observability/debug_log.h"
#include "core/security/secure_store.h"

namespace kiv {

namespace {
QString boolText(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }
}  // namespace

CredentialVault::CredentialVault() = default;
CredentialVault::CredentialVault(SecureStore& store) : m_store(&store) {}

SecureStore& CredentialVault::store() { return m_store ? *m_store : SecureStore::instance(); }

QCoro::Task<QMap<QString, std::optional<QString>>> CredentialVault::readRouterCredentials()
{
    QMap<QString, std::optional<QString>> out;
    out.insert(QStringLiteral("host"), co_await store().readOptional(kHost));
    out.insert(QStringLiteral("port"), co_await store().readOptional(kPort));
    out.insert(QStringLiteral("username"), co_await store().readOptional(kUsername));
    out.insert(QStringLiteral("password"), co_await store().readOptional(kPassword));
    out.insert(QStringLiteral("useSsl"), co_await store().readOptional(kUseSsl));
    co_return out;
}

QCoro::Task<void> CredentialVault::storeRouterCredentials(QString host, QString password, int port,
                                                          std::optional<bool> useSsl, QString username)
{
    const bool ssl = useSsl.value_or(port == 443);
    co_await store().write(kHost, host);
    co_await store().write(kPort, QString::number(port));
    co_await store().write(kUsername, username);
    co_await store().write(kPassword, password);
    co_await store().write(kUseSsl, boolText(ssl));
    logLine(QStringLiteral("Vault"), QStringLiteral("Router credentials stored securely"));
}

QCoro::Task<void> CredentialVault::storePendingRouterCredentials(QString host, QString password, int port,
                                                                 bool useSsl, QString username)
{
    co_await store().write(kPendingHost, host);
    co_await store().write(kPendingPort, QString::number(port));
    co_await store().write(kPendingUsername, username);
    co_await store().write(kPendingPassword, password);
    co_await store().write(kPendingUseSsl, boolText(useSsl));
    logLine(QStringLiteral("Vault"), QStringLiteral("Pending router credentials stored (awaiting approval)"));
}

QCoro::Task<void> CredentialVault::clearPendingRouterCredentials()
{
    for (const QString& key : {kPendingHost, kPendingPort, kPendingUsername, kPendingPassword, kPendingUseSsl})
        co_await store().remove(key);
}

QCoro::Task<bool> CredentialVault::promotePendingRouterCredentials()
{
    const auto host = co_await store().readOptional(kPendingHost);
    const auto portText = co_await store().readOptional(kPendingPort);
    const auto username = co_await store().readOptional(kPendingUsername);
    const auto password = co_await store().readOptional(kPendingPassword);
    const auto sslText = co_await store().readOptional(kPendingUseSsl);
    if (!host || host->isEmpty())
        co_return false;

    std::optional<bool> ssl;
    if (sslText)
        ssl = (*sslText == QLatin1String("true"));
    bool ok = false;
    int port = portText ? portText->toInt(&ok, 10) : 0;
    if (!ok)
        port = (!ssl || *ssl) ? 443 : 8728;

    co_await storeRouterCredentials(*host, password.value_or(QString()), port, ssl,
                                    username.value_or(QStringLiteral("admin")));
    co_await clearPendingRouterCredentials();
    co_return true;
}

}  // namespace kiv
