#pragma once
// The running app's version as the phones and the update check see it: the application version
// text up to its first "+" and the build after it ("3.6.0+140" → "3.6.0", "140").

#include <QString>

#include <cstdint>

namespace kiv {

struct AppVersion {
    QString version;
    QString build;  // "" when the version text carries none

    // From QCoreApplication::applicationVersion(); both "" when it is empty.
    static AppVersion installed();
    static AppVersion parse(const QString& text);
    // The build as an integer, 0 when it is not one.
    std::int64_t buildNumber() const;
};

}  // namespace kiv
