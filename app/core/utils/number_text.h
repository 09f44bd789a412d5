#pragma once
// Numbers typed by users, read the way the forms read them: surrounding blanks ignored, no
// thousands separators, never the C locale of the environment.

#include <QString>

#include <cstdint>
#include <optional>

namespace kiv {

class NumberText {
public:
    // A decimal integer with an optional sign ("100", "-5", "+7"); none for anything else
    // ("100.0", "1e3", "", a value outside 64 bits).
    static std::optional<std::int64_t> integer(const QString& text);
    // A decimal number with an optional fraction and exponent, or "inf", "infinity" and "nan" in
    // any case (those read as the non-finite values they name); none for anything else.
    static std::optional<double> number(const QString& text);
};

}  // namespace kiv
