#pragma once
// A RouterOS REST peer on loopback for tests and benchmarks: HTTP/1.1 over real TLS (a
// self-signed certificate that can be swapped for another, as when a router renews it) and
// over plain HTTP on a second port, serving "/rest/…" from a RouterModel with basic
// authentication. Rules script what the router does: a status and body, a delay, silence or a
// closed connection. Every request is recorded with its arrival and reply times. The peer runs
// on its own thread, so a busy test thread never slows it down.

#include "support/routeros/router_model.h"
#include "support/routeros/test_certificates.h"

#include <QByteArray>
#include <QList>
#include <QMap>

#include <memory>
#include <optional>

class QThread;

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
};

struct ReplyRule {
    enum class Action { reply, silence, close };
    QByteArray method;  // empty: any method
    QByteArray path;    // the path without query; a trailing '*' matches a prefix; empty: any path
    std::optional<int> status;  // none: the router model answers (after the delay)
    QByteArray body;
    int delayMs = 0;
    Action action = Action::reply;
    int times = -1;  // how many requests it applies to; -1 for every one
};

class RouterOsRestPeer {
public:
    explicit RouterOsRestPeer(std::shared_ptr<RouterModel> model = nullptr);
    ~RouterOsRestPeer();
    RouterOsRestPeer(const RouterOsRestPeer&) = delete;
    RouterOsRestPeer& operator=(const RouterOsRestPeer&) = delete;

    quint16 tlsPort() const { return m_tlsPort; }
    quint16 plainPort() const { return m_plainPort; }
    RouterModel& model() { return *m_model; }
    std::shared_ptr<RouterModel> sharedModel() const { return m_model; }

    // The certificate that new TLS connections are shown (TestCertificates::first() at start).
    void useCertificate(const PeerCertificate& certificate);

    void addRule(ReplyRule rule);
    void clearRules();
    QList<PeerRequest> requests() const;
    void clearRequests();

    // A JSON array of objects exactly `characters` long (ASCII), for decode-size tests.
    static QByteArray jsonListOfLength(qsizetype characters);
    // Microseconds of the steady clock that request times use.
    static qint64 nowUs();

private:
    struct Shared;
    class Server;
    std::shared_ptr<RouterModel> m_model;
    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<PeerThread> m_thread;
    Server* m_server = nullptr;
    quint16 m_tlsPort = 0;
    quint16 m_plainPort = 0;
};

}  // namespace kiv::test
