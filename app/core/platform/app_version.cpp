/*
 * Splits the application's version text at its first "+" into a version and a build number.
 */
#include "app_version.h"

#include <QCoreApplication>

namespace kiv {

AppVersion AppVersion::installed() { return parse(QCoreApplication::applicationVersion()); }

AppVersion AppVersion::parse(const QString& text)
{
    const qsizetype plus = text.indexOf(QLatin1Char('+'));
    if (plus < 0)
        return {text, QString()};
    return {text.left(plus), text.mid(plus + 1)};
}

std::int64_t AppVersion::buildNumber() const
{
    bool ok = false;
    // "1.4.2+37" gives 37; a missing, non-numeric or overflowing build gives 0.
    const qlonglong n = build.trimmed().toLongLong(&ok);
    return ok ? std::int64_t(n) : 0;
}

}  // namespace kiv
