/*
 * Posts URL-encoded forms below a checked https base address, through one HTTP client that is made
 * by the first post and reused by later ones.
 */
#include "https_form_endpoint.h"

#include <QUrl>

#include <stdexcept>

namespace kiv {

HttpsFormEndpoint::HttpsFormEndpoint(QString baseUrl) { setBaseUrl(baseUrl); }

void HttpsFormEndpoint::setBaseUrl(const QString& baseUrl)
{
    const QUrl url(baseUrl, QUrl::StrictMode);
    // The check comes before the assignment, so a refused address leaves the previous base in
    // place.
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        throw std::invalid_argument("an alert service address must be an https URL");
    // One trailing slash is dropped, so a base ending in "api/" joins with the path "/send" as
    // "api/send", without a double slash.
    m_baseUrl = baseUrl.endsWith(QLatin1Char('/')) ? baseUrl.chopped(1) : baseUrl;
}

QCoro::Task<HttpReply> HttpsFormEndpoint::post(QString encodedPath, HttpHeaders headers, FormFields fields,
                                               std::chrono::milliseconds timeout)
{
    if (!m_client)
        m_client = RouterHttpClient::create();
    // Held here: the request outlives nothing of this object once it is sent.
    const std::shared_ptr<RouterHttpClient> client = m_client;
    const QUrl url(m_baseUrl + encodedPath, QUrl::TolerantMode);
    headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/x-www-form-urlencoded")});
    co_return co_await client->send(QByteArrayLiteral("POST"), url, headers, formUrlEncoded(fields), timeout);
}

}  // namespace kiv
