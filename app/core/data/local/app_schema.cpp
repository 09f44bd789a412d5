/*
 * Lists the tables and indexes of the main schema as static data, which other code turns into SQL
 * or looks up by name. allTables is the base: allSchemaEntities joins it with the declared
 * indexes, and table searches it. The manual indexes form a separate list that allSchemaEntities
 * leaves out, so whoever creates the schema from the entities has to run those statements as well.
 */
#include "app_schema.h"

#include "tables/accounts_receivable_table.h"
#include "tables/audit_logs_table.h"
#include "tables/clients_table.h"
#include "tables/ledger_entries_table.h"
#include "tables/local_router_backups_table.h"
#include "tables/online_package_configs_table.h"
#include "tables/online_vending_sales_table.h"
#include "tables/pending_shop_adjustments_table_table.h"
#include "tables/provisioning_jobs_table.h"
#include "tables/shop_credit_ledger_table.h"
#include "tables/shop_credit_limits_table.h"
#include "tables/shop_transactions_table_table.h"
#include "tables/shops_table.h"
#include "tables/system_settings_table.h"
#include "tables/tenants_table.h"
#include "tables/transactions_table.h"
#include "tables/vouchers_table.h"

namespace kiv {

const std::vector<const TableInfo*>& AppSchema::allTables()
{
    // The vector holds pointers to descriptions owned by the table classes. Its order is the order
    // in which allSchemaEntities hands the tables out, and a table left out here is also unknown
    // to AppDatabase::allTableNames.
    static const std::vector<const TableInfo*> tables = {
        &TenantsTable::info(),
        &ClientsTable::info(),
        &VouchersTable::info(),
        &TransactionsTable::info(),
        &AuditLogsTable::info(),
        &ProvisioningJobsTable::info(),
        &ShopsTable::info(),
        &ShopTransactionsTableTable::info(),
        &LedgerEntriesTable::info(),
        &ShopCreditLedgerTable::info(),
        &ShopCreditLimitsTable::info(),
        &AccountsReceivableTable::info(),
        &PendingShopAdjustmentsTableTable::info(),
        &SystemSettingsTable::info(),
        &OnlinePackageConfigsTable::info(),
        &OnlineVendingSalesTable::info(),
        &LocalRouterBackupsTable::info(),
    };
    return tables;
}

const std::vector<IndexInfo>& AppSchema::declaredIndexes()
{
    // These statements have no IF NOT EXISTS, so SQLite reports an error when one is run on a
    // database that already has the index. The name is given twice, as the entry's name and inside
    // its SQL, and the two must be kept the same.
    static const std::vector<IndexInfo> indexes = {
        {QStringLiteral("idx_voucher_status"), QStringLiteral("CREATE INDEX idx_voucher_status ON vouchers (status)")},
        {QStringLiteral("idx_voucher_batch"), QStringLiteral("CREATE INDEX idx_voucher_batch ON vouchers (batch_id)")},
        {QStringLiteral("idx_voucher_shop"),
         QStringLiteral("CREATE INDEX idx_voucher_shop ON vouchers (assigned_shop_id)")},
        {QStringLiteral("idx_online_sales_ref"),
         QStringLiteral("CREATE INDEX idx_online_sales_ref ON online_vending_sales (wallet_reference)")},
        {QStringLiteral("idx_online_sales_date"),
         QStringLiteral("CREATE INDEX idx_online_sales_date ON online_vending_sales (created_at)")},
        {QStringLiteral("idx_backups_router_ip"),
         QStringLiteral("CREATE INDEX idx_backups_router_ip ON local_router_backups (router_ip)")},
    };
    return indexes;
}

const std::vector<IndexInfo>& AppSchema::manualIndexes()
{
    // IF NOT EXISTS lets these be run repeatedly, but it compares only the name: changing the
    // columns here does not alter an index a file already has. idx_ovs_sms_txn_ref covers only
    // rows with a reference, so any number of sales may have NULL while two with the same
    // reference are refused; creating it fails if such duplicates are already stored.
    static const std::vector<IndexInfo> indexes = {
        {QStringLiteral("idx_online_vault"),
         QStringLiteral("CREATE INDEX IF NOT EXISTS idx_online_vault ON vouchers(profile_name, assigned_shop_id, "
                        "status)")},
        {QStringLiteral("idx_ovs_sms_txn_ref"),
         QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS idx_ovs_sms_txn_ref ON "
                        "online_vending_sales(sms_transaction_ref) WHERE sms_transaction_ref IS NOT NULL")},
        {QStringLiteral("idx_voucher_tenant_status"),
         QStringLiteral("CREATE INDEX IF NOT EXISTS idx_voucher_tenant_status ON vouchers(tenant_id, status)")},
        {QStringLiteral("idx_voucher_batch_seq"),
         QStringLiteral("CREATE INDEX IF NOT EXISTS idx_voucher_batch_seq ON vouchers(batch_id, sequence_number)")},
        {QStringLiteral("idx_shop_txn_shop_date"),
         QStringLiteral("CREATE INDEX IF NOT EXISTS idx_shop_txn_shop_date ON shop_transactions_table(shop_id, date)")},
        {QStringLiteral("idx_ledger_type_date"),
         QStringLiteral("CREATE INDEX IF NOT EXISTS idx_ledger_type_date ON ledger_entries(type, date)")},
        {QStringLiteral("idx_credit_shop_date"),
         QStringLiteral("CREATE INDEX IF NOT EXISTS idx_credit_shop_date ON shop_credit_ledger(shop_id, date)")},
        {QStringLiteral("idx_ar_merchant"),
         QStringLiteral("CREATE INDEX IF NOT EXISTS idx_ar_merchant ON accounts_receivable(merchant_id)")},
    };
    return indexes;
}

// Tables come before indexes because SQLite can create an index only on a table that exists. With
// 17 tables and 6 declared indexes the result has 23 entries.
std::vector<SchemaEntity> AppSchema::allSchemaEntities()
{
    std::vector<SchemaEntity> entities;
    for (const TableInfo* table : allTables())
        entities.emplace_back(table);
    // The loop variable has to stay a reference: its address then points into the static vector
    // and outlives this call, whereas a copy would leave a dangling pointer in the entity.
    for (const IndexInfo& index : declaredIndexes())
        entities.emplace_back(&index);
    return entities;
}

// Compares the names one by one and returns nullptr when none matches, so callers must check the
// result. The comparison is case-sensitive, unlike SQLite's own table names.
const TableInfo* AppSchema::table(const QString& name)
{
    for (const TableInfo* table : allTables())
        if (table->name() == name)
            return table;
    return nullptr;
}

}  // namespace kiv
