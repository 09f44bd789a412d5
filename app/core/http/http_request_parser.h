#pragma once
// Reads HTTP/1.0 and HTTP/1.1 requests from a byte stream, one after another, within the caps of
// HttpLimits. It never holds more than one request head (at most the header cap) plus what the
// caller appended beyond it, and a body only when asked to keep it (at most the body cap).
//
//     parser.append(bytes);
//     for (;;) switch (parser.next()) {
//       case Event::needMore: return;                 // append more, call next() again
//       case Event::head: parser.setKeepBody(...); …  // request() holds the head
//       case Event::message: …                        // request() holds the whole request
//       case Event::error: …                          // failure() says what to answer; stop
//     }

#include "http_limits.h"
#include "http_request.h"

#include <QByteArray>
#include <QString>

namespace kiv {

class HttpRequestParser {
public:
    enum class Event { needMore, head, message, error };
    struct Failure {
        int status = 400;
        QString text;
    };

    explicit HttpRequestParser(const HttpLimits& limits) : m_limits(limits) {}

    void append(const QByteArray& bytes);
    Event next();

    // The request being read: its head from the head event on, its body at the message event.
    HttpRequest& request() { return m_request; }
    const HttpRequest& request() const { return m_request; }
    // Keep the body (default) or skip it unread; to be set at the head event.
    void setKeepBody(bool keep) { m_keepBody = keep; }
    // After the head: whether a body follows it, and whether the client waits for "100 Continue".
    bool hasBody() const { return m_hasBody; }
    bool expectsContinue() const { return m_expectContinue; }

    const Failure& failure() const { return m_failure; }
    // Some bytes of a request that is not complete yet have arrived.
    bool requestStarted() const;
    qsizetype bufferedBytes() const { return m_buffer.size() - m_pos; }
    const HttpLimits& limits() const { return m_limits; }

private:
    enum class Stage { start, requestLine, headers, body, chunkSize, chunkData, chunkEnd, trailers, done, failed };

    Event fail(int status, const QString& text);
    // Takes the next line into `line` without its line end and answers the bytes it took, or 0
    // while the line is not complete. `overLimit` is set when it cannot end within `maxLength`.
    qsizetype takeLine(qsizetype maxLength, QByteArray& line, bool& overLimit);
    Event parseRequestLine(const QByteArray& line);
    Event parseHeaderLine(const QByteArray& line);
    Event finishHead();
    void readBodyBytes();
    void reset();
    void compact();

    HttpLimits m_limits;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    qsizetype m_scanned = 0;  // bytes after m_pos already searched for a line end
    Stage m_stage = Stage::start;
    HttpRequest m_request;
    Failure m_failure;
    qsizetype m_headBytes = 0;
    int m_headLines = 0;
    qint64 m_remaining = 0;  // of the body or the current chunk
    qint64 m_bodyBytes = 0;
    bool m_keepBody = true;
    bool m_hasBody = false;
    bool m_expectContinue = false;
};

}  // namespace kiv
