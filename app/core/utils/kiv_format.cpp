#include "kiv_format.h"

#include "core/utils/dart_format.h"

#include <cmath>

namespace kiv {

QString KivFormat::money(double amount)
{
    if (!std::isfinite(amount))
        return DartFormat::doubleToString(amount);
    QString fixed = DartFormat::toStringAsFixed(amount, 2);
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

}  // namespace kiv
