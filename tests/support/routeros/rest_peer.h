#pragma once
// A RouterOS REST peer on loopback for tests and benchmarks: HTTP/1.1 over real TLS (a
// self-signed certificate that can be swapped for another, as when a router renews it) and
// over plain HTTP on a second port, serving "/rest/…" from a RouterModel with basic
// authentication. Rules script what the router does: a status and body, a delay, silence or a
// closed connection. Every request is recorded with its arrival and reply times. The peer runs
// on its own thread, so a busy test thread never slows it down.

#include "support/http_test_server.h"
#include "support/routeros/router_model.h"
#include "support/routeros/test_certificates.h"

#include <QByteArray>
#include <QList>
#include <QMap>

#include <memory>
#include <optional>

namespace kiv::test {

class RouterOsRestPeer {
public:
    explicit RouterOsRestPeer(std::shared_ptr<RouterModel> model = nullptr);
    ~RouterOsRestPeer();
    RouterOsRestPeer(const RouterOsRestPeer&) = delete;
    RouterOsRestPeer& operator=(const RouterOsRestPeer&) = delete;

    quint16 tlsPort() const { return m_server->tlsPort(); }
    quint16 plainPort() const { return m_server->plainPort(); }
    RouterModel& model() { return *m_model; }
    std::shared_ptr<RouterModel> sharedModel() const { return m_model; }

    // The certificate that new TLS connections are shown (TestCertificates::first() at start).
    void useCertificate(const PeerCertificate& certificate);

    void addRule(ReplyRule rule);
    void clearRules();
    // Drops every client connection; while refusing, new ones are closed at once.
    void closeConnections();
    void setRefusing(bool refusing);
    QList<PeerRequest> requests() const;
    void clearRequests();

    // A JSON array of objects exactly `characters` long (ASCII), for decode-size tests.
    static QByteArray jsonListOfLength(qsizetype characters);
    // Microseconds of the steady clock that request times use.
    static qint64 nowUs();

private:
    std::shared_ptr<RouterModel> m_model;
    std::unique_ptr<HttpTestServer> m_server;
};

}  // namespace kiv::test
