/*
 * Gives one stored card two shapes over the same columns: a complete row to read into, and a set
 * of optional fields to write from. Their closing macros tie both to VouchersTable, whose info()
 * describes the columns.
 */
#pragma once
// The `vouchers` table: its description, row type and insert type.

#include "core/data/local/table_type_support.h"

namespace kiv {

struct VouchersTable {
    static const TableInfo& info();
};

struct VoucherRecord {
    std::int64_t id = 0;
    QString tenantId;
    QString batchId;
    QString username;
    QString hashedPin;
    QString profileName;
    double price = 0.0;
    // Holds the number of a VoucherStatusCode; 0 is an available card.
    std::int64_t status = 0;
    std::optional<std::int64_t> sequenceNumber;
    std::optional<QString> assignedShopId;
    bool syncPending = false;
    bool purgedFromRouter = false;
    // Starts empty here; the 'usermanager' default belongs to the column and applies only when an
    // insert leaves it out.
    QString provisioningEngine;
    QDateTime generatedAt;
    std::optional<QDateTime> lastSyncedAt;

    KIV_RECORD_MEMBERS(VoucherRecord, VouchersTable)
};

struct VouchersCompanion {
    Value<std::int64_t> id;
    Value<QString> tenantId;
    Value<QString> batchId;
    Value<QString> username;
    Value<QString> hashedPin;
    Value<QString> profileName;
    Value<double> price;
    Value<std::int64_t> status;
    // Three cases: left alone when absent, NULL after `= std::nullopt`, a number after `= 7`.
    Value<std::optional<std::int64_t>> sequenceNumber;
    Value<std::optional<QString>> assignedShopId;
    Value<bool> syncPending;
    Value<bool> purgedFromRouter;
    Value<QString> provisioningEngine;
    Value<QDateTime> generatedAt;
    Value<std::optional<QDateTime>> lastSyncedAt;

    // The insert form: the required columns present, every other field absent until set.
    static VouchersCompanion insert(const QString& batchId,
                                    const QString& username,
                                    const QString& hashedPin,
                                    const QString& profileName);

    KIV_COMPANION_MEMBERS(VouchersCompanion, VouchersTable)
};

}  // namespace kiv
