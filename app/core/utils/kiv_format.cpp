#include "kiv_format.h"

#include "core/utils/dart_format.h"

#include <algorithm>
#include <cmath>

namespace kiv {

namespace {

// Fixed decimals with "," between thousands; trailing zeros of the fraction dropped unless
// `keepZeros`.
QString grouped(double amount, int decimals, bool keepZeros = false)
{
    if (!std::isfinite(amount))
        return DartFormat::doubleToString(amount);
    QString fixed = DartFormat::toStringAsFixed(amount, decimals);
    // toStringAsFixed switches to exponent form from 1e21 on; amounts never get there.
    const bool negative = fixed.startsWith(QLatin1Char('-'));
    if (negative)
        fixed.remove(0, 1);
    QString whole = fixed.section(QLatin1Char('.'), 0, 0);
    QString fraction = fixed.section(QLatin1Char('.'), 1);
    // "-0.00" reads 0: no sign.
    const bool zero = std::none_of(fixed.cbegin(), fixed.cend(),
                                   [](QChar c) { return c >= QLatin1Char('1') && c <= QLatin1Char('9'); });
    while (!keepZeros && fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    for (int i = whole.size() - 3; i > 0; i -= 3)
        whole.insert(i, QLatin1Char(','));
    QString text = fraction.isEmpty() ? whole : whole + QLatin1Char('.') + fraction;
    if (negative && !zero)
        text.prepend(QLatin1Char('-'));
    return text;
}

}  // namespace

QString KivFormat::money(double amount) { return grouped(amount, 2); }

QString KivFormat::moneyFixed(double amount) { return grouped(amount, 2, true); }

QString KivFormat::wholeMoney(double amount) { return grouped(amount, 0); }

}  // namespace kiv
