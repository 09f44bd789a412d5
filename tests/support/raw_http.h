#pragma once
// A plain TCP client for what curl cannot send: bytes as given, slowly or not at all. It waits
// on the event loop, so that a server on this thread keeps serving.

#include <QByteArray>
#include <QTcpSocket>

#include <functional>
#include <memory>

namespace kiv::test {

class RawHttp {
public:
    explicit RawHttp(quint16 port);
    ~RawHttp();

    bool connected() const;
    void send(const QByteArray& bytes);
    // Waits until `done(received)` holds or the server closes (at most `timeoutMs`); answers
    // whether `done` held.
    bool waitFor(const std::function<bool(const QByteArray& received)>& done, int timeoutMs = 10000);
    // Waits until the server closes the connection; answers whether it did in time.
    bool waitForClose(int timeoutMs = 10000);

    const QByteArray& received() const { return m_received; }
    bool closedByServer() const { return m_closed; }

private:
    std::unique_ptr<QTcpSocket> m_socket;
    QByteArray m_received;
    bool m_closed = false;
};

}  // namespace kiv::test
