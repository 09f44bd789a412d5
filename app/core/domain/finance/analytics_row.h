#pragma once
// One income or expense event of a year, as the detailed lists show it: shop sales, free cards
// given to shops, manual incomes and expenses in one shape.

#include <QDateTime>
#include <QString>

#include <optional>

namespace kiv {

struct AnalyticsRow {
    QString id;
    QDateTime date;
    QString time;  // "09:05"
    QString type;  // "income" or "expense"
    QString category;  // fixed English text
    QString description;
    std::optional<QString> note;
    double amount = 0.0;
    bool shopLinked = false;

    bool operator==(const AnalyticsRow&) const = default;
};

}  // namespace kiv
