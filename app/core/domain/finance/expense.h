#pragma once
// An expense of the operator, immutable. Stored as a `ledger_entries` row of type "expense".

#include "expense_type.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace kiv {

struct Expense {
    QString id;
    QDateTime date;
    ExpenseType type = ExpenseType::other;
    double amount = 0.0;
    std::optional<QString> description;

    bool operator==(const Expense&) const = default;
};

}  // namespace kiv
