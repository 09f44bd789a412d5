#pragma once
// A test peer's server object on a thread of its own, so that the code under test and the peer
// never share an event loop.

#include <QObject>
#include <QString>

#include <functional>

class QThread;

namespace kiv::test {

class PeerThread {
public:
    // Moves the server to a new thread and runs start there. A failure of start is rethrown
    // here, with the thread ended and the server deleted.
    PeerThread(QObject* server, const QString& name, const std::function<void()>& start);
    // Runs stop on the server's thread, deletes the server there and ends the thread.
    void shutDown(const std::function<void()>& stop);
    PeerThread(const PeerThread&) = delete;
    PeerThread& operator=(const PeerThread&) = delete;

    // Runs f on the server's thread and waits for it.
    void run(const std::function<void()>& f) const;

private:
    QObject* m_server;
    QThread* m_thread;
};

}  // namespace kiv::test
