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

    KIV_RECORD_MEMBERS(ProvisioningJobRecord, ProvisioningJobsTable)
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

    KIV_COMPANION_MEMBERS(ProvisioningJobsCompanion, ProvisioningJobsTable)
};

}  // namespace kiv
