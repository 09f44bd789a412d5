/*
 * Turns appended bytes into requests with a resumable state machine. next() runs through the
 * stages until it can report a head, a complete message, a need for more bytes or an error; the
 * stage survives between calls, so a request may arrive split anywhere. m_pos marks how far
 * m_buffer is consumed, m_scanned how much after it was already searched for a line end. A message
 * event follows the head even when the body is empty, and once failed, next() keeps returning the
 * error event.
 */
#include "http_request_parser.h"

#include <algorithm>

namespace kiv {

namespace {

constexpr qsizetype kMaxChunkLine = 1024;

bool isTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool isToken(const QByteArray& text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), isTokenChar);
}

bool isDigits(const QByteArray& text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

void HttpRequestParser::append(const QByteArray& bytes)
{
    m_buffer.append(bytes);
}

bool HttpRequestParser::requestStarted() const
{
    // Until the request line is taken, only buffered bytes tell whether a request has begun; from
    // the headers on it surely has.
    switch (m_stage) {
    case Stage::start:
    case Stage::requestLine:
    case Stage::done:
        return bufferedBytes() > 0;
    case Stage::failed:
        return false;
    default:
        return true;
    }
}

HttpRequestParser::Event HttpRequestParser::fail(int status, const QString& text)
{
    m_stage = Stage::failed;
    m_failure = {status, text};
    return Event::error;
}

// Takes one line off the buffer without its line end and returns the bytes consumed, line end
// included. A result of 0 means that no line was taken: it is over the limit if overLimit is set,
// otherwise still incomplete. "GET / HTTP/1.1\r\n" returns 16 and a line of 14 bytes; a bare "\n"
// ends a line too.
qsizetype HttpRequestParser::takeLine(qsizetype maxLength, QByteArray& line, bool& overLimit)
{
    overLimit = false;
    // Bytes already searched are skipped, so a line that trickles in is not rescanned from its
    // start at each call.
    const qsizetype newline = m_buffer.indexOf('\n', m_pos + m_scanned);
    if (newline < 0) {
        m_scanned = m_buffer.size() - m_pos;
        overLimit = m_scanned > maxLength;
        return 0;
    }
    const qsizetype consumed = newline + 1 - m_pos;
    if (consumed > maxLength) {
        overLimit = true;
        return 0;
    }
    qsizetype end = newline;
    if (end > m_pos && m_buffer.at(end - 1) == '\r')
        --end;
    line = m_buffer.mid(m_pos, end - m_pos);
    m_pos = newline + 1;
    m_scanned = 0;
    return consumed;
}

HttpRequestParser::Event HttpRequestParser::next()
{
    for (;;) {
        switch (m_stage) {
        case Stage::failed:
            return Event::error;
        case Stage::done:
            // The finished request is cleared only on the call after its message event, so it
            // stays available in between.
            reset();
            continue;
        case Stage::start:
            m_stage = Stage::requestLine;
            continue;
        case Stage::requestLine: {
            QByteArray line;
            bool over = false;
            const qsizetype n = takeLine(m_limits.maxHeaderBytes - m_headBytes, line, over);
            if (n == 0) {
                if (over)
                    return fail(414, QStringLiteral("Request line too long (limit %1 bytes).").arg(m_limits.maxHeaderBytes));
                return Event::needMore;
            }
            // Counted before the blank-line test, so stray line ends use up the head's budget too
            // and an endless run of them ends in 414.
            m_headBytes += n;
            if (line.isEmpty())
                continue;  // a stray line end between requests
            if (parseRequestLine(line) == Event::error)
                return Event::error;
            m_stage = Stage::headers;
            continue;
        }
        case Stage::headers:
        case Stage::trailers: {
            QByteArray line;
            bool over = false;
            const qsizetype n = takeLine(m_limits.maxHeaderBytes - m_headBytes, line, over);
            if (n == 0) {
                if (over)
                    return fail(431, QStringLiteral("Request header fields too large (limit %1 bytes and %2 lines).")
                                         .arg(m_limits.maxHeaderBytes)
                                         .arg(m_limits.maxHeaderLines));
                return Event::needMore;
            }
            m_headBytes += n;
            if (line.isEmpty()) {
                if (m_stage == Stage::headers)
                    return finishHead();
                m_stage = Stage::done;
                return Event::message;
            }
            if (++m_headLines > m_limits.maxHeaderLines)
                return fail(431, QStringLiteral("Request header fields too large (limit %1 bytes and %2 lines).")
                                     .arg(m_limits.maxHeaderBytes)
                                     .arg(m_limits.maxHeaderLines));
            if (m_stage == Stage::headers && parseHeaderLine(line) == Event::error)
                return Event::error;
            continue;  // trailer fields are read and dropped
        }
        case Stage::body:
            // An empty body passes straight through: m_remaining is 0, nothing is taken, and the
            // message event comes at the call after the head.
            readBodyBytes();
            if (m_remaining > 0)
                return Event::needMore;
            m_stage = Stage::done;
            return Event::message;
        case Stage::chunkSize: {
            QByteArray line;
            bool over = false;
            if (takeLine(kMaxChunkLine, line, over) == 0) {
                if (over)
                    return fail(400, QStringLiteral("Malformed chunked body."));
                return Event::needMore;
            }
            const qsizetype extension = line.indexOf(';');
            const QByteArray digits = (extension < 0 ? line : line.left(extension)).trimmed();
            if (digits.isEmpty())
                return fail(400, QStringLiteral("Malformed chunked body."));
            qint64 size = 0;
            for (char c : digits) {
                const int v = hexValue(c);
                if (v < 0)
                    return fail(400, QStringLiteral("Malformed chunked body."));
                // Tested before each digit is added, which keeps size small enough for qint64.
                // With a cap of 65536 the loop stops once size is past 1048576, and the comparison
                // after it gives 413.
                if (size > (m_limits.maxBodyBytes << 4))
                    break;  // already past any cap: no overflow
                size = size * 16 + v;
            }
            // Compared with what is left of the cap, so the chunks are limited by their sum: after
            // 60000 of 65536 bytes, a chunk of 6000 exceeds the remaining 5536 and is refused
            // before its data is read.
            if (size > m_limits.maxBodyBytes - m_bodyBytes)
                return fail(413, QStringLiteral("Request body too large (limit %1 bytes).").arg(m_limits.maxBodyBytes));
            m_bodyBytes += size;
            m_remaining = size;
            // A chunk of size 0 is the last one; only trailers and a blank line follow it.
            m_stage = size == 0 ? Stage::trailers : Stage::chunkData;
            continue;
        }
        case Stage::chunkData:
            readBodyBytes();
            if (m_remaining > 0)
                return Event::needMore;
            m_stage = Stage::chunkEnd;
            continue;
        case Stage::chunkEnd: {
            QByteArray line;
            bool over = false;
            // Chunk data must be followed by a bare line end, at most the two bytes of "\r\n".
            // "x\n" fits the limit but leaves a non-empty line and fails below.
            if (takeLine(2, line, over) == 0) {
                if (over)
                    return fail(400, QStringLiteral("Malformed chunked body."));
                return Event::needMore;
            }
            if (!line.isEmpty())
                return fail(400, QStringLiteral("Malformed chunked body."));
            m_stage = Stage::chunkSize;
            continue;
        }
        }
    }
}

HttpRequestParser::Event HttpRequestParser::parseRequestLine(const QByteArray& line)
{
    // split() keeps empty parts, so a doubled space gives four parts and the line is refused.
    const QList<QByteArray> parts = line.split(' ');
    if (parts.size() != 3 || !isToken(parts[0]) || parts[1].isEmpty())
        return fail(400, QStringLiteral("Malformed request line."));
    const QByteArray& target = parts[1];
    for (char c : target)
        if (uchar(c) < 0x21 || uchar(c) > 0x7E)
            return fail(400, QStringLiteral("Malformed request line."));
    const QByteArray& version = parts[2];
    if (version == "HTTP/1.1") {
        m_request.minorVersion = 1;
    } else if (version == "HTTP/1.0") {
        m_request.minorVersion = 0;
    } else if (version.size() == 8 && version.startsWith("HTTP/") && version[6] == '.' &&
               isDigits(version.mid(5, 1)) && isDigits(version.mid(7, 1))) {
        // A well-formed but different version such as "HTTP/2.0" gives 505; "HTTP/2" has only six
        // characters and falls to the 400 below.
        return fail(505, QStringLiteral("HTTP version not supported."));
    } else {
        return fail(400, QStringLiteral("Malformed request line."));
    }

    // origin-form "/p?q", absolute-form "http://host/p?q", asterisk-form "*"
    QByteArray rest;
    if (target == "*") {
        rest = target;
    } else if (target.startsWith('/')) {
        rest = target;
    } else if (target.toLower().startsWith("http://") || target.toLower().startsWith("https://")) {
        const qsizetype authority = target.indexOf("://") + 3;
        const qsizetype end = [&] {
            for (qsizetype i = authority; i < target.size(); ++i)
                if (target[i] == '/' || target[i] == '?' || target[i] == '#')
                    return i;
            return target.size();
        }();
        rest = target.mid(end);
        if (!rest.startsWith('/'))
            rest.prepend('/');
    } else {
        return fail(400, QStringLiteral("Malformed request line."));
    }
    const qsizetype fragment = rest.indexOf('#');
    if (fragment >= 0)
        rest.truncate(fragment);
    const qsizetype question = rest.indexOf('?');
    m_request.method = parts[0];
    m_request.target = target;
    m_request.path = question < 0 ? rest : rest.left(question);
    m_request.query = question < 0 ? QByteArray() : rest.mid(question + 1);
    return Event::head;
}

HttpRequestParser::Event HttpRequestParser::parseHeaderLine(const QByteArray& line)
{
    if (line.startsWith(' ') || line.startsWith('\t'))
        return fail(400, QStringLiteral("Malformed header line."));  // obsolete line folding
    const qsizetype colon = line.indexOf(':');
    // A missing or leading colon leaves the name empty, which isToken() refuses. "Host : x" is
    // refused as well, since a space is not a token character.
    const QByteArray name = colon > 0 ? line.left(colon) : QByteArray();
    if (!isToken(name))
        return fail(400, QStringLiteral("Malformed header line."));
    const QByteArray value = line.mid(colon + 1).trimmed();
    for (char c : value)
        if ((uchar(c) < 0x20 && c != '\t') || uchar(c) == 0x7F)
            return fail(400, QStringLiteral("Malformed header line."));
    m_request.headers.add(name, value);
    return Event::head;
}

HttpRequestParser::Event HttpRequestParser::finishHead()
{
    const HttpHeaderFields& headers = m_request.headers;
    const QList<QByteArray> encodings = headers.values("Transfer-Encoding");
    const QList<QByteArray> lengths = headers.values("Content-Length");
    if (!encodings.isEmpty()) {
        // Both framings in one request is how requests are smuggled past a proxy.
        if (m_request.minorVersion == 0 || !lengths.isEmpty())
            return fail(400, QStringLiteral("Malformed request framing."));
        QList<QByteArray> codings;
        for (const QByteArray& value : encodings)
            for (const QByteArray& part : value.split(','))
                codings << part.trimmed().toLower();
        // "chunked" has to be the single coding: "gzip, chunked" gives two entries, compares
        // unequal and is refused with 501.
        if (codings != QList<QByteArray>{"chunked"})
            return fail(501, QStringLiteral("Transfer-Encoding not supported."));
        m_hasBody = true;
        m_stage = Stage::chunkSize;
    } else {
        qint64 length = 0;
        bool seen = false;
        bool tooLarge = false;
        for (const QByteArray& value : lengths) {
            for (const QByteArray& part : value.split(',')) {
                const QByteArray digits = part.trimmed();
                if (!isDigits(digits))
                    return fail(400, QStringLiteral("Malformed request framing."));
                // Eighteen digits always fit a qint64; a longer number is taken as too large
                // without converting it.
                const qint64 v = digits.size() > 18 ? -1 : digits.toLongLong();
                if (v < 0) {
                    // The loop goes on, so a malformed later entry still gives 400 and not 413.
                    tooLarge = true;
                    continue;
                }
                // Repeated lengths are accepted when they agree: "5, 5" counts as 5, while "5, 6"
                // leaves the end of the body ambiguous and is refused.
                if (seen && v != length)
                    return fail(400, QStringLiteral("Malformed request framing."));
                length = v;
                seen = true;
            }
        }
        if (tooLarge || length > m_limits.maxBodyBytes)
            return fail(413, QStringLiteral("Request body too large (limit %1 bytes).").arg(m_limits.maxBodyBytes));
        m_remaining = length;
        m_hasBody = length > 0;
        m_stage = Stage::body;
    }
    const std::optional<QByteArray> expect = headers.value("Expect");
    m_expectContinue = m_request.minorVersion >= 1 && expect && expect->compare("100-continue", Qt::CaseInsensitive) == 0;
    return Event::head;
}

void HttpRequestParser::readBodyBytes()
{
    // Takes no more than the body still lacks; what lies beyond belongs to the next stage or to a
    // pipelined request. With m_keepBody off the bytes are consumed and counted but not stored, so
    // a skipped body still ends at the right place.
    const qint64 n = std::min<qint64>(m_remaining, bufferedBytes());
    if (m_keepBody && n > 0)
        m_request.body.append(m_buffer.constData() + m_pos, n);
    m_pos += n;
    m_remaining -= n;
    compact();
}

void HttpRequestParser::reset()
{
    // m_buffer is not cleared here, since it may already hold the next pipelined request;
    // compact() drops only what was consumed.
    m_request = HttpRequest();
    m_failure = {};
    m_headBytes = 0;
    m_headLines = 0;
    m_remaining = 0;
    m_bodyBytes = 0;
    m_keepBody = true;
    m_hasBody = false;
    m_expectContinue = false;
    m_stage = Stage::requestLine;
    compact();
}

// Removing the consumed front moves the rest of the buffer, so it waits until everything is used
// up or at least 16 KiB are consumed. m_scanned counts from m_pos and therefore needs no
// adjustment.
void HttpRequestParser::compact()
{
    if (m_pos == 0)
        return;
    if (m_pos == m_buffer.size()) {
        m_buffer.clear();
        m_pos = 0;
    } else if (m_pos >= 16 * 1024) {
        m_buffer.remove(0, m_pos);
        m_pos = 0;
    }
}

}  // namespace kiv
