#include "http_connection.h"

#include "http_server.h"

#include "core/observability/debug_log.h"
#include "core/utils/detach.h"
#include "core/utils/state_error.h"

#include <QBuffer>
#include <QIODevice>
#include <QTcpSocket>
#include <QThreadPool>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

#include <algorithm>
#include <utility>

namespace kiv {

namespace {

constexpr qint64 kReadChunk = 64 * 1024;
// Replies not yet taken by the client beyond which no further pipelined request is read.
constexpr qint64 kMaxPendingOutput = 256 * 1024;
// Larger bodies are sent like streams, a chunk at a time.
constexpr qint64 kStreamBodyAbove = 1024 * 1024;
// After a refusal the rest of the request is read and dropped for a while, so that the client
// gets the reply instead of a reset; a client that keeps sending is cut off.
constexpr qint64 kMaxDrainBytes = 1024 * 1024;
constexpr int kMaxLingerMs = 2000;

bool isFramingHeader(const QByteArray& name)
{
    return name.compare("Content-Length", Qt::CaseInsensitive) == 0 ||
           name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0 ||
           name.compare("Connection", Qt::CaseInsensitive) == 0;
}

QByteArray serialize(const HttpResponse& response, bool headOnly, bool close, int minorVersion)
{
    const qint64 length = response.stream ? response.streamLength : response.body.size();
    QByteArray out;
    out.reserve(160 + (headOnly ? 0 : response.body.size()));
    out += "HTTP/1.1 ";
    out += QByteArray::number(response.status);
    out += ' ';
    out += HttpResponse::reasonPhrase(response.status);
    out += "\r\n";
    for (const HttpHeaderFields::Entry& field : response.headers.entries()) {
        if (isFramingHeader(field.first))
            continue;
        out += field.first;
        out += ": ";
        out += field.second;
        out += "\r\n";
    }
    out += "Content-Length: ";
    out += QByteArray::number(length);
    out += "\r\n";
    if (close)
        out += "Connection: close\r\n";
    else if (minorVersion == 0)
        out += "Connection: keep-alive\r\n";
    out += "\r\n";
    if (!headOnly && !response.stream)
        out += response.body;
    return out;
}

}  // namespace

HttpConnection::HttpConnection(QTcpSocket* socket, HttpServer& server)
    : QObject(&server), m_socket(socket), m_server(&server), m_parser(server.limits())
{
    m_socket->setParent(this);
    // Qt stops reading from the system once this much waits unread: a client that pipelines
    // faster than it is answered is held back by TCP itself.
    m_socket->setReadBufferSize(kReadChunk);
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &HttpConnection::onTimeout);
    connect(m_socket, &QTcpSocket::readyRead, this, &HttpConnection::onReadyRead);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &HttpConnection::onBytesWritten);
    connect(m_socket, &QTcpSocket::disconnected, this, &HttpConnection::finish);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &HttpConnection::finish);
    armTimer();
    if (m_socket->bytesAvailable() > 0)
        pump();
}

HttpConnection::~HttpConnection() = default;

void HttpConnection::drop()
{
    m_socket->abort();
    finish();
}

void HttpConnection::onReadyRead()
{
    switch (m_state) {
    case State::reading:
        pump();
        return;
    case State::handling:
        return;  // read once the reply is out
    case State::closing:
        m_drained += m_socket->skip(m_socket->bytesAvailable());
        if (m_drained > kMaxDrainBytes)
            drop();
        return;
    }
}

void HttpConnection::pump()
{
    if (m_inPump)
        return;  // a reply made inside the loop below: the loop goes on
    m_inPump = true;
    while (m_state == State::reading && !m_finished) {
        if (m_socket->bytesToWrite() > kMaxPendingOutput)
            break;  // bytesWritten resumes
        switch (m_parser.next()) {
        case HttpRequestParser::Event::needMore: {
            const qint64 available = m_socket->bytesAvailable();
            if (available <= 0) {
                armTimer();
                m_inPump = false;
                return;
            }
            if (!m_parser.requestStarted())
                m_stageClock.restart();
            m_parser.append(m_socket->read(std::min(available, kReadChunk)));
            continue;
        }
        case HttpRequestParser::Event::error:
            if (m_answered)
                beginClose();  // the request has had its answer: a second one would be read as the next
            else
                refuse(m_parser.failure().status, m_parser.failure().text);
            break;
        case HttpRequestParser::Event::head:
            onHead();
            break;
        case HttpRequestParser::Event::message:
            onMessage();
            break;
        }
    }
    if (m_state == State::reading)
        armTimer();
    m_inPump = false;
}

