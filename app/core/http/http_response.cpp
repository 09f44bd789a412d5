/*
 * Builds replies whose Content-Type matches the bytes in the body: a JSON value is serialized
 * first and then takes the same path as JSON that is already text. The builders fill only status,
 * headers and body, so `stream` stays unset. Reason phrases come from a fixed table that the
 * builders do not consult.
 */
#include "http_response.h"

#include <nlohmann/json.hpp>

namespace kiv {

HttpResponse HttpResponse::json(int status, const nlohmann::ordered_json& value)
{
    // Invalid UTF-8 inside a string becomes U+FFFD here, where the default strict handler would
    // throw. The indent of -1 keeps the text on one line.
    const std::string text = value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    return jsonText(status, QByteArray(text.data(), qsizetype(text.size())));
}

HttpResponse HttpResponse::jsonText(int status, QByteArray utf8Json)
{
    HttpResponse r;
    r.status = status;
    r.headers.set("Content-Type", "application/json; charset=utf-8");
    r.body = std::move(utf8Json);
    return r;
}

HttpResponse HttpResponse::text(int status, const QString& text)
{
    HttpResponse r;
    r.status = status;
    r.headers.set("Content-Type", "text/plain; charset=utf-8");
    r.body = text.toUtf8();
    return r;
}

HttpResponse HttpResponse::empty(int status)
{
    HttpResponse r;
    r.status = status;
    return r;
}

QByteArray HttpResponse::reasonPhrase(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 413: return "Content Too Large";
    case 414: return "URI Too Long";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    // 302, for example, has no case above and ends up here.
    default: return "Unknown";
    }
}

}  // namespace kiv
