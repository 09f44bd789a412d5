#pragma once
// JSON text without any whitespace, in the members' stored order, with numbers in the console's
// own forms: integers as plain digits, other numbers as DartFormat::doubleToString writes them
// (100.0, 0.5, 1e-7, 1.5e+21). Strings escape only the quotation mark, the backslash and the
// control characters below U+0020 (\b \t \n \f \r, the others as \u00xx), as the phone's encoder
// does. The bytes are stable, so that a digest over them can be checked against one made
// elsewhere, and a text made here compares byte for byte with one made on a phone. A real that is
// not finite has no JSON text and is written as null.

#include <QByteArray>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace kiv {

class CompactJsonWriter {
public:
    static QByteArray write(const nlohmann::ordered_json& value);
    // The same text as a UTF-8 string.
    static std::string text(const nlohmann::ordered_json& value);
    // Appends the text to `out`, for writers that build a long text in pieces.
    static void append(std::string& out, const nlohmann::ordered_json& value);
    // Appends a string value, quotes included.
    static void appendString(std::string& out, std::string_view utf8);
    // Appends a number as append() writes it, for writers that have no JSON value at hand.
    static void appendInteger(std::string& out, std::int64_t value);
    static void appendReal(std::string& out, double value);
};

}  // namespace kiv
