/*
 * Joins a RouterModel to an HttpTestServer: requests that reach the server's handler are answered
 * by answerRest from the model, and the members for rules, connections and recorded requests pass
 * straight on to the server. jsonListOfLength stands apart and builds a JSON text of a chosen size
 * without a peer.
 */
#include "rest_peer.h"

#include "support/routeros/rest_front.h"

#include <stdexcept>

namespace kiv::test {

RouterOsRestPeer::RouterOsRestPeer(std::shared_ptr<RouterModel> model)
    : m_model(model ? std::move(model) : std::make_shared<RouterModel>())
{
    TestCertificates::first();  // made before the thread starts: it may take a moment
    // The handler holds its own share of the model, so the model lives at least as long as the
    // handler does.
    m_server = std::make_unique<HttpTestServer>(
        QStringLiteral("RouterOsRestPeer"), [model = m_model](const PeerRequest& request) { return answerRest(*model, request); });
}

RouterOsRestPeer::~RouterOsRestPeer() = default;

void RouterOsRestPeer::useCertificate(const PeerCertificate& certificate)
{
    m_server->useCertificate(certificate);
}

void RouterOsRestPeer::addRule(ReplyRule rule)
{
    m_server->addRule(std::move(rule));
}

void RouterOsRestPeer::closeConnections() { m_server->closeConnections(); }

void RouterOsRestPeer::setRefusing(bool refusing) { m_server->setRefusing(refusing); }

void RouterOsRestPeer::clearRules()
{
    m_server->clearRules();
}

QList<PeerRequest> RouterOsRestPeer::requests() const
{
    return m_server->requests();
}

void RouterOsRestPeer::clearRequests()
{
    m_server->clearRequests();
}

qint64 RouterOsRestPeer::nowUs()
{
    return HttpTestServer::nowUs();
}

QByteArray RouterOsRestPeer::jsonListOfLength(qsizetype characters)
{
    // Rows of users; the last row's comment pads the text to the exact length.
    const QByteArray open = "[", close = "]";
    auto row = [](int i, const QByteArray& comment) {
        return "{\".id\":\"*" + QByteArray::number(i, 16).toUpper() + "\",\"name\":\"user" + QByteArray::number(i) +
               "\",\"profile\":\"default\",\"comment\":\"" + comment + "\"}";
    };
    QByteArray body = open;
    int i = 1;
    while (true) {
        const QByteArray next = (i > 1 ? "," : "") + row(i, {});
        const QByteArray after = "," + row(i + 1, {});
        // Row i is added only if a row after it would still fit, so only a length too short for
        // the first row can make the padding negative.
        if (body.size() + next.size() + after.size() + close.size() > characters)
            break;
        body += next;
        ++i;
    }
    const QByteArray last = (i > 1 ? "," : "") + row(i, {});
    // An unpadded first row has 60 characters, so a length of 62 gives no padding, 100 gives 38
    // and 61 throws.
    const qsizetype padding = characters - body.size() - last.size() - close.size();
    if (padding < 0)
        throw std::invalid_argument("jsonListOfLength: too short for one row");
    body += (i > 1 ? "," : "") + row(i, QByteArray(padding, 'x')) + close;
    return body;
}

}  // namespace kiv::test
