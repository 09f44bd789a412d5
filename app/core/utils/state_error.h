#pragma once
// A domain rule was broken; the message is meant for the user.

#include <QString>

#include <exception>
#include <stdexcept>
#include <typeinfo>

namespace kiv {

class StateError : public std::runtime_error {
public:
    explicit StateError(const QString& message) : std::runtime_error(message.toStdString()) {}
    explicit StateError(const std::string& message) : std::runtime_error(message) {}
    QString message() const { return QString::fromStdString(what()); }
};

// The text of any exception, for logs and messages.
QString exceptionText(std::exception_ptr error);
// The class name of any exception ("std::runtime_error", "SQLite::Exception"), or "null".
QString exceptionTypeName(std::exception_ptr error);
// The class name of an object's dynamic type without its namespaces ("MikrotikApiClient").
QString shortTypeName(const std::type_info& type);

}  // namespace kiv
