/*
 * Defines the `clients` table and binds its columns to the fields of ClientRecord and
 * ClientsCompanion. A client is created from a username and a profile, with the key, creation time
 * and opening balance filled in by the table, and is read back as a full record.
 */
#include "clients_table.h"

#include "core/data/local/record_codec.h"

namespace kiv {

const TableInfo& ClientsTable::info()
{
    // `username` is unique as well as limited to 1 to 100 characters, so an empty name and one of
    // 101 characters both fall outside the declared range. `mikrotik_id` and `mac_address` may be
    // NULL, which lets a client be stored before either is known.
    static const TableInfo table(QStringLiteral("clients"),
                                 {
                                     autoIncrementKey("id", "id"),
                                     tenantColumn(),
                                     textColumn("mikrotik_id", "mikrotikId").isNullable(),
                                     textColumn("username", "username").isUnique().withLength(1, 100),
                                     textColumn("mac_address", "macAddress").isNullable(),
                                     textColumn("assigned_profile", "assignedProfile"),
                                     dateTimeColumn("created_at", "createdAt").defaultsToNow(),
                                     dateTimeColumn("last_synced_at", "lastSyncedAt").isNullable(),
                                     realColumn("opening_balance", "openingBalance").withDefault(QStringLiteral("0.0"))
                                 });
    return table;
}

KIV_DEFINE_RECORD(ClientRecord,
                  &ClientRecord::id,
                  &ClientRecord::tenantId,
                  &ClientRecord::mikrotikId,
                  &ClientRecord::username,
                  &ClientRecord::macAddress,
                  &ClientRecord::assignedProfile,
                  &ClientRecord::createdAt,
                  &ClientRecord::lastSyncedAt,
                  &ClientRecord::openingBalance)

KIV_DEFINE_COMPANION(ClientsCompanion,
                     &ClientsCompanion::id,
                     &ClientsCompanion::tenantId,
                     &ClientsCompanion::mikrotikId,
                     &ClientsCompanion::username,
                     &ClientsCompanion::macAddress,
                     &ClientsCompanion::assignedProfile,
                     &ClientsCompanion::createdAt,
                     &ClientsCompanion::lastSyncedAt,
                     &ClientsCompanion::openingBalance)

ClientsCompanion ClientsCompanion::insert(const QString& username,
                                          const QString& assignedProfile)
{
    // The strings are taken as given, without a length or uniqueness check at this point.
    // openingBalance stays absent and becomes 0.0 in the table; a client who starts with a balance
    // needs it set on the returned companion before the write.
    ClientsCompanion row;
    row.username = username;
    row.assignedProfile = assignedProfile;
    return row;
}

}  // namespace kiv
