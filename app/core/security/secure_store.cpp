#include "secure_store.h"

#include "core/observability/debug_log.h"
#include "core/security/file_secure_store.h"
#include "core/security/keychain_secure_store.h"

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
    auto keychain = std::make_shared<KeychainSecureStore>();
    if (co_await keychain->probe())
        co_return keychain;
    auto file = std::make_shared<FileSecureStore>(FileSecureStore::defaultFilePath());
    logLine(QStringLiteral("SecureStore"),
            QStringLiteral("no keychain service answers; secrets are kept in %1 (readable by this user only)")
                .arg(file->filePath()));
    co_return file;
}

}  // namespace kiv
