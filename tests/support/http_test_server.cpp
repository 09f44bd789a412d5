/*
 * Serves HTTP requests on a second thread and lets a test script the answers. Bytes go from accept
 * to readFrom, which gathers them per connection, and on to handleNext, which cuts off one whole
 * request, records it and picks a rule. The respond closure then writes the reply and calls
 * handleNext again for whatever is still buffered. Rules, recorded requests and the refusing flag
 * sit in Shared and are touched under its mutex. Calls that touch sockets go through the
 * PeerThread, while the others just take the lock.
 */
#include "http_test_server.h"

#include "support/routeros/peer_thread.h"

#include "core/http/http_response.h"

#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <stdexcept>

namespace kiv::test {

QList<QPair<QString, QString>> PeerRequest::formFields() const
{
    const auto decoded = [](QByteArray part) {
        // Plus signs turn into blanks before percent decoding, so an escaped plus survives:
        // "a%2Bb+c" gives "a+b c".
        part.replace('+', ' ');
        return QString::fromUtf8(QByteArray::fromPercentEncoding(part));
    };
    QList<QPair<QString, QString>> fields;
    for (const QByteArray& pair : body.split('&')) {
        if (pair.isEmpty())
            continue;
        // Only the first '=' splits, so "a=b=c" is the field "a" with the value "b=c"; a pair
        // without '=' keeps its name and gets a null value.
        const int eq = pair.indexOf('=');
        fields.append({decoded(eq < 0 ? pair : pair.left(eq)), eq < 0 ? QString() : decoded(pair.mid(eq + 1))});
    }
    return fields;
}

QByteArray reasonPhrase(int status)
{
    const QByteArray phrase = HttpResponse::reasonPhrase(status);
    // "Unknown" marks a status that HttpResponse has no phrase for; the reply then says "OK" below
    // 300 and "Error" from 300 up.
    if (phrase != "Unknown")
        return phrase;
    return status < 300 ? "OK" : "Error";
}

// Held by both the HttpTestServer and its Server, on different threads: take the mutex for every
// access to the other fields.
struct HttpTestServer::Shared {
    QMutex mutex;
    std::vector<ReplyRule> rules;
    QList<PeerRequest> requests;
    bool refusing = false;
};

namespace {
bool pathMatches(const QByteArray& pattern, const QByteArray& path)
{
    if (pattern.isEmpty())
        return true;
    if (pattern.endsWith('*'))
        return path.startsWith(pattern.left(pattern.size() - 1));
    return pattern == path;
}

QSslConfiguration serverConfiguration(const PeerCertificate& certificate)
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(certificate.certificate);
    config.setPrivateKey(certificate.key);
    // Clients are not asked for a certificate of their own.
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    return config;
}

QByteArray httpReply(int status, const QByteArray& contentType, const QList<QPair<QByteArray, QByteArray>>& headers,
                     const QByteArray& body)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    // A 204 has no body, so it gets neither type nor length. Other replies need the length,
    // because the connection stays open and the client can't tell the end of the body otherwise.
    if (status != 204)
        out += "Content-Type: " + contentType + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    for (const auto& [name, value] : headers)
        out += name + ": " + value + "\r\n";
    out += "\r\n";
    if (status != 204)
        out += body;
    return out;
}
}  // namespace

// Lives on the peer's thread: accepts connections, reads HTTP/1.1 requests one at a time per
// connection, and answers them by rule or from the model.
class HttpTestServer::Server : public QObject {
public:
    Server(Handler handler, std::shared_ptr<Shared> shared) : m_handler(std::move(handler)), m_shared(std::move(shared)) {}

    void start(const PeerCertificate& certificate, quint16& tlsPort, quint16& plainPort)
    {
        // The listeners are made here and not in the constructor, because a QObject belongs to the
        // thread that creates it and the constructor runs on the caller's.
        m_tls = new QSslServer(this);
        m_tls->setSslConfiguration(serverConfiguration(certificate));
        m_plain = new QTcpServer(this);
        if (!m_tls->listen(QHostAddress::LocalHost, 0) || !m_plain->listen(QHostAddress::LocalHost, 0))
            throw std::runtime_error("the HTTP test server cannot listen on loopback");
        // QSslServer queues a socket only after its TLS handshake, and this signal tells of that;
        // newConnection would come too early, with nothing to fetch yet.
        QObject::connect(m_tls, &QTcpServer::pendingConnectionAvailable, this, [this] { accept(m_tls, true); });
        QObject::connect(m_plain, &QTcpServer::newConnection, this, [this] { accept(m_plain, false); });
        tlsPort = m_tls->serverPort();
        plainPort = m_plain->serverPort();
    }

