/*
 * Converts between word lists and the length-prefixed bytes of the API socket, and reads rows,
 * errors and single attributes out of a collected reply. encodeSentence() and tryExtractSentence()
 * are counterparts, built on encodeLength() and readPrefix(). A caller adds the consumed count to
 * its start offset before it asks for the next sentence. The reply readers look for the marker
 * words anywhere in a sentence, not only at its head.
 */
#include "router_os_api_codec.h"

#include <stdexcept>

namespace kiv {

namespace {
const QString kReplyRow = QStringLiteral("!re");
const QString kReplyDone = QStringLiteral("!done");
const QString kReplyTrap = QStringLiteral("!trap");
const QString kReplyFatal = QStringLiteral("!fatal");
const QString kMessagePrefix = QStringLiteral("=message=");

bool isFailureSentence(const QStringList& sentence)
{
    return sentence.contains(kReplyTrap) || sentence.contains(kReplyFatal);
}

// Width and length of the prefix at `pos`; none when the buffer ends inside it.
struct Prefix {
    int width;
    std::uint32_t length;
};

// The caller must ensure pos < size, since the first byte is read before any check. The number of
// leading one bits in that byte gives the width.
std::optional<Prefix> readPrefix(const unsigned char* data, qsizetype size, qsizetype pos)
{
    const unsigned b0 = data[pos];
    int width;
    if (b0 < 0x80)
        width = 1;
    else if (b0 < 0xC0)
        width = 2;
    else if (b0 < 0xE0)
        width = 3;
    else if (b0 < 0xF0)
        width = 4;
    else
        width = 5;
    // Checked before the further bytes are touched, so a prefix cut off by the end of the buffer
    // is never read past it.
    if (pos + width > size)
        return std::nullopt;
    const unsigned char* b = data + pos;
    std::uint32_t length = 0;
    switch (width) {
    case 1:
        length = b0;
        break;
    case 2:
        // The mask removes the width marker: 0x81 0x2C gives (1 << 8) | 0x2C = 300.
        length = ((b0 & 0x3Fu) << 8) | b[1];
        break;
    case 3:
        length = ((b0 & 0x1Fu) << 16) | (std::uint32_t(b[1]) << 8) | b[2];
        break;
    case 4:
        length = ((b0 & 0x0Fu) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) | b[3];
        break;
    default:  // the bits of the first byte are not used
        length = (std::uint32_t(b[1]) << 24) | (std::uint32_t(b[2]) << 16) | (std::uint32_t(b[3]) << 8) | b[4];
        break;
    }
    return Prefix{width, length};
}
}  // namespace

QByteArray RouterOsApiCodec::encodeLength(std::int64_t length)
{
    if (length < 0)
        throw std::invalid_argument("Word length cannot be negative: " + std::to_string(length));
    if (length > kMaxWordLength)
        throw std::invalid_argument("Word too long: " + std::to_string(length) + " bytes (max 0x0FFFFFFF)");
    // The narrowing loses nothing, as both range checks have passed.
    const auto l = std::uint32_t(length);
    QByteArray out;
    if (l <= 0x7F) {
        out.append(char(l));
    } else if (l <= 0x3FFF) {
        // The shortest form is chosen, high byte first with the width marker in its top bits: 300
        // becomes 0x81 0x2C, and 0x4000 is the first length to take three bytes.
        out.append(char(0x80 | (l >> 8)));
        out.append(char(l & 0xFF));
    } else if (l <= 0x1FFFFF) {
        out.append(char(0xC0 | (l >> 16)));
        out.append(char((l >> 8) & 0xFF));
        out.append(char(l & 0xFF));
    } else {
        // The length limit keeps l >> 24 at 0x0F or less, so this byte ends at 0xEF and never runs
        // into the 5-byte range.
        out.append(char(0xE0 | (l >> 24)));
        out.append(char((l >> 16) & 0xFF));
        out.append(char((l >> 8) & 0xFF));
        out.append(char(l & 0xFF));
    }
    return out;
}

QByteArray RouterOsApiCodec::encodeSentence(const QStringList& words)
{
    QByteArray out;
    for (const QString& word : words) {
        const QByteArray bytes = word.toUtf8();
        // The prefix counts UTF-8 bytes, not QString characters: a single "é" has length 2.
        out.append(encodeLength(bytes.size()));
        out.append(bytes);
    }
    out.append('\0');
    return out;
}

std::optional<ApiExtractedSentence> RouterOsApiCodec::tryExtractSentence(const QByteArray& buffer, qsizetype start)
{
    const auto* data = reinterpret_cast<const unsigned char*>(buffer.constData());
    const qsizetype size = buffer.size();
    // A start equal to the size is the normal case after the last buffered sentence was taken.
    if (start < 0 || start >= size)
        return std::nullopt;

    // First find the end without decoding, so an incomplete sentence costs no decoding at all;
    // then decode each word once.
    qsizetype pos = start;
    qsizetype words = 0;
    while (true) {
        if (pos >= size)
            return std::nullopt;
        const std::optional<Prefix> prefix = readPrefix(data, size, pos);
        if (!prefix)
            return std::nullopt;
        if (prefix->length == 0) {
            // The prefix's own width is added rather than 1, since a zero length may also arrive
            // in a wider form.
            pos += prefix->width;
            break;
        }
        // Compares with the bytes left instead of adding to pos, so a very large announced length
        // cannot overflow the sum.
        if (qsizetype(prefix->length) > size - pos - prefix->width)
            return std::nullopt;
        pos += prefix->width + qsizetype(prefix->length);
        ++words;
    }

    ApiExtractedSentence out;
    // The bytes 03 21 72 65 00 give the one word "!re" and a consumed count of 5.
    out.consumed = pos - start;
    out.words.reserve(words);
    qsizetype at = start;
    for (qsizetype i = 0; i < words; ++i) {
        // Dereferenced unchecked because the first pass has already read this same prefix
        // completely.
        const Prefix prefix = *readPrefix(data, size, at);
        at += prefix.width;
        out.words.append(QString::fromUtf8(buffer.constData() + at, qsizetype(prefix.length)));
        at += qsizetype(prefix.length);
    }
    return out;
}

RouterRows RouterOsApiCodec::rows(const ApiReply& reply)
{
    RouterRows out;
    for (const QStringList& sentence : reply) {
        const bool isRow = sentence.contains(kReplyRow);
        const bool isDone = sentence.contains(kReplyDone);
        if (isRow) {
            // Starts as an empty object, so a row without attribute words still counts as a row.
            RouterRow row = RouterRow::object();
            for (const QString& word : sentence) {
                if (!word.startsWith(QLatin1Char('=')))
                    continue;
                // The search starts after the leading "=", so "=comment=a=b" splits at index 8
                // into "comment" and "a=b". A word without a second "=" is skipped.
                const qsizetype second = word.indexOf(QLatin1Char('='), 1);
                if (second < 1)
                    continue;
                row[word.mid(1, second - 1).toStdString()] = word.mid(second + 1).toStdString();
            }
            out.push_back(std::move(row));
        }
        // Tested after the row is stored, so a sentence holding both markers still adds its row;
        // sentences after it are ignored.
        if (isDone)
            break;
    }
    return out;
}

bool RouterOsApiCodec::isError(const ApiReply& reply)
{
    for (const QStringList& sentence : reply)
        if (isFailureSentence(sentence))
            return true;
    return false;
}

QString RouterOsApiCodec::errorMessage(const ApiReply& reply)
{
    for (const QStringList& sentence : reply) {
        // A failure sentence without a message does not end the search; a later one may still
        // supply the text.
        if (!isFailureSentence(sentence))
            continue;
        for (const QString& word : sentence)
            if (word.startsWith(kMessagePrefix))
                return word.mid(kMessagePrefix.size());
    }
    return QStringLiteral("Unknown router error");
}

std::optional<QString> RouterOsApiCodec::attr(const ApiReply& reply, const QString& name)
{
    // The closing "=" makes the name match whole: "name" finds "=name=x" but not "=name-server=x".
    const QString prefix = QLatin1Char('=') + name + QLatin1Char('=');
    for (const QStringList& sentence : reply)
        for (const QString& word : sentence)
            if (word.startsWith(prefix))
                return word.mid(prefix.size());
    return std::nullopt;
}

}  // namespace kiv
