#pragma once
// The per-user secure key/value store for secrets. "Not set" and "could not read" are different
// answers: a read that fails is never taken for a missing value.

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace kiv {

struct SecureRead {
    enum class Status { Found, NotSet, Failed };
    Status status = Status::NotSet;
    QString value;
    QString error;

    static SecureRead found(QString v) { return {Status::Found, std::move(v), {}}; }
    static SecureRead notSet() { return {Status::NotSet, {}, {}}; }
    static SecureRead failed(QString e) { return {Status::Failed, {}, std::move(e)}; }
    bool isFound() const { return status == Status::Found; }
    bool isFailed() const { return status == Status::Failed; }
    // The value, or none when not set; throws SecureStoreError when the read failed.
    std::optional<QString> valueOrThrow(const QString& key) const;
};

class SecureStoreError : public std::runtime_error {
public:
    explicit SecureStoreError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// One entry of a unit write: the text to store under the key, or none to delete the key.
struct SecureEntry {
    QString key;
    std::optional<QString> value;
};
using SecureEntries = std::vector<SecureEntry>;

class SecureStore {
public:
    virtual ~SecureStore() = default;
    virtual QCoro::Task<SecureRead> read(QString key) = 0;
    // Throws SecureStoreError when the value could not be stored.
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    // Removing a missing key succeeds; throws SecureStoreError on failure.
    virtual QCoro::Task<void> remove(QString key) = 0;
    // The value, or none when not set; throws SecureStoreError when the read failed.
    QCoro::Task<std::optional<QString>> readOptional(QString key);
    // Writes and deletes entries that belong together (a hash and its salt, a router set) as one
    // unit: afterwards the store holds all of them or, when one fails, what it held before, and
    // the error reaches the caller. Here the old values are read first (a failed read writes
    // nothing) and written back on failure; a store that can swap everything at once overrides it.
    // Throws SecureStoreError; its text names the keys that could not be put back, if any.
    virtual QCoro::Task<void> writeAll(SecureEntries entries);
    // A short name for the log ("keychain", "file", "memory").
    virtual QString kind() const = 0;

    // The store in use by the process. Until one is set, a file store in the user's data folder.
    static SecureStore& instance();
    static std::shared_ptr<SecureStore> instanceShared();
    static void setInstance(std::shared_ptr<SecureStore> store);

    // The keychain when a keychain service answers, otherwise the 0600 file (said once in the log).
    // Once the keychain has been chosen (remembered in the preference below) it stays chosen,
    // and an existing file stays in use, whether or not a keychain answers on a later start.
    static QCoro::Task<std::shared_ptr<SecureStore>> createDefault();
    static inline const QString kBackendPreference = QStringLiteral("kiv_secure_store_backend");
};

}  // namespace kiv
