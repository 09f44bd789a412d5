#pragma once
// Cross-origin rules of a local HTTP API: a preflight (OPTIONS) is answered 200 with an empty
// body before any routing, and every reply carries the same four Access-Control headers.

#include "http_request.h"
#include "http_response.h"

#include <QByteArray>

namespace kiv {

class HttpCors {
public:
    HttpCors(QByteArray allowOrigin, QByteArray allowMethods, QByteArray allowHeaders, QByteArray maxAgeSeconds);

    bool isPreflight(const HttpRequest& request) const { return request.method == "OPTIONS"; }
    HttpResponse preflightResponse() const;
    // Sets the four headers (three without a max age), replacing fields of the same names.
    void apply(HttpResponse& response) const;

private:
    QByteArray m_allowOrigin;
    QByteArray m_allowMethods;
    QByteArray m_allowHeaders;
    QByteArray m_maxAge;
};

}  // namespace kiv
