#pragma once
// One HTTP reply. The server owns the framing: it writes Content-Length (also for HEAD, where
// the body is left out) and Connection itself, replacing whatever a route put there.

#include "http_header_fields.h"

#include <nlohmann/json_fwd.hpp>

#include <QByteArray>
#include <QString>

#include <memory>

class QIODevice;

namespace kiv {

struct HttpResponse {
    int status = 200;
    HttpHeaderFields headers;
    QByteArray body;
    // Instead of `body`: `streamLength` bytes read from an open device as the client takes them
    // (a large file is never held whole).
    std::shared_ptr<QIODevice> stream;
    qint64 streamLength = 0;

    // The value as UTF-8 JSON text, Content-Type "application/json; charset=utf-8".
    static HttpResponse json(int status, const nlohmann::ordered_json& value);
    // Already encoded JSON text.
    static HttpResponse jsonText(int status, QByteArray utf8Json);
    // Content-Type "text/plain; charset=utf-8".
    static HttpResponse text(int status, const QString& text);
    static HttpResponse empty(int status);

    // "OK", "Not Found", …; "Unknown" for a code without a phrase here.
    static QByteArray reasonPhrase(int status);
};

}  // namespace kiv