    void useCertificate(const PeerCertificate& certificate)
    {
        m_tls->setSslConfiguration(serverConfiguration(certificate));
    }

    void closeAll()
    {
        // A copy of the keys is walked because abort() emits disconnected at once, and that
        // handler removes the socket from m_connections.
        const QList<QTcpSocket*> sockets = m_connections.keys();
        for (QTcpSocket* socket : sockets)
            socket->abort();
    }

    void stop()
    {
        closeAll();
        m_connections.clear();
        delete m_tls;
        delete m_plain;
        m_tls = nullptr;
        m_plain = nullptr;
    }

private:
    struct Connection {
        int number = 0;
        bool tls = false;
        // True from the moment a request is taken until its reply is written; bytes arriving
        // meanwhile wait in the buffer.
        bool busy = false;
        QByteArray buffer;
    };

    void accept(QTcpServer* server, bool tls)
    {
        // One signal may stand for several waiting connections, so the queue is drained until it
        // returns null.
        while (QTcpSocket* socket = server->nextPendingConnection()) {
            bool refusing = false;
            {
                QMutexLocker lock(&m_shared->mutex);
                refusing = m_shared->refusing;
            }
            if (refusing) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            Connection c;
            c.number = ++m_connectionCount;
            c.tls = tls;
            m_connections.insert(socket, c);
            QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
            QObject::connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                m_connections.remove(socket);
                socket->deleteLater();
            });
            // Data that arrived before readyRead was connected raises no further signal by itself,
            // so it is read now.
            if (socket->bytesAvailable() > 0)
                readFrom(socket);
        }
    }

    void readFrom(QTcpSocket* socket)
    {
        auto it = m_connections.find(socket);
        if (it == m_connections.end())
            return;
        it->buffer += socket->readAll();
        if (!it->busy)
            handleNext(socket);
    }

    // Takes at most one request off the buffer. While the headers or the body are incomplete it
    // returns and leaves the bytes, and the next readyRead tries again.
    void handleNext(QTcpSocket* socket)
    {
        auto it = m_connections.find(socket);
        if (it == m_connections.end() || it->buffer.isEmpty())
            return;
        Connection& c = *it;
        // Not HTTP (a TLS hello on the plain port): answer like a web server and hang up.
        if (c.buffer.front() < 'A' || c.buffer.front() > 'Z') {
            socket->write(httpReply(400, "text/html", {{"Connection", "close"}}, "Bad Request"));
            socket->disconnectFromHost();
            c.buffer.clear();
            return;
        }
        const int headerEnd = c.buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        const QList<QByteArray> lines = c.buffer.left(headerEnd).split('\n');
        // Splitting at '\n' leaves a '\r' on the line, which trimmed() removes; value() gives an
        // empty string for a missing part instead of failing.
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        PeerRequest request;
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const int colon = lines[i].indexOf(':');
            // Lines without a name before the colon are skipped, and when a header repeats, the
            // last value wins.
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        // No length header means no body. The 4 is the blank line's "\r\n\r\n": with headerEnd 50
        // and length 12, the request is complete at 66 bytes and its body starts at byte 54.
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        if (c.buffer.size() < headerEnd + 4 + length)
            return;
        request.body = c.buffer.mid(headerEnd + 4, length);
        c.buffer.remove(0, headerEnd + 4 + length);
        request.tls = c.tls;
        request.connection = c.number;
        request.receivedUs = HttpTestServer::nowUs();
        c.busy = true;

        std::optional<ReplyRule> rule;
        qsizetype index = 0;
        {
            QMutexLocker lock(&m_shared->mutex);
            index = m_shared->requests.size();
            m_shared->requests.append(request);
            // Rules are tried in the order they were added, and the first that applies wins.
            for (auto r = m_shared->rules.begin(); r != m_shared->rules.end(); ++r) {
                if ((r->method.isEmpty() || r->method == request.method) && pathMatches(r->path, request.path())) {
                    // With after = 2, the first two matching requests count it down to 0 and fall
                    // through to later rules or the handler; the third gets this rule.
                    if (r->after > 0) {
                        --r->after;
                        continue;
                    }
                    // Copied before the erase, which invalidates r; the break then leaves the loop
                    // without using it again. With times = 2 the second use removes the rule,
                    // while -1 is never counted down.
                    rule = *r;
                    if (r->times > 0 && --r->times == 0)
                        m_shared->rules.erase(r);
                    break;
                }
            }
        }
        if (rule && rule->action == ReplyRule::Action::silence)
            return;  // the connection stays busy and never answers

        // The client may hang up during a delay and the socket be deleted; the guard is then null
        // and the reply is dropped.
        QPointer<QTcpSocket> guarded(socket);
        auto respond = [this, guarded, request, rule, index] {
            if (!guarded)
                return;
            if (rule && rule->action == ReplyRule::Action::close) {
                guarded->abort();
                return;
            }
            if (rule && rule->action == ReplyRule::Action::drop) {
                {
                    QMutexLocker lock(&m_shared->mutex);
                    // Set before the connections fall, so a client that reconnects at once is
                    // already refused.
                    m_shared->refusing = true;
                }
                closeAll();
                return;
            }
            HttpAnswer answer;
            // A rule without a status still lets the handler answer, so one with only delayMs =
            // 500 sends the real answer half a second late.
            if (rule && rule->status) {
                answer.status = *rule->status;
                answer.body = rule->body;
            } else {
                answer = m_handler(request);
            }
            const bool closeAfter = request.headers.value("connection").toLower() == "close";
            guarded->write(httpReply(answer.status, answer.contentType, answer.headers, answer.body));
            {
                QMutexLocker lock(&m_shared->mutex);
                // Taken once write() has queued the bytes, which may be before the client has
                // them.
                m_shared->requests[index].repliedUs = HttpTestServer::nowUs();
            }
            if (closeAfter) {
                guarded->disconnectFromHost();
                return;
            }
            // Looked up afresh, since the hash may have changed during the delay and a reference
            // kept from before would be stale.
            auto it = m_connections.find(guarded.data());
            if (it != m_connections.end()) {
                it->busy = false;
                handleNext(guarded.data());
            }
        };
        const int delay = rule ? rule->delayMs : 0;
        // The socket is the timer's context, so deleting it also cancels the pending reply.
        if (delay > 0)
            QTimer::singleShot(delay, Qt::PreciseTimer, socket, respond);
        else
            respond();
    }

    Handler m_handler;
    std::shared_ptr<Shared> m_shared;
    QSslServer* m_tls = nullptr;
    QTcpServer* m_plain = nullptr;
    QHash<QTcpSocket*, Connection> m_connections;
    int m_connectionCount = 0;
};

