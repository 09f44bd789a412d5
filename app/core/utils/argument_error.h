#pragma once
// A caller passed a value that an operation refuses. Its text names the argument, says why and
// shows the value: "Invalid argument (newAmount): Expense amount must be positive: 0.0".

#include <QString>

#include <stdexcept>

namespace kiv {

class ArgumentError : public std::invalid_argument {
public:
    ArgumentError(double value, QString name, QString message);

    const QString& name() const { return m_name; }
    const QString& message() const { return m_message; }
    double value() const { return m_value; }

private:
    QString m_name;
    QString m_message;
    double m_value;
};

}  // namespace kiv
