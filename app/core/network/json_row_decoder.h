#pragma once
// Decoding of router replies into rows. Long replies (session and user lists of large routers)
// are decoded on a worker thread so that the UI thread never stalls on them.

#include "core/network/gateway_result.h"

#include <QByteArray>
#include <QByteArrayView>

#include <QCoro/QCoroTask>

#include <atomic>

namespace kiv {

class JsonRowDecoder {
public:
    // Replies longer than this many characters are decoded on a worker.
    static constexpr qsizetype kInlineLimit = 50'000;

    // The JSON value of a UTF-8 body; bytes that are not UTF-8 are read as U+FFFD.
    // Throws TransportFailure (format) on a syntax error.
    static RouterRow decodeJson(const QByteArray& body);
    // The objects of a JSON array, in order (other elements dropped); an empty list for any
    // other value. Throws TransportFailure (format) on a syntax error.
    static RouterRows decodeJsonMapList(const QByteArray& body);
    // The same on a worker thread, given a copy of the body.
    static QCoro::Task<RouterRows> decodeJsonMapListInIsolate(QByteArray body);
    // decodeJsonMapList inline up to kInlineLimit characters, on a worker above it.
    static QCoro::Task<RouterRows> decodeRows(QByteArray body);

    // The length of the body as text, in UTF-16 code units.
    static qsizetype textLength(QByteArrayView utf8);

    // How many lists were decoded inline and on workers since the process started.
    static int inlineDecodes() { return s_inlineDecodes.load(); }
    static int workerDecodes() { return s_workerDecodes.load(); }

private:
    static inline std::atomic<int> s_inlineDecodes{0};
    static inline std::atomic<int> s_workerDecodes{0};
};

}  // namespace kiv
