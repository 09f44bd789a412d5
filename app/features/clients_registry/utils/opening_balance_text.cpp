#include "opening_balance_text.h"

#include "core/utils/number_text.h"

#include <QLocale>

#include <cmath>

namespace kiv {

double openingBalanceFromText(const QString& text)
{
    const QString t = text.trimmed();
    if (const std::optional<double> value = NumberText::number(t))
        return *value;
    // A well-formed number out of range: Qt answers it as infinite and not ok.
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = c.toDouble(t, &ok);
    if (!ok && std::isinf(value))
        return value;
    return 0.0;
}

}  // namespace kiv
