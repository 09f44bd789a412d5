#pragma once
// What one connection of our HTTP server may send, and how long it may take. A request past a
// cap is refused as soon as the cap is passed, never read whole.

#include <QtGlobal>

namespace kiv {

struct HttpLimits {
    // The request line and header lines with their line ends (chunked trailers count too).
    qsizetype maxHeaderBytes = 16 * 1024;
    int maxHeaderLines = 100;
    // A body longer than this is refused with 413, by its Content-Length before any of it is read.
    qint64 maxBodyBytes = 64 * 1024;
    // From the first byte of a request to its complete head, and again from the head to the end
    // of its body: a slow sender is answered 408 and dropped.
    int requestTimeoutMs = 10'000;
    // A kept-alive connection waiting for its next request, or a reply the client does not read.
    int idleTimeoutMs = 15'000;
};

}  // namespace kiv
