/*
 * Both readers trim the text, leave the parsing to Qt's locale-independent rules and report
 * failure as an empty optional, so that a typed 0 differs from a text that is no number.
 */
#include "number_text.h"

#include <QLocale>

#include <limits>

namespace kiv {

std::optional<std::int64_t> NumberText::integer(const QString& text)
{
    const QString t = text.trimmed();
    bool ok = false;
    const qlonglong value = t.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return static_cast<std::int64_t>(value);
}

std::optional<double> NumberText::number(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // Qt reads "inf" and "nan" but not "Infinity" with a sign.
    const bool negative = t.startsWith(QLatin1Char('-'));
    // Just one sign is taken off: "-Infinity" matches below, while "--inf" does not and is left to
    // the parser.
    const QString bare = (negative || t.startsWith(QLatin1Char('+')) ? t.mid(1) : t).toLower();
    if (bare == QLatin1String("inf") || bare == QLatin1String("infinity"))
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    if (bare == QLatin1String("nan"))
        return std::numeric_limits<double>::quiet_NaN();
    QLocale c = QLocale::c();
    // By default the C locale would read "1,000" as 1000; with this option it is refused.
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = c.toDouble(t, &ok);
    if (!ok)
        return std::nullopt;
    return value;
}

}  // namespace kiv
