/*
 * Keeps two sets of router credentials in the secure store: the current one and a pending one that
 * waits for approval. The pending set is stored with a digest of its values, so that a set left
 * half written is recognised and not promoted. Promotion reads the pending set, fills in defaults,
 * and writes it as the current set while removing the pending one in the same batch. Any change to
 * a pending value must therefore renew the digest too.
 */
#include "credential_vault.h"

#include "core/observability/debug_log.h"

#include <QCryptographicHash>

#include <stdexcept>

namespace kiv {

namespace {
const QString kTag = QStringLiteral("Vault");

// Promotion compares with exactly "true"; any other stored text counts as no SSL.
QString boolText(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }

// The digest of a pending set, value by value with its length, so that no two sets share it.
QString pendingCheck(const QMap<QString, std::optional<QString>>& values)
{
    // The keys are taken in the order of pendingKeys(), so changing that order makes digests
    // already stored fail.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString& key : CredentialVault::pendingKeys()) {
        const std::optional<QString> value = values.value(key);
        // A missing value adds "-;" and an empty one "0:", so the two differ.
        if (!value) {
            hash.addData("-;");
            continue;
        }
        const QByteArray bytes = value->toUtf8();
        // The length is in UTF-8 bytes and keeps neighbours apart: "ab" and "c" add 2:ab1:c, while
        // "a" and "bc" add 1:a2:bc.
        hash.addData(QByteArray::number(bytes.size()) + ':');
        hash.addData(bytes);
    }
    return QString::fromLatin1(hash.result().toHex());
}

SecureEntries pendingSetEntries(const QMap<QString, std::optional<QString>>& values)
{
    // The check goes first: if the values are then left half written, they no longer match it.
    bool empty = true;
    // With no value left there is nothing to check, so the digest is removed as well.
    for (const QString& key : CredentialVault::pendingKeys())
        empty = empty && !values.value(key);
    SecureEntries entries{{CredentialVault::kPendingCheck,
                           empty ? std::nullopt : std::optional<QString>(pendingCheck(values))}};
    // Every pending key is written, the missing ones as nothing, so no value of an earlier set
    // stays behind.
    for (const QString& key : CredentialVault::pendingKeys())
        entries.push_back({key, values.value(key)});
    return entries;
}
}  // namespace

const QStringList& CredentialVault::currentKeys()
{
    static const QStringList keys{kHost, kPort, kUsername, kPassword, kUseSsl};
    return keys;
}

// The digest's own key is not listed here, as the digest cannot cover itself. Code that removes
// the set has to add that key.
const QStringList& CredentialVault::pendingKeys()
{
    static const QStringList keys{kPendingHost, kPendingPort, kPendingUsername, kPendingPassword, kPendingUseSsl};
    return keys;
}

CredentialVault::CredentialVault() = default;
// The store is not owned and must outlive the vault.
CredentialVault::CredentialVault(SecureStore& store) : m_store(&store) {}

SecureStore& CredentialVault::store() { return m_store ? *m_store : SecureStore::instance(); }

// The map always holds all five names; a value that is not stored is empty.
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
    // Without an explicit choice the port decides: 443 means SSL, 8728 means none.
    const bool ssl = useSsl.value_or(port == 443);
    co_await store().writeAll({{kHost, host},
                               {kPort, QString::number(port)},
                               {kUsername, username},
                               {kPassword, password},
                               {kUseSsl, boolText(ssl)}});
    logLine(kTag, QStringLiteral("Router credentials stored securely"));
}

// Replaces an earlier pending set whole and leaves the current credentials in use.
QCoro::Task<void> CredentialVault::storePendingRouterCredentials(QString host, QString password, int port,
                                                                 bool useSsl, QString username)
{
    co_await store().writeAll(pendingSetEntries({{kPendingHost, host},
                                                 {kPendingPort, QString::number(port)},
                                                 {kPendingUsername, username},
                                                 {kPendingPassword, password},
                                                 {kPendingUseSsl, boolText(useSsl)}}));
    logLine(kTag, QStringLiteral("Pending router credentials stored (awaiting approval)"));
}

