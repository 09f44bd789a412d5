#include "compact_json_writer.h"

#include "core/utils/dart_format.h"

#include <cstdint>
#include <limits>
#include <string>

namespace kiv {

namespace {

void writeString(const std::string& text, std::string& out)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default:
            if (byte < 0x20) {
                out += "\\u00";
                out += hex[byte >> 4];
                out += hex[byte & 0xF];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

void writeValue(const nlohmann::ordered_json& value, std::string& out)
{
    using Type = nlohmann::ordered_json::value_t;
    switch (value.type()) {
    case Type::null: out += "null"; break;
    case Type::boolean: out += value.get<bool>() ? "true" : "false"; break;
    case Type::number_integer: out += std::to_string(value.get<std::int64_t>()); break;
    case Type::number_unsigned: {
        // Beyond a signed 64-bit integer the reading side holds the number as a double.
        const auto number = value.get<std::uint64_t>();
        if (number <= std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            out += std::to_string(number);
        else
            out += DartFormat::doubleToString(double(number)).toStdString();
        break;
    }
    case Type::number_float: out += DartFormat::doubleToString(value.get<double>()).toStdString(); break;
    case Type::string: writeString(value.get_ref<const std::string&>(), out); break;
    case Type::array: {
        out += '[';
        bool first = true;
        for (const auto& element : value) {
            if (!first)
                out += ',';
            first = false;
            writeValue(element, out);
        }
        out += ']';
        break;
    }
    case Type::object: {
        out += '{';
        bool first = true;
        for (const auto& [key, member] : value.items()) {
            if (!first)
                out += ',';
            first = false;
            writeString(key, out);
            out += ':';
            writeValue(member, out);
        }
        out += '}';
        break;
    }
    case Type::binary:
    case Type::discarded: out += "null"; break;
    }
}

}  // namespace

QByteArray CompactJsonWriter::write(const nlohmann::ordered_json& value)
{
    std::string out;
    writeValue(value, out);
    return QByteArray::fromStdString(out);
}

}  // namespace kiv