void HttpConnection::onHead()
{
    HttpRequest& head = m_parser.request();
    head.peerAddress = m_socket->peerAddress();
    head.peerPort = m_socket->peerPort();
    m_keepAlive = head.keepAlive();
    m_isHead = head.isHead();
    m_minorVersion = head.minorVersion;
    m_stageClock.restart();

    HttpRoute route = m_server ? m_server->dispatch(head) : HttpRoute::respond(HttpResponse::empty(503));
    if (route.readsBody()) {
        m_parser.setKeepBody(true);
        m_bodyHandler = route.handler();
        m_answered = false;
        if (m_parser.expectsContinue() && m_parser.hasBody()) {
            m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
            m_socket->flush();
        }
        return;
    }
    m_parser.setKeepBody(false);
    m_answered = true;
    // A client waiting for "100 Continue" may never send the body that would have to be
    // skipped: this reply ends the connection.
    if (m_parser.expectsContinue() && m_parser.hasBody())
        m_keepAlive = false;
    if (route.response())
        sendReply(*route.response());
    else
        startHandler(route.handler(), head);
}

void HttpConnection::onMessage()
{
    m_stageClock.restart();
    if (m_answered) {
        m_answered = false;
        return;
    }
    HttpRequest request = std::move(m_parser.request());
    startHandler(std::move(m_bodyHandler), std::move(request));
}

void HttpConnection::startHandler(HttpHandler handler, HttpRequest request)
{
    m_state = State::handling;
    m_timer.stop();
    detach(runHandler(std::move(handler), std::move(request)));
}

QCoro::Task<void> HttpConnection::runHandler(HttpHandler handler, HttpRequest request)
{
    QPointer<HttpConnection> self(this);
    std::optional<HttpResponse> response;
    QString failure;
    try {
        if (!handler)
            throw StateError(QStringLiteral("no handler"));
        response = co_await handler(std::move(request));
    } catch (...) {
        failure = exceptionText(std::current_exception());
    }
    if (!self || m_finished)
        co_return;
    if (!response) {
        debugPrint(QStringLiteral("[HttpServer] A route failed: ") + failure);
        if (m_server)
            emit m_server->requestRefused(500, failure);
        response = m_server ? m_server->errorResponse(500, QStringLiteral("Internal server error."))
                            : HttpResponse::empty(500);
    }
    m_state = State::reading;
    sendReply(std::move(*response));
    if (m_state == State::reading)
        pump();
}

void HttpConnection::sendReply(HttpResponse response)
{
    if (m_server)
        m_server->filterReply(response);
    if (!response.stream && !m_isHead && response.body.size() > kStreamBodyAbove) {
        // A body of many megabytes goes out as a stream from its own bytes: copied whole into
        // the reply and then into the socket's buffer, it held the event loop for a long while.
        auto buffer = std::make_shared<QBuffer>();
        buffer->setData(response.body);
        buffer->open(QIODevice::ReadOnly);
        response.streamLength = response.body.size();
        m_streamBytes = std::exchange(response.body, QByteArray());
        response.stream = std::move(buffer);
    }
    m_socket->write(serialize(response, m_isHead, !m_keepAlive, m_minorVersion));
    if (response.stream && !m_isHead && response.streamLength > 0) {
        // Sent chunk by chunk from bytesWritten; the next request waits until it is out.
        m_stream = std::move(response.stream);
        m_streamLeft = response.streamLength;
        m_state = State::handling;
        feedStream();
        return;
    }
    m_socket->flush();
    if (!m_keepAlive)
        beginClose();
}