QCoro::Task<void> CredentialVault::clearPendingRouterCredentials()
{
    SecureEntries entries;
    for (const QString& key : pendingKeys())
        entries.push_back({key, std::nullopt});
    // The digest goes last here: a set that is only partly cleared still has it and no longer
    // matches.
    entries.push_back({kPendingCheck, std::nullopt});
    co_await store().writeAll(std::move(entries));
}

// Gives false, with nothing written, when there is no host, when the digest does not match or when
// the set is not the expected one. The pending set then stays in the store.
QCoro::Task<bool> CredentialVault::promotePendingRouterCredentials(std::optional<Endpoint> expected)
{
    QMap<QString, std::optional<QString>> pending;
    for (const QString& key : pendingKeys())
        pending.insert(key, co_await store().readOptional(key));
    const std::optional<QString> check = co_await store().readOptional(kPendingCheck);
    const std::optional<QString> host = pending.value(kPendingHost);
    if (!host || host->isEmpty())
        co_return false;
    if (check && *check != pendingCheck(pending)) {
        logLine(kTag, QStringLiteral("Pending router credentials fail their check (a write was cut short); "
                                     "not promoted"));
        co_return false;
    }

    // Stays empty when no SSL text is stored, which is not the same as false: the port then
    // decides below.
    std::optional<bool> ssl;
    if (const auto sslText = pending.value(kPendingUseSsl))
        ssl = (*sslText == QLatin1String("true"));
    bool ok = false;
    const std::optional<QString> portText = pending.value(kPendingPort);
    int port = portText ? portText->toInt(&ok, 10) : 0;
    // A missing or unreadable port follows the SSL choice: 8728 when SSL is off, 443 when it is on
    // or unknown. With neither stored, the result is port 443 and so SSL on.
    if (!ok)
        port = (!ssl || *ssl) ? 443 : 8728;
    const bool useSsl = ssl.value_or(port == 443);
    const QString username = pending.value(kPendingUsername).value_or(QStringLiteral("admin"));
    // Compared after the defaults are filled in, so expected must name the resulting port and user
    // name, such as "admin" where none was stored.
    if (expected && *expected != Endpoint{*host, port, username}) {
        logLine(kTag, QStringLiteral("Pending router credentials are not the ones approved; not promoted"));
        co_return false;
    }

    // The new current set and the removal of the pending one land together.
    SecureEntries entries{{kHost, *host},
                          {kPort, QString::number(port)},
                          {kUsername, username},
                          {kPassword, pending.value(kPendingPassword).value_or(QString())},
                          {kUseSsl, boolText(useSsl)}};
    for (const QString& key : pendingKeys())
        entries.push_back({key, std::nullopt});
    entries.push_back({kPendingCheck, std::nullopt});
    co_await store().writeAll(std::move(entries));
    logLine(kTag, QStringLiteral("Router credentials stored securely"));
    co_return true;
}

// Writes any of the ten credential entries in one batch. The digest's key is refused like an
// unknown one, because the digest is worked out here.
QCoro::Task<void> CredentialVault::writeVaultEntries(SecureEntries entries)
{
    bool touchesPending = false;
    // All keys are checked before the first write, so one wrong key leaves the store unchanged.
    for (const SecureEntry& entry : entries) {
        if (pendingKeys().contains(entry.key))
            touchesPending = true;
        else if (!currentKeys().contains(entry.key))
            throw std::invalid_argument("Not a credential vault key: " + entry.key.toStdString());
    }
    // The digest covers all five pending values, so a change to one needs the others from the
    // store. Given only a new pending port, this reads the set, replaces the port and writes all
    // five values with a new digest.
    if (touchesPending) {
        QMap<QString, std::optional<QString>> pending;
        for (const QString& key : pendingKeys())
            pending.insert(key, co_await store().readOptional(key));
        SecureEntries rest;
        for (const SecureEntry& entry : entries) {
            // If a pending key is given twice, the later entry wins.
            if (pendingKeys().contains(entry.key))
                pending.insert(entry.key, entry.value);
            else
                rest.push_back(entry);
        }
        entries = pendingSetEntries(pending);
        entries.insert(entries.end(), rest.begin(), rest.end());
    }
    co_await store().writeAll(std::move(entries));
}

}  // namespace kiv
