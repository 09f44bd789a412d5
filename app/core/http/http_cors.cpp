/*
 * Stamps the configured Access-Control fields onto replies; the preflight reply is an empty 200
 * put through the same apply(), so it carries the same values as other replies.
 */
#include "http_cors.h"

namespace kiv {

HttpCors::HttpCors(QByteArray allowOrigin, QByteArray allowMethods, QByteArray allowHeaders, QByteArray maxAgeSeconds)
    : m_allowOrigin(std::move(allowOrigin)),
      m_allowMethods(std::move(allowMethods)),
      m_allowHeaders(std::move(allowHeaders)),
      m_maxAge(std::move(maxAgeSeconds))
{
}

HttpResponse HttpCors::preflightResponse() const
{
    HttpResponse response = HttpResponse::empty(200);
    apply(response);
    return response;
}

void HttpCors::apply(HttpResponse& response) const
{
    response.headers.set("Access-Control-Allow-Origin", m_allowOrigin);
    response.headers.set("Access-Control-Allow-Methods", m_allowMethods);
    response.headers.set("Access-Control-Allow-Headers", m_allowHeaders);
    // An empty max age leaves the field out, and one already present in the response stays as it
    // was.
    if (!m_maxAge.isEmpty())
        response.headers.set("Access-Control-Max-Age", m_maxAge);
}

}  // namespace kiv
