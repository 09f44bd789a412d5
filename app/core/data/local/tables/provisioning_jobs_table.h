#pragma once
// The `provisioning_jobs` table: its description, row type and insert type.

#include "core/data/local/table_type_support.h"

namespace kiv {

struct ProvisioningJobsTable {
    static const TableInfo& info();
};

struct ProvisioningJobRecord {
    std::int64_t id = 0;
    QString tenantId;
    QString jobId;
    QString jobType;
    QString payload;
    std::int64_t retryCount = 0;
    std::int64_t status = 0;
    QDateTime createdAt;
    std::optional<QDateTime> lastAttemptAt;
    std::optional<QString> targetRouterId;

    static const TableInfo& table() { return ProvisioningJobsTable::info(); }
    // Reads each column by its SQL name, prefixed by "<alias>." when the query aliases the table.
    static ProvisioningJobRecord fromRow(const SqlRow& row, const QString& alias = {});
    nlohmann::ordered_json toJson() const;
    ColumnMap toColumns() const;
    QString toString() const;
    std::size_t hashCode() const;
    bool operator==(const ProvisioningJobRecord&) const = default;
};

struct ProvisioningJobsCompanion {
    Value<std::int64_t> id;
    Value<QString> tenantId;
    Value<QString> jobId;
    Value<QString> jobType;
    Value<QString> payload;
    Value<std::int64_t> retryCount;
    Value<std::int64_t> status;
    Value<QDateTime> createdAt;
    Value<std::optional<QDateTime>> lastAttemptAt;
    Value<std::optional<QString>> targetRouterId;

    // The insert form: the required columns present, every other field absent until set.
    static ProvisioningJobsCompanion insert(const QString& jobId,
                                            const QString& jobType,
                                            const QString& payload);
    static const TableInfo& table() { return ProvisioningJobsTable::info(); }
    ColumnMap toColumns() const;
    QString toString() const;
    std::size_t hashCode() const;
    bool operator==(const ProvisioningJobsCompanion&) const = default;

    std::uint64_t presentMask() const;
    std::uint64_t nullMask() const;
    void bindPresent(SqlBinder& binder) const;
    SqlValue valueAt(int index) const;
};

}  // namespace kiv
