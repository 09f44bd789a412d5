/*
 * Accepts sockets and hands each to an HttpConnection, which calls back into the server for
 * routing, error wording and the reply filter. The dispatcher, responder and filter are all
 * optional, and each has a fallback when unset.
 */
#include "http_server.h"

#include "http_connection.h"

#include "core/utils/state_error.h"

#include <nlohmann/json.hpp>

#include <QTcpServer>
#include <QTcpSocket>

namespace kiv {

HttpServer::HttpServer(HttpLimits limits, QObject* parent)
    : QObject(parent), m_limits(limits), m_tcp(new QTcpServer(this))
{
    connect(m_tcp, &QTcpServer::newConnection, this, &HttpServer::acceptPending);
}

HttpServer::~HttpServer() = default;

bool HttpServer::listen(const QHostAddress& address, quint16 port, QString* error)
{
    // A call while already listening succeeds but ignores its arguments: the first address and
    // port stay in force until close().
    if (m_tcp->isListening())
        return true;
    if (!m_tcp->listen(address, port)) {
        if (error)
            *error = m_tcp->errorString();
        return false;
    }
    return true;
}

void HttpServer::close()
{
    // The listener stops first, then the open connections go. findChildren returns its own list,
    // so a child leaving the server during drop() does not upset the loop.
    m_tcp->close();
    for (HttpConnection* connection : findChildren<HttpConnection*>(Qt::FindDirectChildrenOnly))
        connection->drop();
}

bool HttpServer::isListening() const
{
    return m_tcp->isListening();
}

QHostAddress HttpServer::serverAddress() const
{
    return m_tcp->serverAddress();
}

quint16 HttpServer::serverPort() const
{
    return m_tcp->serverPort();
}

void HttpServer::acceptPending()
{
    // One newConnection signal may stand for several waiting sockets, so the queue is emptied each
    // time. The count raised here is lowered by connectionClosed().
    while (QTcpSocket* socket = m_tcp->nextPendingConnection()) {
        ++m_connections;
        new HttpConnection(socket, *this);
    }
}

HttpRoute HttpServer::dispatch(const HttpRequest& head)
{
    if (!m_dispatcher)
        return HttpRoute::respond(errorResponse(404, QStringLiteral("Route not found")));
    try {
        return m_dispatcher(head);
    } catch (...) {
        // Covers only the choice of the route, not a handler that runs later. The exception's text
        // goes to the signal; the client gets the general wording.
        emit requestRefused(500, exceptionText(std::current_exception()));
        return HttpRoute::respond(errorResponse(500, QStringLiteral("Internal server error.")));
    }
}

HttpResponse HttpServer::errorResponse(int status, const QString& text) const
{
    if (m_errorResponder)
        return m_errorResponder(status, text);
    return HttpResponse::json(status, nlohmann::ordered_json{{"error", text.toStdString()}});
}

void HttpServer::filterReply(HttpResponse& response) const
{
    if (m_filter)
        m_filter(response);
}

}  // namespace kiv
