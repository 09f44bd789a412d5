#pragma once
// A request body read as JSON (strict UTF-8). The parser's own message quotes the last bytes it
// read, and a body may carry a router password: a failure keeps that message only for the reply
// to the client that sent the body, and names itself everywhere else (what(), the log) by its
// kind and byte offset alone.
//
//     try { Json delta = HttpJsonBody::parse(request.body); … }
//     catch (const HttpJsonBodyError& e) { log(e.logText()); reply 400 {"error": e.replyText()}; }

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <stdexcept>
#include <string>

namespace kiv {

class HttpJsonBodyError : public std::runtime_error {
public:
    // `kind` is one of the fixed texts of HttpJsonBody ("cut off", "invalid UTF-8", …).
    HttpJsonBodyError(std::string parserMessage, const char* kind, std::size_t byteOffset);

    // The parser's message, bytes of the body included.
    QString replyText() const { return QString::fromStdString(m_parserMessage); }
    // "malformed JSON (cut off) at byte 42", also what(): nothing of the body.
    QString logText() const { return QString::fromUtf8(what()); }
    const char* kind() const { return m_kind; }
    std::size_t byteOffset() const { return m_byteOffset; }

private:
    std::string m_parserMessage;
    const char* m_kind;
    std::size_t m_byteOffset;
};

class HttpJsonBody {
public:
    using Json = nlohmann::ordered_json;

    // The whole body as one JSON value; a malformed body, a number beyond a double's range
    // (1e999999) among them, throws HttpJsonBodyError.
    static Json parse(const QByteArray& body);
};

}  // namespace kiv
