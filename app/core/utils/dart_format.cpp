/*
 * Writes doubles as text by way of std::to_chars, which ignores the locale. doubleToUtf8() takes
 * the shortest round-trip digits and places the point, zeros or exponent by hand; doubleToString()
 * wraps it for Qt. toStringAsFixed() instead rounds the full decimal expansion, and passes very
 * large values on to doubleToString(). Values that are not finite leave each of the three early
 * through special().
 */
#include "dart_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace kiv {

namespace {
// Expects a value that is not finite: once NaN is ruled out, the sign alone tells the infinities
// apart.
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
    const std::string text = doubleToUtf8(value);  // short enough to stay off the heap
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

std::string DartFormat::doubleToUtf8(double value)
{
    if (!std::isfinite(value))
        return special(value).toStdString();
    // Zero has no leading digit to scale by, and a comparison with 0 would lose the sign of -0.0.
    if (value == 0)
        return std::signbit(value) ? "-0.0" : "0.0";

    // Shortest round-trip digits and exponent, from the scientific form "d.ddde±x". Built in
    // fixed buffers: exports turn hundreds of thousands of numbers into text.
    char sci[32];
    const auto res = std::to_chars(sci, sci + sizeof sci, std::fabs(value), std::chars_format::scientific);
    char digits[24];
    int k = 0;
    const char* p = sci;
    for (; p < res.ptr && *p != 'e'; ++p)
        if (*p != '.')
            digits[k++] = *p;
    int exponent = 0;
    // from_chars accepts a minus but no plus, so a plus is stepped over.
    std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), res.ptr, exponent);
    const int n = exponent + 1;  // value = 0.digits × 10^n

    char out[48];
    int len = 0;
    auto put = [&](char c) { out[len++] = c; };
    auto putDigits = [&](int from, int to) {
        for (int i = from; i < to; ++i)
            put(digits[i]);
    };
    if (value < 0)
        put('-');
    // k digits with the point after the n-th: 100 gives digits "1", k = 1, n = 3, so two zeros are
    // filled in before ".0".
    if (k <= n && n <= 21) {
        putDigits(0, k);
        for (int i = k; i < n; ++i)
            put('0');
        put('.');
        put('0');
    } else if (0 < n && n <= 21) {
        // The point falls inside the digits: 1234.5 has k = 5, n = 4.
        putDigits(0, n);
        put('.');
        putDigits(n, k);
    } else if (-6 < n && n <= 0) {
        // 0.05 has n = -1, so one zero goes between the point and the 5.
        put('0');
        put('.');
        for (int i = 0; i < -n; ++i)
            put('0');
        putDigits(0, k);
    } else {
        // 1e-7 has n = -6 and lands here; with a single digit the point is left out.
        put(digits[0]);
        if (k > 1) {
            put('.');
            putDigits(1, k);
        }
        put('e');
        put(n - 1 >= 0 ? '+' : '-');
        const auto e = std::to_chars(out + len, out + sizeof out, std::abs(n - 1));
        len = int(e.ptr - out);
    }
    return std::string(out, std::size_t(len));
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
    // 1100 decimals exceed the longest expansion, so nothing is rounded yet, and the digit after
    // the last kept one always exists. The longest text, 21 + 1 + 1100 characters, fits the
    // buffer.
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::fixed, 1100);
    std::string exact(buf, res.ptr);
    const auto dot = exact.find('.');
    std::string intPart = exact.substr(0, dot);
    std::string frac = exact.substr(dot + 1);
    std::string kept = intPart + frac.substr(0, size_t(fractionDigits));
    // One digit decides, as the expansion is exact: 0.125 to two decimals keeps "012", sees 5 and
    // becomes "013".
    const bool roundUp = frac[size_t(fractionDigits)] >= '5';
    if (roundUp) {
        int i = int(kept.size()) - 1;
        while (i >= 0 && kept[size_t(i)] == '9') {
            kept[size_t(i)] = '0';
            --i;
        }
        // Every digit was a 9: 9.5 without decimals turns "9" into "0", then "10".
        if (i < 0)
            kept.insert(kept.begin(), '1');
        else
            ++kept[size_t(i)];
    }
    // Measured after the carry, so that an added digit counts to the whole part.
    const size_t intLen = kept.size() - size_t(fractionDigits);
    std::string out = kept.substr(0, intLen);
    if (fractionDigits > 0)
        out += "." + kept.substr(intLen);
    // Only -0.0 itself loses its sign; -0.001 to two decimals stays "-0.00".
    const bool allZero = out.find_first_not_of("0.") == std::string::npos;
    if (std::signbit(value) && !(allZero && value == 0))
        out.insert(out.begin(), '-');
    else if (value < 0)
        out.insert(out.begin(), '-');
    return QString::fromStdString(out);
}

std::int64_t DartFormat::round(double value) { return std::int64_t(std::llround(value)); }

}  // namespace kiv
