/*
 * Serialises a JSON tree into one growing string, so nested values need no strings of their own.
 * CompactJson::append picks the form by value type and calls itself for array items and object
 * members; strings and object keys share the same escaping. Texts are compared byte for byte, so a
 * change to any form here makes equal data look different.
 */
#include "compact_json.h"

#include "core/utils/dart_format.h"

#include <charconv>
#include <cmath>

namespace kiv {

namespace {

template <typename I>
void appendInteger(std::string& out, I value)
{
    // The longest 64-bit value takes 20 characters, so the conversion cannot run out of room. It
    // writes no terminator, hence the explicit end.
    char buf[24];
    const auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
    out.append(buf, end);
}

void appendReal(std::string& out, double value)
{
    // JSON has no text for these; the phone's encoder refuses them and SQLite stores NaN as NULL.
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    out += DartFormat::doubleToUtf8(value);
}

}  // namespace

void CompactJson::appendString(std::string& out, std::string_view utf8)
{
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    // Start of the run not yet written. Ordinary bytes are only skipped over and go out in one
    // piece when an escape or the end is reached: for a"b the run "a" is written, then the escaped
    // quote, then "b".
    std::size_t plain = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        // Unsigned, because UTF-8 bytes of 0x80 and above could be negative as plain char and be
        // taken for control characters.
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(utf8.data() + plain, i - plain);
        plain = i + 1;
        out += '\\';
        switch (c) {
        case '"':
            out += '"';
            break;
        case '\\':
            out += '\\';
            break;
        case '\b':
            out += 'b';
            break;
        case '\t':
            out += 't';
            break;
        case '\n':
            out += 'n';
            break;
        case '\f':
            out += 'f';
            break;
        case '\r':
            out += 'r';
            break;
        default:
            out += "u00";
            out += hex[c >> 4];
            out += hex[c & 0xf];
        }
    }
    out.append(utf8.data() + plain, utf8.size() - plain);
    out += '"';
}

void CompactJson::append(std::string& out, const Json& value)
{
    switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
        out += "null";
        return;
    case Json::value_t::boolean:
        out += value.get<bool>() ? "true" : "false";
        return;
    case Json::value_t::number_integer:
        appendInteger(out, value.get<std::int64_t>());
        return;
    // Kept apart from the signed case so that values above the signed 64-bit maximum keep their
    // digits.
    case Json::value_t::number_unsigned:
        appendInteger(out, value.get<std::uint64_t>());
        return;
    case Json::value_t::number_float:
        appendReal(out, value.get<double>());
        return;
    case Json::value_t::string:
        appendString(out, value.get_ref<const std::string&>());
        return;
    case Json::value_t::array: {
        out += '[';
        bool first = true;
        for (const Json& item : value) {
            if (!first)
                out += ',';
            first = false;
            append(out, item);
        }
        out += ']';
        return;
    }
    case Json::value_t::object: {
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
    // Binary values have no JSON text and end up as "null" below.
    case Json::value_t::binary:
        break;
    }
    out += "null";
}

std::string CompactJson::write(const Json& value)
{
    std::string out;
    append(out, value);
    return out;
}

// Only a string at the top level loses its quotes; inside an array or object it keeps them. The
// string "5" and the number 5 therefore give the same text.
std::string CompactJson::textForm(const Json& value)
{
    if (value.is_string())
        return value.get<std::string>();
    return write(value);
}

}  // namespace kiv
