#pragma once
// A door that an awaiting fake stays behind until the test opens it. It resumes its waiters through
// a signal of its own: a timer's timeout is a private signal, which a coroutine must not await.

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QObject>

namespace kiv::test {

class TestGate : public QObject {
    Q_OBJECT
public:
    explicit TestGate(bool open = false) : m_open(open) {}

    bool isOpen() const { return m_open; }
    void open()
    {
        m_open = true;
        Q_EMIT opened();
    }
    void close() { m_open = false; }

    // Returns at once while open; otherwise when the test opens the gate.
    QCoro::Task<void> pass()
    {
        if (!m_open)
            co_await qCoro(this, &TestGate::opened);
    }

Q_SIGNALS:
    void opened();

private:
    bool m_open;
};

}  // namespace kiv::test