void HttpConnection::feedStream()
{
    while (m_stream && m_socket->bytesToWrite() < kMaxPendingOutput) {
        if (m_streamLeft <= 0) {
            endStream();
            return;
        }
        const QByteArray chunk = m_stream->read(std::min(kReadChunk, m_streamLeft));
        if (chunk.isEmpty()) {
            // The file ended or failed before its announced length: the framing cannot be kept.
            debugPrint(QStringLiteral("[HttpServer] A streamed reply ended early: ") + m_stream->errorString());
            releaseStream();
            drop();
            return;
        }
        m_streamLeft -= chunk.size();
        m_socket->write(chunk);
    }
    // No flush here: it may run inside bytesWritten, which a flush would emit again; the socket
    // writes on its own once the event loop is back.
    // A client that stops taking the body is dropped after the idle time.
    m_timer.start(m_parser.limits().idleTimeoutMs);
}

void HttpConnection::endStream()
{
    releaseStream();
    m_timer.stop();
    if (!m_keepAlive) {
        beginClose();
        return;
    }
    m_state = State::reading;
    pump();
}

void HttpConnection::releaseStream()
{
    m_stream.reset();
    // Handing tens of megabytes back to the system holds the event loop for a while: the last
    // reference goes on a worker.
    if (!m_streamBytes.isNull())
        QThreadPool::globalInstance()->start([bytes = std::exchange(m_streamBytes, QByteArray())]() mutable {
            bytes = QByteArray();
        });
}

void HttpConnection::refuse(int status, const QString& text)
{
    if (m_server)
        emit m_server->requestRefused(status, text);
    HttpResponse response = m_server ? m_server->errorResponse(status, text) : HttpResponse::text(status, text);
    m_keepAlive = false;
    m_isHead = m_parser.request().isHead();
    m_minorVersion = m_parser.request().minorVersion;
    sendReply(std::move(response));
}

void HttpConnection::beginClose()
{
    m_state = State::closing;
    m_timer.start(std::min(kMaxLingerMs, m_parser.limits().idleTimeoutMs));
    if (m_socket->bytesToWrite() == 0)
        halfClose();
}

void HttpConnection::halfClose()
{
    if (m_halfClosed)
        return;
    m_halfClosed = true;
    // Only our side ends: what the client still sends is read and dropped until it closes, so
    // that unread input does not turn the close into a reset that loses the reply.
    const qintptr fd = m_socket->socketDescriptor();
    if (fd != -1) {
#ifdef Q_OS_WIN
        ::shutdown(SOCKET(fd), SD_SEND);
#else
        ::shutdown(int(fd), SHUT_WR);
#endif
    }
    m_drained += m_socket->skip(m_socket->bytesAvailable());
}

void HttpConnection::armTimer()
{
    if (m_state != State::reading || m_finished)
        return;
    const HttpLimits& limits = m_parser.limits();
    if (m_parser.requestStarted())
        m_timer.start(int(std::max<qint64>(0, limits.requestTimeoutMs - m_stageClock.elapsed())));
    else
        m_timer.start(limits.idleTimeoutMs);
}

void HttpConnection::onTimeout()
{
    switch (m_state) {
    case State::handling:
        if (m_stream)
            drop();  // the client stopped taking a streamed body
        return;
    case State::closing:
        drop();
        return;
    case State::reading:
        if (m_answered) {
            beginClose();  // a body skipped after its answer stalled: no second answer
        } else if (m_parser.requestStarted()) {
            refuse(408, QStringLiteral("Request timed out."));
        } else if (m_socket->bytesToWrite() > 0) {
            drop();  // the client does not take its replies
        } else {
            m_socket->disconnectFromHost();
            finish();
        }
        return;
    }
}

void HttpConnection::onBytesWritten()
{
    if (m_stream) {
        feedStream();
        return;
    }
    if (m_state == State::closing) {
        if (m_socket->bytesToWrite() == 0)
            halfClose();
    } else if (m_state == State::reading) {
        pump();
    }
}

void HttpConnection::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    m_timer.stop();
    releaseStream();
    if (m_server)
        m_server->connectionClosed();
    deleteLater();
}

}  // namespace kiv
