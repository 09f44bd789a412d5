#pragma once
// The maker's cloud service on loopback for tests, over the plain port of an HttpTestServer: it
// records every request byte for byte and answers each scripted route (a method and path) from
// its script (a status and body, or silence); an unscripted route answers 404. It points the preference
// net.kiv.cloud_base_url at itself.

#include "support/http_test_server.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

namespace kiv::test {

struct CloudReplyScript {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    bool silent = false;  // read the request and never answer
    QByteArray method = "POST";
    int delayMs = 0;  // before the answer's head
};

class CloudServicePeer {
public:
    CloudServicePeer();
    ~CloudServicePeer();
    CloudServicePeer(const CloudServicePeer&) = delete;
    CloudServicePeer& operator=(const CloudServicePeer&) = delete;

    // "http://127.0.0.1:<port>".
    QString baseUrl() const;
    // How requests of the script's method to `path` are answered from now on.
    void script(const QByteArray& path, CloudReplyScript reply);
    QList<PeerRequest> requests() const { return m_server->requests(); }

private:
    struct Scripts;
    std::shared_ptr<Scripts> m_scripts;
    std::unique_ptr<HttpTestServer> m_server;
};

}  // namespace kiv::test
