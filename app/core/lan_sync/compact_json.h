#pragma once
// JSON text as the phone's encoder writes it, so that texts made on either side compare byte
// for byte: no spaces, object members in their order, integers as digits, reals in Dart's form
// ("5.0", "1e-7"), strings as UTF-8 with only the quote, the backslash and control characters
// escaped (\b \t \n \f \r, the others as \u00xx). Row texts of the baseline, the state signature
// and the vault digest all go through it.

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace kiv {

class CompactJson {
public:
    using Json = nlohmann::ordered_json;

    static std::string write(const Json& value);
    static void append(std::string& out, const Json& value);
    // A string value with its quotes.
    static void appendString(std::string& out, std::string_view utf8);

    // A value as text: a string as it stands, null as "null", numbers and booleans as written
    // above, arrays and objects as their JSON text. Row keys and list items are made of it.
    static std::string textForm(const Json& value);
};

}  // namespace kiv
