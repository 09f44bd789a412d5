/*
 * Describes stored jobs with their retry count and status, and maps them to a record and a
 * companion. A new job enters through insert() with an identifier, a type and a payload; retry
 * count, status and creation time then come from column defaults, while last attempt and target
 * router start as null. The key is a generated integer declared on its own column, so info()
 * passes no separate key list and the companion has no rowid member.
 */
#include "provisioning_jobs_table.h"

#include "core/data/local/record_codec.h"

namespace kiv {

const TableInfo& ProvisioningJobsTable::info()
{
    // Two identifiers coexist: id is the integer key the table assigns, while job_id comes from
    // the caller and is unique, so a second row with the same job_id breaks the constraint.
    // Defaults are passed as text, which is why zero is written as a string.
    static const TableInfo table(QStringLiteral("provisioning_jobs"),
                                 {
                                     autoIncrementKey("id", "id"),
                                     tenantColumn(),
                                     textColumn("job_id", "jobId").isUnique(),
                                     textColumn("job_type", "jobType"),
                                     textColumn("payload", "payload"),
                                     integerColumn("retry_count", "retryCount").withDefault(QStringLiteral("0")),
                                     integerColumn("status", "status").withDefault(QStringLiteral("0")),
                                     dateTimeColumn("created_at", "createdAt").defaultsToNow(),
                                     dateTimeColumn("last_attempt_at", "lastAttemptAt").isNullable(),
                                     textColumn("target_router_id", "targetRouterId").isNullable()
                                 });
    return table;
}

// lastAttemptAt and targetRouterId are std::optional to match their nullable columns; making
// another column nullable means changing its member type in the record and the companion too.
KIV_DEFINE_RECORD(ProvisioningJobRecord,
                  &ProvisioningJobRecord::id,
                  &ProvisioningJobRecord::tenantId,
                  &ProvisioningJobRecord::jobId,
                  &ProvisioningJobRecord::jobType,
                  &ProvisioningJobRecord::payload,
                  &ProvisioningJobRecord::retryCount,
                  &ProvisioningJobRecord::status,
                  &ProvisioningJobRecord::createdAt,
                  &ProvisioningJobRecord::lastAttemptAt,
                  &ProvisioningJobRecord::targetRouterId)

KIV_DEFINE_COMPANION(ProvisioningJobsCompanion,
                     &ProvisioningJobsCompanion::id,
                     &ProvisioningJobsCompanion::tenantId,
                     &ProvisioningJobsCompanion::jobId,
                     &ProvisioningJobsCompanion::jobType,
                     &ProvisioningJobsCompanion::payload,
                     &ProvisioningJobsCompanion::retryCount,
                     &ProvisioningJobsCompanion::status,
                     &ProvisioningJobsCompanion::createdAt,
                     &ProvisioningJobsCompanion::lastAttemptAt,
                     &ProvisioningJobsCompanion::targetRouterId)

ProvisioningJobsCompanion ProvisioningJobsCompanion::insert(const QString& jobId,
                                                            const QString& jobType,
                                                            const QString& payload)
{
    // tenantId stays absent as well, so a caller that has to choose the tenant sets it on the
    // returned row before writing.
    ProvisioningJobsCompanion row;
    row.jobId = jobId;
    row.jobType = jobType;
    row.payload = payload;
    return row;
}

}  // namespace kiv
