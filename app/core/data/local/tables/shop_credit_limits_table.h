#pragma once
// The `shop_credit_limits` table: its description, row type and insert type.

#include "core/data/local/table_type_support.h"

namespace kiv {

struct ShopCreditLimitsTable {
    static const TableInfo& info();
};

struct ShopCreditLimitRecord {
    QString shopId;
    double creditLimit = 0.0;
    double warningThreshold = 0.0;
    bool isEnabled = false;
    QDateTime updatedAt;

    KIV_RECORD_MEMBERS(ShopCreditLimitRecord, ShopCreditLimitsTable)
};

struct ShopCreditLimitsCompanion {
    Value<QString> shopId;
    Value<double> creditLimit;
    Value<double> warningThreshold;
    Value<bool> isEnabled;
    Value<QDateTime> updatedAt;
    Value<std::int64_t> rowid;

    // The insert form: the required columns present, every other field absent until set.
    static ShopCreditLimitsCompanion insert(const QString& shopId);

    KIV_COMPANION_MEMBERS(ShopCreditLimitsCompanion, ShopCreditLimitsTable)
};

}  // namespace kiv