HttpTestServer::HttpTestServer(const QString& name, Handler handler, const PeerCertificate& certificate)
    : m_shared(std::make_shared<Shared>())
{
    m_server = new Server(std::move(handler), m_shared);
    // start() fills in both port numbers, as it is handed references to this object's fields.
    m_thread = std::make_unique<PeerThread>(m_server, name,
                                            [this, certificate] { m_server->start(certificate, m_tlsPort, m_plainPort); });
}

HttpTestServer::~HttpTestServer()
{
    // stop() goes through the thread so that the listeners are deleted where they were created.
    m_thread->shutDown([this] { m_server->stop(); });
}

void HttpTestServer::useCertificate(const PeerCertificate& certificate)
{
    m_thread->run([this, certificate] { m_server->useCertificate(certificate); });
}

void HttpTestServer::addRule(ReplyRule rule)
{
    QMutexLocker lock(&m_shared->mutex);
    m_shared->rules.push_back(std::move(rule));
}

void HttpTestServer::closeConnections()
{
    m_thread->run([this] { m_server->closeAll(); });
}

void HttpTestServer::setRefusing(bool refusing)
{
    // Checked when a connection is accepted, so those already open go on being served.
    QMutexLocker lock(&m_shared->mutex);
    m_shared->refusing = refusing;
}

void HttpTestServer::clearRules()
{
    QMutexLocker lock(&m_shared->mutex);
    m_shared->rules.clear();
}

QList<PeerRequest> HttpTestServer::requests() const
{
    QMutexLocker lock(&m_shared->mutex);
    // A copy: requests and reply times recorded later do not show up in it.
    return m_shared->requests;
}

void HttpTestServer::clearRequests()
{
    QMutexLocker lock(&m_shared->mutex);
    m_shared->requests.clear();
}

qint64 HttpTestServer::nowUs()
{
    // The steady clock does not jump when the system time is set, but its start is arbitrary, so
    // only differences between these times mean anything.
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace kiv::test
