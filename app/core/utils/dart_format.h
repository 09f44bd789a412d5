#pragma once
// Number texts as the console shows and stores them: a double always keeps a fractional part
// ("95.0"), fixed decimals round exact ties away from zero, and nothing depends on the C locale.

#include <QString>

#include <cstdint>
#include <string>

namespace kiv {

class DartFormat {
public:
    // Shortest text that reads back as the same double; integral values end in ".0";
    // exponent form below 1e-6 and from 1e21 ("1e-7", "1.5e+21"); "NaN", "Infinity".
    static QString doubleToString(double value);
    // The same text as UTF-8, for writers that build byte strings.
    static std::string doubleToUtf8(double value);
    // Fixed notation with the given decimals (0 to 20), correctly rounded from the exact binary
    // value with exact ties away from zero (0.125 → "0.13"); from 1e21 on, doubleToString.
    static QString toStringAsFixed(double value, int fractionDigits);
    // Half away from zero, to an integer (2.5 → 3, -2.5 → -3).
    static std::int64_t round(double value);
};

}  // namespace kiv
