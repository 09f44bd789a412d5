#pragma once
// Words and sentences of the RouterOS API socket protocol (TCP 8728, TLS 8729): every word is a
// length prefix of 1 to 5 bytes followed by its UTF-8 bytes, a sentence ends with a word of
// length zero, and the router answers with "!re" rows closed by "!done", or with "!trap" /
// "!fatal". Stateless: the receive buffer belongs to the caller, which reads it through an
// offset so that taking one sentence never copies the bytes that follow.

#include "core/network/gateway_result.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace kiv {

// The sentences the router sent for one request, each a list of words.
using ApiReply = QList<QStringList>;

struct ApiExtractedSentence {
    QStringList words;
    qsizetype consumed = 0;  // bytes from the start offset through the ending zero-length word
};

class RouterOsApiCodec {
public:
    static constexpr std::int64_t kMaxWordLength = 0x0FFFFFFF;

    // The length prefix (1 to 4 bytes). Throws std::invalid_argument above 0x0FFFFFFF.
    static QByteArray encodeLength(std::int64_t length);
    // Every word with its prefix, then one 0x00. Throws std::invalid_argument for a word too
    // long to encode (nothing is returned in part).
    static QByteArray encodeSentence(const QStringList& words);

    // The next complete sentence from `start`, or none while the buffer does not hold all of it
    // (nothing is consumed then). Reads the 5-byte prefix (0xF0 to 0xFF) as well. Malformed
    // UTF-8 becomes U+FFFD. A lone zero-length word gives an empty sentence.
    static std::optional<ApiExtractedSentence> tryExtractSentence(const QByteArray& buffer, qsizetype start = 0);

    // The "!re" rows of a reply up to its "!done"; attribute words "=name=value" (the value may
    // be empty and may hold "="), a later word replacing an earlier one of the same name.
    static RouterRows rows(const ApiReply& reply);
    // Whether any sentence holds "!trap" or "!fatal".
    static bool isError(const ApiReply& reply);
    // The first "=message=" of a "!trap"/"!fatal" sentence, else "Unknown router error".
    static QString errorMessage(const ApiReply& reply);
    // The value of the first word "=<name>=…" anywhere in the reply, or none.
    static std::optional<QString> attr(const ApiReply& reply, const QString& name);
};

}  // namespace kiv
