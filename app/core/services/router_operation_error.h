#pragma once
// A router operation of the session that did not complete (a batch that stopped, a purge or a
// kick the router refused), in words for the operator.

#include <QString>

#include <stdexcept>

namespace kiv {

class RouterOperationError : public std::runtime_error {
public:
    explicit RouterOperationError(const QString& text) : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString& text() const { return m_text; }

private:
    QString m_text;
};

}  // namespace kiv
