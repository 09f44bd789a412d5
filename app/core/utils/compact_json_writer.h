#pragma once
// JSON text without any whitespace, in the members' stored order, with numbers in the console's
// own forms: integers as plain digits, other numbers as DartFormat::doubleToString writes them
// (100.0, 0.5, 1e-7, 1.5e+21). Strings escape only the quotation mark, the backslash and the
// control characters below U+0020. The bytes are stable, so that a digest over them can be
// checked against one made elsewhere.

#include <QByteArray>

#include <nlohmann/json.hpp>

namespace kiv {

class CompactJsonWriter {
public:
    static QByteArray write(const nlohmann::ordered_json& value);
};

}  // namespace kiv
