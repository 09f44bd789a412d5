#include "secure_store.h"

#include "core/config/preferences.h"
#include "core/observability/debug_log.h"
#include "core/security/file_secure_store.h"
#include "core/security/keychain_secure_store.h"

#include <QFile>
#include <QMutex>

namespace kiv {

std::optional<QString> SecureRead::valueOrThrow(const QString& key) const
{
    switch (status) {
    case Status::Found:
        return value;
    case Status::NotSet:
        return std::nullopt;
    case Status::Failed:
        break;
    }
    throw SecureStoreError(QStringLiteral("Secure store could not read %1: %2").arg(key, error));
}

QCoro::Task<std::optional<QString>> SecureStore::readOptional(QString key)
{
    const SecureRead r = co_await read(key);
    co_return r.valueOrThrow(key);
}

namespace {
QMutex g_mutex;
std::shared_ptr<SecureStore>& current()
{
    static std::shared_ptr<SecureStore> store;
    return store;
}
}  // namespace

std::shared_ptr<SecureStore> SecureStore::instanceShared()
{
    QMutexLocker lock(&g_mutex);
    if (!current())
        current() = std::make_shared<FileSecureStore>(FileSecureStore::defaultFilePath());
    return current();
}

SecureStore& SecureStore::instance() { return *instanceShared(); }

void SecureStore::setInstance(std::shared_ptr<SecureStore> store)
{
    QMutexLocker lock(&g_mutex);
    current() = std::move(store);
}

QCoro::Task<std::shared_ptr<SecureStore>> SecureStore::createDefault()
{
    // The store that holds the secrets stays the store: a keychain that does not answer today
    // must make reads fail, not send them to an empty file where every secret looks unset (and
    // a keychain that turns up later must not hide the file's secrets).
    const QString tag = QStringLiteral("SecureStore");
    auto file = std::make_shared<FileSecureStore>(FileSecureStore::defaultFilePath());
    std::optional<QString> chosen;
    try {
        chosen = Preferences::instance().getString(kBackendPreference);
    } catch (const std::exception& e) {
        logLine(tag, QStringLiteral("the chosen secure store could not be read: ") + QString::fromUtf8(e.what()));
    }
    if (chosen == QLatin1String("keychain"))
        co_return std::make_shared<KeychainSecureStore>();
    if (QFile::exists(file->filePath()))
        co_return file;

    auto keychain = std::make_shared<KeychainSecureStore>();
    if (co_await keychain->probe()) {
        try {
            Preferences::instance().setString(kBackendPreference, QStringLiteral("keychain"));
        } catch (const std::exception& e) {
            logLine(tag, QStringLiteral("the chosen secure store could not be remembered: ") + QString::fromUtf8(e.what()));
        }
        co_return keychain;
    }
    logLine(tag, QStringLiteral("no keychain service answers; secrets are kept in %1 (readable by this user only)")
                     .arg(file->filePath()));
    co_return file;
}

}  // namespace kiv
