#pragma once
// A secure store in memory, for tests: failures can be switched on per key or for all keys.

#include "core/security/secure_store.h"

#include <QHash>
#include <QSet>

namespace kiv {

class MemorySecureStore : public SecureStore {
public:
    QCoro::Task<SecureRead> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;
    QString kind() const override { return QStringLiteral("memory"); }

    // Direct access for test set-up and checks.
    QHash<QString, QString>& values() { return m_values; }
    void failReads(bool on, const QString& key = {}) { setFlag(m_failReadKeys, m_failAllReads, on, key); }
    void failWrites(bool on, const QString& key = {}) { setFlag(m_failWriteKeys, m_failAllWrites, on, key); }
    // The next `count` writes and deletes succeed, every later one fails; a negative count ends it.
    void failWritesAfter(int count) { m_writesLeft = count; }

private:
    bool writeFails(const QString& key);
    static void setFlag(QSet<QString>& keys, bool& all, bool on, const QString& key);
    QHash<QString, QString> m_values;
    QSet<QString> m_failReadKeys, m_failWriteKeys;
    bool m_failAllReads = false, m_failAllWrites = false;
    int m_writesLeft = -1;
};

}  // namespace kiv
