#pragma once
// An operation this copy of the program does not offer (a preview copy generating cards).

#include <QString>

#include <stdexcept>

namespace kiv {

class UnsupportedError : public std::logic_error {
public:
    explicit UnsupportedError(const QString& message) : std::logic_error(message.toStdString()) {}
};

}  // namespace kiv
