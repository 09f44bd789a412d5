#pragma once
// An in-memory secure store whose reads wait until the test opens its gate, so that a test can
// see what shows while an answer is pending, or answer something that has gone meanwhile.

#include "core/security/memory_secure_store.h"

#include <QCoro/QCoroSignal>
#include <QObject>

#include <memory>

namespace kiv::test {

class ReadGate : public QObject {
    Q_OBJECT
public:
    bool isOpen() const { return m_open; }
    void open()
    {
        m_open = true;
        emit opened();
    }

Q_SIGNALS:
    void opened();

private:
    bool m_open = false;
};

class GatedSecureStore : public MemorySecureStore {
public:
    std::shared_ptr<ReadGate> gate = std::make_shared<ReadGate>();

    QCoro::Task<SecureRead> read(QString key) override
    {
        std::shared_ptr<ReadGate> g = gate;
        if (!g->isOpen())
            co_await qCoro(g.get(), &ReadGate::opened);
        co_return co_await MemorySecureStore::read(key);
    }
};

}  // namespace kiv::test
