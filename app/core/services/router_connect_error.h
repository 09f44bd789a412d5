#pragma once
// Why a router connect failed, in words for the operator. A time-out of the REST connect is
// its own kind, so that callers can tell it apart.

#include <QString>

#include <stdexcept>

namespace kiv {

class RouterConnectError : public std::runtime_error {
public:
    explicit RouterConnectError(const QString& text) : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString& text() const { return m_text; }

private:
    QString m_text;
};

class RouterConnectTimeout : public RouterConnectError {
public:
    using RouterConnectError::RouterConnectError;
};

}  // namespace kiv
