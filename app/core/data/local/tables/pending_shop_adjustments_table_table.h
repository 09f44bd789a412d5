#pragma once
// The `pending_shop_adjustments_table` table: its description, row type and insert type.

#include "core/data/local/table_type_support.h"

namespace kiv {

struct PendingShopAdjustmentsTableTable {
    static const TableInfo& info();
};

struct PendingShopAdjustmentRecord {
    QString id;
    QString shopId;
    QString requestedBy;
    QDateTime timestamp;
    QString changesJson;

    static const TableInfo& table() { return PendingShopAdjustmentsTableTable::info(); }
    // Reads each column by its SQL name, prefixed by "<alias>." when the query aliases the table.
    static PendingShopAdjustmentRecord fromRow(const SqlRow& row, const QString& alias = {});
    nlohmann::ordered_json toJson() const;
    ColumnMap toColumns() const;
    QString toString() const;
    std::size_t hashCode() const;
    bool operator==(const PendingShopAdjustmentRecord&) const = default;
};

struct PendingShopAdjustmentsTableCompanion {
    Value<QString> id;
    Value<QString> shopId;
    Value<QString> requestedBy;
    Value<QDateTime> timestamp;
    Value<QString> changesJson;
    Value<std::int64_t> rowid;

    // The insert form: the required columns present, every other field absent until set.
    static PendingShopAdjustmentsTableCompanion insert(const QString& id,
                                                       const QString& shopId,
                                                       const QString& requestedBy,
                                                       const QDateTime& timestamp,
                                                       const QString& changesJson);
    static const TableInfo& table() { return PendingShopAdjustmentsTableTable::info(); }
    ColumnMap toColumns() const;
    QString toString() const;
    std::size_t hashCode() const;
    bool operator==(const PendingShopAdjustmentsTableCompanion&) const = default;

    std::uint64_t presentMask() const;
    std::uint64_t nullMask() const;
    void bindPresent(SqlBinder& binder) const;
    SqlValue valueAt(int index) const;
};

}  // namespace kiv
