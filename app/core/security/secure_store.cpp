#include "secure_store.h"

#include "core/config/preferences.h"
#include "core/observability/debug_log.h"
#include "core/security/file_secure_store.h"
#include "core/security/keychain_secure_store.h"

#include <QFile>
#include <QMutex>
#include <QStringList>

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

QCoro::Task<void> SecureStore::writeAll(SecureEntries entries)
{
    std::vector<std::optional<QString>> before;
    before.reserve(entries.size());
    for (const SecureEntry& entry : entries) {
        const SecureRead old = co_await read(entry.key);
        if (old.isFailed())
            throw SecureStoreError(QStringLiteral("Secure store could not read %1 before changing it: %2")
                                       .arg(entry.key, old.error));
        before.push_back(old.isFound() ? std::optional<QString>(old.value) : std::nullopt);
    }

    std::size_t reached = 0;
    QString failure;
    try {
        for (; reached < entries.size(); ++reached) {
            const SecureEntry& entry = entries[reached];
            if (entry.value)
                co_await write(entry.key, *entry.value);
            else
                co_await remove(entry.key);
        }
        co_return;
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }

    // Put back every entry touched so far, the failed one too (it may be half done), newest
    // first so that a key given twice ends with its first old value.
    QStringList notRestored;
    for (std::size_t i = reached + 1; i-- > 0;) {
        try {
            if (before[i])
                co_await write(entries[i].key, *before[i]);
            else
                co_await remove(entries[i].key);
        } catch (const std::exception&) {
            notRestored << entries[i].key;
        }
    }
    const QString tag = QStringLiteral("SecureStore");
    if (notRestored.isEmpty()) {
        logLine(tag, QStringLiteral("a write of %1 entries failed and was undone").arg(entries.size()));
        throw SecureStoreError(failure);
    }
    logLine(tag, QStringLiteral("a write of %1 entries failed and these could not be put back: %2")
                     .arg(entries.size())
                     .arg(notRestored.join(QStringLiteral(", "))));
    throw SecureStoreError(failure + QStringLiteral(" (could not put back: ") + notRestored.join(QStringLiteral(", ")) +
                           QLatin1Char(')'));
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
    Preferences& prefs = Preferences::instance();
    const std::optional<QString> chosen = prefs.getString(kBackendPreference);
    if (chosen == QLatin1String("keychain"))
        co_return std::make_shared<KeychainSecureStore>();
    if (QFile::exists(file->filePath()))
        co_return file;
    if (prefs.fileState() == Preferences::FileState::Unreadable) {
        // The choice cannot be read, and no secrets file exists: the keychain is where the
        // secrets must be. Without it, reads fail; they never go to a new, empty file.
        logLine(tag, QStringLiteral("the chosen secure store cannot be read from the preferences; "
                                    "using the keychain, whose reads fail while it does not answer"));
        co_return std::make_shared<KeychainSecureStore>();
    }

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
