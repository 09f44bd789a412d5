/*
 * Keeps values in a hash and asks, before touching it, whether a simulated failure is due. A
 * failing write or delete throws first and so leaves the hash unchanged.
 */
#include "memory_secure_store.h"

namespace kiv {

void MemorySecureStore::setFlag(QSet<QString>& keys, bool& all, bool on, const QString& key)
{
    // An empty key means the switch for all keys; turning that off leaves the single-key failures
    // set.
    if (key.isEmpty())
        all = on;
    else if (on)
        keys.insert(key);
    else
        keys.remove(key);
}

bool MemorySecureStore::writeFails(const QString& key)
{
    if (m_failAllWrites || m_failWriteKeys.contains(key) || m_writesLeft == 0)
        return true;
    // After failWritesAfter(2) the counter goes 2, 1, 0 and the third write fails. Negative means
    // no limit, and a refused write uses nothing up.
    if (m_writesLeft > 0)
        --m_writesLeft;
    return false;
}

QCoro::Task<SecureRead> MemorySecureStore::read(QString key)
{
    if (m_failAllReads || m_failReadKeys.contains(key))
        co_return SecureRead::failed(QStringLiteral("simulated read failure"));
    auto it = m_values.constFind(key);
    co_return it == m_values.constEnd() ? SecureRead::notSet() : SecureRead::found(*it);
}

QCoro::Task<void> MemorySecureStore::write(QString key, QString value)
{
    if (writeFails(key))
        throw SecureStoreError(QStringLiteral("simulated write failure for ") + key);
    m_values.insert(key, value);
    co_return;
}

QCoro::Task<void> MemorySecureStore::remove(QString key)
{
    if (writeFails(key))
        throw SecureStoreError(QStringLiteral("simulated delete failure for ") + key);
    m_values.remove(key);
    co_return;
}

}  // namespace kiv
