#pragma once
// One client connection of HttpServer: reads requests one after another, hands each head to the
// server's dispatcher, writes the replies in order and closes on errors, on "Connection: close"
// and on time-outs. Private to HttpServer.

#include "http_request_parser.h"
#include "http_response.h"
#include "http_route.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>

class QTcpSocket;

namespace kiv {

class HttpServer;

class HttpConnection : public QObject {
    Q_OBJECT
public:
    // Takes the socket over; the connection deletes itself when the socket is done.
    HttpConnection(QTcpSocket* socket, HttpServer& server);
    ~HttpConnection() override;

    // Ends the connection now, whatever it is doing.
    void drop();

private:
    enum class State { reading, handling, closing };

    void pump();
    void onHead();
    void onMessage();
    void startHandler(HttpHandler handler, HttpRequest request);
    QCoro::Task<void> runHandler(HttpHandler handler, HttpRequest request);
    void sendReply(HttpResponse response);
    void refuse(int status, const QString& text);
    void beginClose();
    void halfClose();
    void armTimer();
    void onTimeout();
    void onBytesWritten();
    void onReadyRead();
    void finish();
    void feedStream();
    void endStream();
    void releaseStream();

    QTcpSocket* m_socket;
    QPointer<HttpServer> m_server;
    HttpRequestParser m_parser;
    QTimer m_timer;
    QElapsedTimer m_stageClock;  // since the first byte of the request, then since its head
    State m_state = State::reading;
    // The request being read was answered from its head; its body is being skipped in silence:
    // a fault in it or a stall ends the connection without a second answer.
    bool m_answered = false;
    HttpHandler m_bodyHandler;  // runs once the body is read
    bool m_keepAlive = true;
    bool m_isHead = false;
    int m_minorVersion = 1;
    bool m_halfClosed = false;
    qint64 m_drained = 0;
    bool m_finished = false;
    bool m_inPump = false;
    std::shared_ptr<QIODevice> m_stream;  // a streamed reply body still being sent
    QByteArray m_streamBytes;             // the bytes of a body streamed from memory
    qint64 m_streamLeft = 0;
};

}  // namespace kiv
