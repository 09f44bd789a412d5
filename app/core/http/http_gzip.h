#pragma once
// gzip for replies of our HTTP servers: whether the client takes it, and the compression itself
// (zlib, any thread).

#include "http_request.h"
#include "http_response.h"

#include <QByteArray>

namespace kiv {

class HttpGzip {
public:
    // Accept-Encoding lists "gzip" (or "*") without q=0.
    static bool accepts(const HttpRequest& request);
    static QByteArray compress(const QByteArray& data, int level = 6);
    // Compresses the body in place and marks it, when the client takes gzip and the body is not
    // empty; Vary is set either way.
    static void applyIfAccepted(const HttpRequest& request, HttpResponse& response);
    // Marks a body that is already compressed.
    static void markCompressed(HttpResponse& response);
};

}  // namespace kiv
