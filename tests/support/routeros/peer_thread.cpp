/*
 * Starts a server object's thread, passes calls through its event loop and ends it in shutDown,
 * after which run must not be called.
 */
#include "peer_thread.h"

#include <QThread>

#include <exception>

namespace kiv::test {

PeerThread::PeerThread(QObject* server, const QString& name, const std::function<void()>& start)
    : m_server(server), m_thread(new QThread)
{
    m_thread->setObjectName(name);
    m_server->moveToThread(m_thread);
    m_thread->start();
    std::exception_ptr failure;
    // Qt's event loop must not see an exception, so it is carried back to the constructing thread.
    run([&] {
        try {
            start();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    if (failure) {
        m_thread->quit();
        m_thread->wait();
        delete m_server;
        delete m_thread;
        std::rethrow_exception(failure);
    }
}

void PeerThread::shutDown(const std::function<void()>& stop)
{
    run([&] {
        stop();
        delete m_server;
    });
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

void PeerThread::run(const std::function<void()>& f) const
{
    // Calling this from the server's own thread would deadlock.
    QMetaObject::invokeMethod(m_server, f, Qt::BlockingQueuedConnection);
}

}  // namespace kiv::test
