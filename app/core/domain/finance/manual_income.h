#pragma once
// An income recorded by hand, immutable. Stored as a `ledger_entries` row of type "income"
// whose category is the description.

#include <QDateTime>
#include <QString>

#include <optional>

namespace kiv {

struct ManualIncome {
    QString id;
    QDateTime date;
    double amount = 0.0;
    QString description;
    std::optional<QString> note;

    bool operator==(const ManualIncome&) const = default;
};

}  // namespace kiv
