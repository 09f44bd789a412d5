#pragma once
// The tagged line of the router session code: "[· Tag] message", or "[✗ Tag] message" for errors.

#include <QString>

namespace kiv {

class KivLogger {
public:
    static void log(const QString& tag, const QString& message, bool isError = false);
    static QString format(const QString& tag, const QString& message, bool isError = false);
};

}  // namespace kiv
