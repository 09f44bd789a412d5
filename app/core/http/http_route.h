#pragma once
// What a server's dispatcher decides from a request's head alone: answer at once, answer later,
// or read the body first. A body that is not read is skipped without being kept.

#include "http_request.h"
#include "http_response.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace kiv {

using HttpHandler = std::function<QCoro::Task<HttpResponse>(HttpRequest request)>;

class HttpRoute {
public:
    // Answered from the head; a body is skipped unread.
    static HttpRoute respond(HttpResponse response)
    {
        HttpRoute r;
        r.m_response = std::move(response);
        return r;
    }
    // Answered by `handler` (given the head only); a body is skipped unread.
    static HttpRoute handle(HttpHandler handler)
    {
        HttpRoute r;
        r.m_handler = std::move(handler);
        return r;
    }
    // The body is read first (within the body cap), then `handler` answers.
    static HttpRoute handleWithBody(HttpHandler handler)
    {
        HttpRoute r = handle(std::move(handler));
        r.m_readsBody = true;
        return r;
    }

    bool readsBody() const { return m_readsBody; }
    const std::optional<HttpResponse>& response() const { return m_response; }
    const HttpHandler& handler() const { return m_handler; }

private:
    std::optional<HttpResponse> m_response;
    HttpHandler m_handler;
    bool m_readsBody = false;
};

// Chooses the route of a request from its head (method, path, headers).
using HttpDispatcher = std::function<HttpRoute(const HttpRequest& head)>;

}  // namespace kiv
