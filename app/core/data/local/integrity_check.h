#pragma once
// The check of an insert value before it reaches SQLite: a present NULL in a NOT NULL column,
// a text outside its length bounds and, on an insert, an absent required column each make the
// whole write fail with one invalid-data error that lists every failed column.

#include <QString>

#include <stdexcept>

namespace kiv {

struct CompanionRef;

class InvalidDataError : public std::runtime_error {
public:
    explicit InvalidDataError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

enum class WriteKind { Insert, Update };

// Throws InvalidDataError when the value cannot be written.
void checkIntegrity(const CompanionRef& row, WriteKind kind);

}  // namespace kiv
