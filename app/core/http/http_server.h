#pragma once
// A small HTTP/1.1 server on a QTcpServer, for the console's local APIs. Qt HttpServer 6.4 reads
// a whole request, body included and without any cap, before a route sees it, and has no
// time-outs; this one decides from the head alone, refuses past its caps without reading on,
// and drops idle and slow connections (HttpLimits).
//
//     HttpServer server(limits);
//     server.setDispatcher([](const HttpRequest& head) {
//         if (head.method == "GET" && head.path == "/status")
//             return HttpRoute::handle([](HttpRequest) -> QCoro::Task<HttpResponse> { co_return …; });
//         return HttpRoute::respond(HttpResponse::text(404, "Route not found"));
//     });
//     server.setReplyFilter([&cors](HttpResponse& r) { cors.apply(r); });   // every reply
//     server.listen(QHostAddress::AnyIPv4, 8080, &error);
//
// Keep-alive, pipelining (answered in order), HEAD (the GET reply without its body),
// "Expect: 100-continue" and chunked request bodies are handled here. Every request gets one
// answer: the body of a request answered from its head is skipped in silence, and a fault or a
// stall in it closes the connection without a second answer. The server's own refusals
// (400, 408, 413, 414, 431, 501, 505) and a route that throws (500) are worded by the error
// responder, JSON {"error": text} unless set. Everything runs on the thread of the server.

#include "http_limits.h"
#include "http_route.h"

#include <QHostAddress>
#include <QObject>
#include <QString>

#include <functional>

class QTcpServer;

namespace kiv {

class HttpServer : public QObject {
    Q_OBJECT
public:
    using ReplyFilter = std::function<void(HttpResponse& response)>;
    using ErrorResponder = std::function<HttpResponse(int status, const QString& text)>;

    explicit HttpServer(HttpLimits limits = {}, QObject* parent = nullptr);
    ~HttpServer() override;

    void setDispatcher(HttpDispatcher dispatcher) { m_dispatcher = std::move(dispatcher); }
    // Applied to every reply the server writes, its own refusals included.
    void setReplyFilter(ReplyFilter filter) { m_filter = std::move(filter); }
    void setErrorResponder(ErrorResponder responder) { m_errorResponder = std::move(responder); }

    // Binds (not shared with another listener) and starts accepting; false with the reason in
    // `error` when the address cannot be bound.
    bool listen(const QHostAddress& address, quint16 port, QString* error = nullptr);
    // Stops accepting and drops every open connection.
    void close();
    bool isListening() const;
    QHostAddress serverAddress() const;
    quint16 serverPort() const;

    const HttpLimits& limits() const { return m_limits; }
    int connectionCount() const { return m_connections; }

    // Used by the connections.
    HttpRoute dispatch(const HttpRequest& head);
    HttpResponse errorResponse(int status, const QString& text) const;
    void filterReply(HttpResponse& response) const;
    void connectionClosed() { --m_connections; }

signals:
    // A request the server itself refused (malformed, past a cap, too slow) or a route that threw.
    void requestRefused(int status, const QString& text);

private:
    void acceptPending();

    HttpLimits m_limits;
    QTcpServer* m_tcp;
    HttpDispatcher m_dispatcher;
    ReplyFilter m_filter;
    ErrorResponder m_errorResponder;
    int m_connections = 0;
};

}  // namespace kiv
