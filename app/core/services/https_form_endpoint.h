#pragma once
// One web service that the alert channels post forms to: its base address (HTTPS only, never
// plain HTTP; tests point it at a loopback peer) and one HTTP client with the platform's
// certificate checks and no redirects.

#include "core/network/router_http_client.h"
#include "core/utils/form_url_encoding.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <memory>

namespace kiv {

class HttpsFormEndpoint {
public:
    explicit HttpsFormEndpoint(QString baseUrl);

    // Throws std::invalid_argument for anything but an https address.
    void setBaseUrl(const QString& baseUrl);
    QString baseUrl() const { return m_baseUrl; }

    // POSTs the form to base + path (already percent-encoded where it holds outside text) and
    // waits at most `timeout` for the whole reply. Throws TransportFailure.
    QCoro::Task<HttpReply> post(QString encodedPath, HttpHeaders headers, FormFields fields,
                                std::chrono::milliseconds timeout);

private:
    QString m_baseUrl;
    std::shared_ptr<RouterHttpClient> m_client;
};

}  // namespace kiv
