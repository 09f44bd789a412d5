#pragma once
// Secrets in a JSON file that only the user can read (mode 0600 in a 0700 folder), for machines
// where no keychain service answers.

#include "core/security/secure_store.h"

#include <QHash>
#include <QMutex>

#include <functional>

namespace kiv {

class FileSecureStore : public SecureStore {
public:
    explicit FileSecureStore(QString filePath);
    static QString defaultFilePath();

    QCoro::Task<SecureRead> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;
    // One file replaced at once: all entries or none.
    QCoro::Task<void> writeAll(SecureEntries entries) override;
    QString kind() const override { return QStringLiteral("file"); }
    QString filePath() const { return m_path; }

private:
    // Reads the whole file; an unreadable or corrupt file is an error, never "empty".
    bool load(QHash<QString, QString>& out, QString& error) const;
    void save(const QHash<QString, QString>& values) const;
    void change(const std::function<void(QHash<QString, QString>&)>& edit);

    QString m_path;
    QMutex m_mutex;
};

}  // namespace kiv
