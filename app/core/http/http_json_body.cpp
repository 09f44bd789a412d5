/*
 * Parses a body in one pass and, only when that throws, runs a second, event-based pass to learn
 * the byte offset and error id. kindOf() maps the parser's wording to a fixed literal, from which
 * the exception builds its what(), while the full wording travels separately for the client's
 * reply.
 */
#include "http_json_body.h"

namespace kiv {

namespace {

using Json = HttpJsonBody::Json;

// A second, event-only pass over a body that failed: where the parser stopped and why.
class FailureLocator : public nlohmann::json_sax<Json> {
public:
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t position, const std::string&, const Json::exception& error) override
    {
        m_position = position;
        m_id = error.id;
        m_message = error.what();
        return false;
    }

    std::size_t position() const { return m_position; }
    int id() const { return m_id; }
    const std::string& message() const { return m_message; }

private:
    std::size_t m_position = 0;
    int m_id = 0;
    std::string m_message;
};

// One of a few fixed names, read from the parser's wording without the bytes it quotes.
const char* kindOf(int id, const std::string& message)
{
    if (id == 406)
        return "number out of range";
    // The quoted bytes start after this marker; cutting there keeps a body that itself contains
    // "UTF-8" from choosing the kind. Without the marker find() gives npos and the whole message
    // is searched.
    const std::string wording = message.substr(0, message.find("; last read:"));
    const auto has = [&wording](const char* text) { return wording.find(text) != std::string::npos; };
    if (has("UTF-8"))
        return "invalid UTF-8";
    if (has("control character"))
        return "unescaped control character";
    if (has("unexpected end of input") || has("missing closing quote"))
        return "cut off";
    if (has("backslash") || has("\\u") || has("surrogate"))
        return "bad escape";
    return "syntax error";
}

std::string logLine(const char* kind, std::size_t byteOffset)
{
    return std::string("malformed JSON (") + kind + ") at byte " + std::to_string(byteOffset);
}

}  // namespace

// m_kind keeps only the pointer, so `kind` must be a string with static lifetime, like the
// literals kindOf() returns.
HttpJsonBodyError::HttpJsonBodyError(std::string parserMessage, const char* kind, std::size_t byteOffset)
    : std::runtime_error(logLine(kind, byteOffset)),
      m_parserMessage(std::move(parserMessage)),
      m_kind(kind),
      m_byteOffset(byteOffset)
{
}

Json HttpJsonBody::parse(const QByteArray& body)
{
    const char* begin = body.constData();
    const char* end = begin + body.size();
    try {
        return Json::parse(begin, end);
    } catch (const Json::exception& error) {
        FailureLocator locator;
        Json::sax_parse(begin, end, &locator);
        // An id of 0 means the second pass reported nothing; the first exception then supplies the
        // id, as it does the text.
        const int id = locator.id() ? locator.id() : error.id;
        throw HttpJsonBodyError(error.what(), kindOf(id, locator.message().empty() ? error.what() : locator.message()),
                                locator.position());
    }
}

}  // namespace kiv
