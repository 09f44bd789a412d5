#pragma once
// Text matched literally by LIKE … ESCAPE '\': the backslash, % and _ are escaped.

#include <QString>

namespace kiv {

inline QString sqlLikeEscaped(QString text)
{
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    text.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return text;
}

}  // namespace kiv
