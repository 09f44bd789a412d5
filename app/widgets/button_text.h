#pragma once
// A text for a button or check box as it stands: an ampersand there would mark a shortcut key
// instead of showing itself.

#include <QString>

namespace kiv {

inline QString buttonText(const QString& text) { return QString(text).replace(QLatin1Char('&'), QStringLiteral("&&")); }

}  // namespace kiv
