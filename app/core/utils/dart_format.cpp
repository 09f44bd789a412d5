#include "dart_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace kiv {

namespace {
QString special(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
}
}  // namespace

QString DartFormat::doubleToString(double value)
{
    if (!std::isfinite(value))
        return special(value);
    if (value == 0)
        return std::signbit(value) ? QStringLiteral("-0.0") : QStringLiteral("0.0");

    // Shortest round-trip digits and exponent, from the scientific form "d.ddde±x".
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
    std::string sci(buf, res.ptr);
    const auto ePos = sci.find('e');
    std::string digits = sci.substr(0, ePos);
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    const int exponent = std::stoi(sci.substr(ePos + 1));
    const int k = int(digits.size());
    const int n = exponent + 1;  // value = 0.digits × 10^n

    std::string out;
    if (k <= n && n <= 21) {
        out = digits + std::string(size_t(n - k), '0') + ".0";
    } else if (0 < n && n <= 21) {
        out = digits.substr(0, size_t(n)) + "." + digits.substr(size_t(n));
    } else if (-6 < n && n <= 0) {
        out = "0." + std::string(size_t(-n), '0') + digits;
    } else {
        out = digits.substr(0, 1);
        if (k > 1)
            out += "." + digits.substr(1);
        out += "e";
        out += (n - 1 >= 0) ? "+" : "-";
        out += std::to_string(std::abs(n - 1));
    }
    if (value < 0)
        out.insert(out.begin(), '-');
    return QString::fromStdString(out);
}

QString DartFormat::toStringAsFixed(double value, int fractionDigits)
{
    if (!std::isfinite(value))
        return special(value);
    if (std::fabs(value) >= 1e21)
        return doubleToString(value);
    fractionDigits = std::clamp(fractionDigits, 0, 20);

    // Exact decimal expansion (every double below 1e21 has at most 1074 fractional digits),
    // then round half away from zero by hand: to_chars alone rounds exact ties to even.
    static thread_local char buf[1200];
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::fixed, 1100);
    std::string exact(buf, res.ptr);
    const auto dot = exact.find('.');
    std::string intPart = exact.substr(0, dot);
    std::string frac = exact.substr(dot + 1);
    std::string kept = intPart + frac.substr(0, size_t(fractionDigits));
    const bool roundUp = frac[size_t(fractionDigits)] >= '5';
    if (roundUp) {
        int i = int(kept.size()) - 1;
        while (i >= 0 && kept[size_t(i)] == '9') {
            kept[size_t(i)] = '0';
            --i;
        }
        if (i < 0)
            kept.insert(kept.begin(), '1');
        else
            ++kept[size_t(i)];
    }
    const size_t intLen = kept.size() - size_t(fractionDigits);
    std::string out = kept.substr(0, intLen);
    if (fractionDigits > 0)
        out += "." + kept.substr(intLen);
    const bool allZero = out.find_first_not_of("0.") == std::string::npos;
    if (std::signbit(value) && !(allZero && value == 0))
        out.insert(out.begin(), '-');
    else if (value < 0)
        out.insert(out.begin(), '-');
    return QString::fromStdString(out);
}

std::int64_t DartFormat::round(double value) { return std::int64_t(std::llround(value)); }

}  // namespace kiv
