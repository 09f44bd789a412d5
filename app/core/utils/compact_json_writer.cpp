/*
 * Serialises a JSON tree into one string without any whitespace. append() walks the value
 * recursively and adds to a shared output buffer, handing scalars to the integer, real and string
 * helpers; text() and write() wrap it for a std::string or a QByteArray. Object members come out
 * in insertion order, because the ordered JSON type keeps it.
 */
#include "compact_json_writer.h"

#include "core/utils/dart_format.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace kiv {

namespace {

using Json = nlohmann::ordered_json;

template <typename I>
void appendDigits(std::string& out, I value)
{
    // Enough for any 64-bit value: the longest takes 20 characters, sign included.
    char buf[24];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, value).ptr);
}

}  // namespace

void CompactJsonWriter::appendInteger(std::string& out, std::int64_t value) { appendDigits(out, value); }

void CompactJsonWriter::appendReal(std::string& out, double value)
{
    // JSON has no NaN or infinity, so these become null.
    out += std::isfinite(value) ? DartFormat::doubleToUtf8(value) : std::string("null");
}

void CompactJsonWriter::appendString(std::string& out, std::string_view utf8)
{
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    // Runs of plain bytes are copied whole.
    std::size_t plain = 0;
    // Only control bytes, quotes and backslashes are escaped. Bytes from 0x80 up pass unchanged,
    // so UTF-8 sequences stay whole; the input is not validated.
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        // Flushes the run before the escaped byte and starts the next one after it. For a,
        // newline, b this copies "a", writes \n and leaves "b" for the final append.
        out.append(utf8.data() + plain, i - plain);
        plain = i + 1;
        out += '\\';
        switch (c) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '\b': out += 'b'; break;
        case '\t': out += 't'; break;
        case '\n': out += 'n'; break;
        case '\f': out += 'f'; break;
        case '\r': out += 'r'; break;
        default:
            out += "u00";
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    out.append(utf8.data() + plain, utf8.size() - plain);
    out += '"';
}

void CompactJsonWriter::append(std::string& out, const Json& value)
{
    using Type = Json::value_t;
    switch (value.type()) {
    case Type::null: out += "null"; return;
    case Type::boolean: out += value.get<bool>() ? "true" : "false"; return;
    case Type::number_integer: appendDigits(out, value.get<std::int64_t>()); return;
    case Type::number_unsigned: {
        // Beyond a signed 64-bit integer the reading side holds the number as a double.
        const auto number = value.get<std::uint64_t>();
        // 9223372036854775807 is still written as digits; one more goes through the double format.
        if (number <= std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            appendDigits(out, number);
        else
            appendReal(out, double(number));
        return;
    }
    case Type::number_float: appendReal(out, value.get<double>()); return;
    case Type::string: appendString(out, value.get_ref<const std::string&>()); return;
    case Type::array: {
        out += '[';
        bool first = true;
        for (const Json& element : value) {
            if (!first)
                out += ',';
            first = false;
            append(out, element);
        }
        out += ']';
        return;
    }
    case Type::object: {
        out += '{';
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first)
                out += ',';
            first = false;
            appendString(out, it.key());
            out += ':';
            append(out, it.value());
        }
        out += '}';
        return;
    }
    // Neither kind has a JSON form, so null keeps the surrounding text well formed.
    case Type::binary:
    case Type::discarded: out += "null"; return;
    }
}

std::string CompactJsonWriter::text(const Json& value)
{
    std::string out;
    append(out, value);
    return out;
}

QByteArray CompactJsonWriter::write(const Json& value)
{
    return QByteArray::fromStdString(text(value));
}

}  // namespace kiv
