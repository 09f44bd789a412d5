/*
 * Keeps the secrets as one flat JSON object of strings in a single file. Each writer goes through
 * change(), which takes the mutex and a lock file, loads the whole file, edits the map in memory
 * and replaces the file with the result. Nothing is cached between calls, so a read loads the file
 * afresh and sees what another process last committed. Failures come back as SecureRead::failed
 * from read and as SecureStoreError from the writers.
 */
#include "file_secure_store.h"

#include "core/utils/process_file_lock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <nlohmann/json.hpp>

namespace kiv {

namespace {
constexpr QFileDevice::Permissions kFileMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kDirMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
}  // namespace

FileSecureStore::FileSecureStore(QString filePath) : m_path(std::move(filePath)) {}

QString FileSecureStore::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Kiv/secure/secure_store.json");
}

// A missing file gives true with an empty map, which is the state before the first write.
bool FileSecureStore::load(QHash<QString, QString>& out, QString& error) const
{
    out.clear();
    QFile file(m_path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return false;
    }
    const QByteArray bytes = file.readAll();
    // The last argument turns exceptions off: malformed text yields a discarded value instead of a
    // throw, and an empty file is therefore reported as corrupt too.
    auto root = nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (root.is_discarded() || !root.is_object()) {
        error = QStringLiteral("the secure store file is corrupt");
        return false;
    }
    for (auto it = root.begin(); it != root.end(); ++it)
        if (it.value().is_string())
            out.insert(QString::fromStdString(it.key()), QString::fromStdString(it.value().get<std::string>()));
    return true;
}

void FileSecureStore::save(const QHash<QString, QString>& values) const
{
    const QString dir = QFileInfo(m_path).absolutePath();
    if (!QDir().mkpath(dir))
        throw SecureStoreError(QStringLiteral("cannot create ") + dir);
    QFile::setPermissions(dir, kDirMode);

    nlohmann::json root = nlohmann::json::object();
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        root[it.key().toStdString()] = it.value().toStdString();
    const std::string text = root.dump();

    // QSaveFile writes to a temporary file and commit() renames it over the target, so a failure
    // before that point leaves the old contents in place. It also lets read() do without the lock
    // file, since it finds either the old file or the new one.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        throw SecureStoreError(QStringLiteral("cannot write the secure store: ") + file.errorString());
    // The mode is narrowed before any secret is written to the temporary file.
    file.setPermissions(kFileMode);
    if (file.write(text.data(), qint64(text.size())) != qint64(text.size()) || !file.commit())
        throw SecureStoreError(QStringLiteral("cannot write the secure store: ") + file.errorString());
    QFile::setPermissions(m_path, kFileMode);
}

void FileSecureStore::change(const std::function<void(QHash<QString, QString>&)>& edit)
{
    // The mutex orders the threads using this object and the lock file orders processes. Both are
    // held from load to save; otherwise two writers could start from the same contents and the
    // later save would drop the earlier change.
    QMutexLocker lock(&m_mutex);
    const QString dir = QFileInfo(m_path).absolutePath();
    // The lock file lies in this folder, so the folder has to exist before the lock is tried.
    QDir().mkpath(dir);
    QFile::setPermissions(dir, kDirMode);
    ProcessFileLock fileLock(m_path + QStringLiteral(".lock"));
    if (!fileLock.tryLock(std::chrono::seconds(5)))
        throw SecureStoreError(QStringLiteral("the secure store is locked by another process"));
    QHash<QString, QString> values;
    QString error;
    // Stopping here keeps a damaged file from being replaced by a map that holds just the new
    // entry.
    if (!load(values, error))
        throw SecureStoreError(error);
    edit(values);
    save(values);
}

QCoro::Task<SecureRead> FileSecureStore::read(QString key)
{
    QMutexLocker lock(&m_mutex);
    QHash<QString, QString> values;
    QString error;
    if (!load(values, error))
        co_return SecureRead::failed(error);
    auto it = values.constFind(key);
    co_return it == values.constEnd() ? SecureRead::notSet() : SecureRead::found(*it);
}

QCoro::Task<void> FileSecureStore::write(QString key, QString value)
{
    change([&](auto& values) { values.insert(key, value); });
    co_return;
}

QCoro::Task<void> FileSecureStore::remove(QString key)
{
    change([&](auto& values) { values.remove(key); });
    co_return;
}

QCoro::Task<void> FileSecureStore::writeAll(SecureEntries entries)
{
    // The entries are applied in order, so the last one wins for a repeated key. Doing them all
    // inside one change() means one save, hence all or none.
    change([&](auto& values) {
        for (const SecureEntry& entry : entries) {
            if (entry.value)
                values.insert(entry.key, *entry.value);
            else
                values.remove(entry.key);
        }
    });
    co_return;
}

}  // namespace kiv
