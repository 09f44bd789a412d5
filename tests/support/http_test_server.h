#pragma once
// An HTTP/1.1 server on loopback for the test peers: real TLS (a certificate that can be
// swapped, as when a server renews it) and plain HTTP on a second port. Requests are read one at
// a time per connection and answered by the peer's handler, unless a rule scripts the answer: a
// status and body, a delay, silence or a closed connection. Every request is recorded with its
// arrival and reply times. The server runs on its own thread, so a busy test thread never slows
// it down.

#include "support/routeros/test_certificates.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace kiv::test {

class PeerThread;

struct PeerRequest {
    QByteArray method;
    QByteArray target;  // path and query as sent
    QMap<QByteArray, QByteArray> headers;  // names in lower case
    QByteArray body;
    bool tls = false;
    int connection = 0;      // which connection it came on (numbered from 1)
    qint64 receivedUs = 0;   // steady clock, when the whole request had arrived
    qint64 repliedUs = -1;   // when the reply was written; -1 while none

    QByteArray path() const { return target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?')); }
    QByteArray query() const { return target.indexOf('?') < 0 ? QByteArray() : target.mid(target.indexOf('?') + 1); }
    // The fields of a form body (application/x-www-form-urlencoded), decoded, in their order.
    QList<QPair<QString, QString>> formFields() const;
};

struct ReplyRule {
    // drop: the host goes away: every connection closed and new ones refused, until
    // setRefusing(false).
    enum class Action { reply, silence, close, drop };
    QByteArray method;  // empty: any method
    QByteArray path;    // the path without query; a trailing '*' matches a prefix; empty: any path
    std::optional<int> status;  // none: the peer's handler answers (after the delay)
    QByteArray body;
    int delayMs = 0;
    Action action = Action::reply;
    int times = -1;  // how many requests it applies to; -1 for every one
    int after = 0;   // matching requests answered as usual before it applies
};

struct HttpAnswer {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QList<QPair<QByteArray, QByteArray>> headers;
};

// "OK", "Bad Request", … for a status.
QByteArray reasonPhrase(int status);

class HttpTestServer {
public:
    // Runs on the server's thread for every request no rule answers.
    using Handler = std::function<HttpAnswer(const PeerRequest& request)>;

    HttpTestServer(const QString& name, Handler handler, const PeerCertificate& certificate = TestCertificates::first());
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    quint16 tlsPort() const { return m_tlsPort; }
    quint16 plainPort() const { return m_plainPort; }

    // The certificate that new TLS connections are shown.
    void useCertificate(const PeerCertificate& certificate);

    void addRule(ReplyRule rule);
    void clearRules();
    QList<PeerRequest> requests() const;
    void clearRequests();

    // Closes every client connection from the server's side.
    void closeConnections();
    // While on, each new connection is closed as soon as it is accepted, as by a host that went
    // away (the port answers, the service does not).
    void setRefusing(bool refusing);

    // Microseconds of the steady clock that request times use.
    static qint64 nowUs();

private:
    struct Shared;
    class Server;
    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<PeerThread> m_thread;
    Server* m_server = nullptr;
    quint16 m_tlsPort = 0;
    quint16 m_plainPort = 0;
};

}  // namespace kiv::test
