/*
 * Describes tenants and maps them to a record for complete rows and a companion for writes.
 * insert() takes only the identifier and name; status and creation time come from column defaults,
 * and the contact and branding columns may stay null.
 */
#include "tenants_table.h"

#include "core/data/local/record_codec.h"

namespace kiv {

const TableInfo& TenantsTable::info()
{
    // The inner single quotes make 'active' a SQL string literal; without them it would read as an
    // identifier. id is text with no default, so the caller chooses it.
    static const TableInfo table(QStringLiteral("tenants"),
                                 {
                                     textColumn("id", "id"),
                                     textColumn("name", "name"),
                                     textColumn("contact_email", "contactEmail").isNullable(),
                                     textColumn("status", "status").withDefault(QStringLiteral("'active'")),
                                     dateTimeColumn("created_at", "createdAt").defaultsToNow(),
                                     textColumn("custom_logo", "customLogo").isNullable(),
                                     textColumn("primary_color", "primaryColor").isNullable()
                                 },
                                 {QStringLiteral("id")});
    return table;
}

// status is a plain string rather than an enumeration, so this mapping does not limit it to
// particular values.
KIV_DEFINE_RECORD(TenantRecord,
                  &TenantRecord::id,
                  &TenantRecord::name,
                  &TenantRecord::contactEmail,
                  &TenantRecord::status,
                  &TenantRecord::createdAt,
                  &TenantRecord::customLogo,
                  &TenantRecord::primaryColor)

KIV_DEFINE_COMPANION(TenantsCompanion,
                     &TenantsCompanion::id,
                     &TenantsCompanion::name,
                     &TenantsCompanion::contactEmail,
                     &TenantsCompanion::status,
                     &TenantsCompanion::createdAt,
                     &TenantsCompanion::customLogo,
                     &TenantsCompanion::primaryColor,
                     &TenantsCompanion::rowid)

TenantsCompanion TenantsCompanion::insert(const QString& id,
                                          const QString& name)
{
    // A caller that wants another initial status sets it on the returned row; otherwise the row
    // starts as active.
    TenantsCompanion row;
    row.id = id;
    row.name = name;
    return row;
}

}  // namespace kiv
