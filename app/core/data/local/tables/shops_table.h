#pragma once
// The `shops` table: its description, row type and insert type.

#include "core/data/local/table_type_support.h"

namespace kiv {

struct ShopsTable {
    static const TableInfo& info();
};

struct ShopRecord {
    QString id;
    QString name;
    std::optional<QString> address;
    QString location;
    std::optional<QString> ownerName;
    std::optional<QString> ownerPhone;
    std::optional<QDateTime> lastTransactionDate;
    double openingBalance = 0.0;
    bool isArchived = false;

    KIV_RECORD_MEMBERS(ShopRecord, ShopsTable)
};

struct ShopsCompanion {
    Value<QString> id;
    Value<QString> name;
    Value<std::optional<QString>> address;
    Value<QString> location;
    Value<std::optional<QString>> ownerName;
    Value<std::optional<QString>> ownerPhone;
    Value<std::optional<QDateTime>> lastTransactionDate;
    Value<double> openingBalance;
    Value<bool> isArchived;
    Value<std::int64_t> rowid;

    // The insert form: the required columns present, every other field absent until set.
    static ShopsCompanion insert(const QString& id,
                                 const QString& name);

    KIV_COMPANION_MEMBERS(ShopsCompanion, ShopsTable)
};

}  // namespace kiv
