#include "kiv_format.h"

#include "core/utils/dart_format.h"

#include <cmath>

namespace kiv {

namespace {

// Fixed decimals with "," between thousands; trailing zeros of the fraction dropped.
QString grouped(double amount, int decimals)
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
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    for (int i = whole.size() - 3; i > 0; i -= 3)
        whole.insert(i, QLatin1Char(','));
    QString text = fraction.isEmpty() ? whole : whole + QLatin1Char('.') + fraction;
    if (negative && text != QLatin1String("0"))
        text.prepend(QLatin1Char('-'));
    return text;
}

}  // namespace

QString KivFormat::money(double amount) { return grouped(amount, 2); }

QString KivFormat::wholeMoney(double amount) { return grouped(amount, 0); }

}  // namespace kiv
