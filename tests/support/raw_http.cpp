/*
 * Keeps one loopback TCP connection whose socket signals append arriving bytes and note the close,
 * while the waits spin the event loop until one of those two changes.
 */
#include "raw_http.h"

#include <QTest>

namespace kiv::test {

RawHttp::RawHttp(quint16 port) : m_socket(std::make_unique<QTcpSocket>())
{
    QObject::connect(m_socket.get(), &QTcpSocket::readyRead, [this] { m_received += m_socket->readAll(); });
    QObject::connect(m_socket.get(), &QTcpSocket::disconnected, [this] { m_closed = true; });
    QObject::connect(m_socket.get(), &QTcpSocket::errorOccurred, [this](QAbstractSocket::SocketError e) {
        if (e == QAbstractSocket::RemoteHostClosedError || e == QAbstractSocket::NetworkError)
            m_closed = true;
    });
    m_socket->connectToHost(QHostAddress::LocalHost, port);
    QTest::qWaitFor([this] { return m_socket->state() == QAbstractSocket::ConnectedState || m_closed; }, 10000);
}

RawHttp::~RawHttp()
{
    // Cuts the signal connections first, so that abort() cannot call the lambdas on an object
    // being destroyed.
    m_socket->disconnect();
    m_socket->abort();
}

bool RawHttp::connected() const
{
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

void RawHttp::send(const QByteArray& bytes)
{
    m_socket->write(bytes);
    m_socket->flush();
}

bool RawHttp::waitFor(const std::function<bool(const QByteArray&)>& done, int timeoutMs)
{
    QTest::qWaitFor([&] { return done(m_received) || m_closed; }, timeoutMs);
    // Asked again because the wait also ends on a close: bytes that came just before it still
    // count.
    return done(m_received);
}

bool RawHttp::waitForClose(int timeoutMs)
{
    return QTest::qWaitFor([this] { return m_closed; }, timeoutMs);
}

}  // namespace kiv::test
