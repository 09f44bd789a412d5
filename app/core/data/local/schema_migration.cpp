#include "schema_migration.h"

#include "app_schema.h"
#include "db_session.h"
#include "table_info.h"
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

#include "core/observability/debug_log.h"
#include "core/utils/state_error.h"

#include <exception>

namespace kiv {

namespace {

bool hasColumn(DbSession& s, const QString& table, const QString& column)
{
    return !s.selectValue(QStringLiteral("SELECT 1 FROM pragma_table_info(?) WHERE name = ?"), {table, column})
                .isNull();
}

bool hasObject(DbSession& s, const QString& type, const QString& name)
{
    return !s.selectValue(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = ? AND name = ?"), {type, name})
                .isNull();
}

// SQLite has no IF NOT EXISTS for ADD COLUMN, and repeating one is an error, hence the lookup
// first. The statement is not parsed: `table` and `column` must name exactly what it adds, or the
// check guards the wrong column.
void addColumn(DbSession& s, const QString& table, const QString& column, const QString& statement)
{
    if (!hasColumn(s, table, column))
        s.customStatement(statement);
}

// The add-column form written from the column's current definition.
void addMappedColumn(DbSession& s, const TableInfo& table, const QString& column)
{
    addColumn(s, table.name(), column, table.addColumnStatement(column));
}

void createTable(DbSession& s, const TableInfo& table)
{
    s.customStatement(table.createStatement());
}

void upgradeStep(DbSession& s, int step)
{
    switch (step) {
    case 2:
        addMappedColumn(s, VouchersTable::info(), QStringLiteral("sync_pending"));
        break;
    case 3:
        addMappedColumn(s, ClientsTable::info(), QStringLiteral("opening_balance"));
        break;
    case 4:
        // SQLite accepts a NOT NULL column on an existing table only with a non-null default; rows
        // already present then read as 0.
        addColumn(s, QStringLiteral("vouchers"), QStringLiteral("purged_from_router"),
                  QStringLiteral("ALTER TABLE vouchers ADD COLUMN purged_from_router INTEGER NOT NULL DEFAULT 0"));
        break;
    case 5:
        addColumn(s, QStringLiteral("vouchers"), QStringLiteral("sequence_number"),
                  QStringLiteral("ALTER TABLE vouchers ADD COLUMN sequence_number INTEGER"));
        addColumn(s, QStringLiteral("vouchers"), QStringLiteral("assigned_shop_id"),
                  QStringLiteral("ALTER TABLE vouchers ADD COLUMN assigned_shop_id TEXT"));
        // Must follow the addition of assigned_shop_id, the column it indexes.
        s.customStatement(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_voucher_shop ON vouchers(assigned_shop_id)"));
        break;
    case 6:
        createTable(s, TenantsTable::info());
        for (const TableInfo* table : {&ClientsTable::info(), &VouchersTable::info(), &TransactionsTable::info(),
                                       &AuditLogsTable::info(), &ProvisioningJobsTable::info()})
            addMappedColumn(s, *table, QStringLiteral("tenant_id"));
        break;
    case 7:
        createTable(s, ShopsTable::info());
        createTable(s, ShopTransactionsTableTable::info());
        createTable(s, LedgerEntriesTable::info());
        break;
    // Runs for a file at version 7 or below; one already at 8 skips it, since 8 < 8 is false in
    // upgrade(). Vouchers written from version 8 on therefore survive later upgrades.
    case 8:
        // Files older than version 8 keep none of their cards.
        s.customStatement(QStringLiteral("DELETE FROM vouchers"));
        break;
    case 9:
        // Vouchers stored before this step read as 'usermanager' through the default, with no
        // separate UPDATE.
        addColumn(s, QStringLiteral("vouchers"), QStringLiteral("provisioning_engine"),
                  QStringLiteral("ALTER TABLE vouchers ADD COLUMN provisioning_engine TEXT NOT NULL DEFAULT "
                                 "'usermanager'"));
        break;
    case 10:
        addColumn(s, QStringLiteral("shops"), QStringLiteral("is_archived"),
                  QStringLiteral("ALTER TABLE shops ADD COLUMN is_archived INTEGER NOT NULL DEFAULT 0"));
        break;
    case 11:
        createTable(s, ShopCreditLedgerTable::info());
        createTable(s, ShopCreditLimitsTable::info());
        // Gives each existing shop a disabled limit row: limit 0.0, warning at 0.80, is_enabled 0.
        // OR IGNORE leaves a row that is already there untouched, so repeating the step does not
        // overwrite limits set since.
        s.customStatement(QStringLiteral(
            "INSERT OR IGNORE INTO shop_credit_limits (shop_id, credit_limit, warning_threshold, is_enabled, "
            "updated_at) SELECT id, 0.0, 0.80, 0, strftime('%s','now') FROM shops"));
        break;
    case 12:
        createTable(s, AccountsReceivableTable::info());
        addColumn(s, QStringLiteral("ledger_entries"), QStringLiteral("operator_hash"),
                  QStringLiteral("ALTER TABLE ledger_entries ADD COLUMN operator_hash TEXT NOT NULL DEFAULT ''"));
        break;
    case 13:
        addColumn(s, QStringLiteral("provisioning_jobs"), QStringLiteral("target_router_id"),
                  QStringLiteral("ALTER TABLE provisioning_jobs ADD COLUMN target_router_id TEXT"));
        break;
    case 14:
        createTable(s, PendingShopAdjustmentsTableTable::info());
        break;
    case 15:
        createTable(s, SystemSettingsTable::info());
        break;
    case 16:
        createTable(s, OnlinePackageConfigsTable::info());
        createTable(s, OnlineVendingSalesTable::info());
        // Indexes assigned_shop_id, which step 5 added, so this step cannot move ahead of that
        // one.
        s.customStatement(QStringLiteral(
            "CREATE INDEX IF NOT EXISTS idx_online_vault ON vouchers(profile_name, assigned_shop_id, status)"));
        break;
    case 17:
        createTable(s, LocalRouterBackupsTable::info());
        s.customStatement(
            QStringLiteral("CREATE INDEX IF NOT EXISTS idx_backups_router_ip ON local_router_backups(router_ip)"));
        break;
    case 18:
        // A failure of this one statement does not end the upgrade, unless it ended the whole
        // upgrade transaction (an interruption, an I/O error): then the steps before it are gone
        // and the upgrade must fail rather than stamp the file as current.
        try {
            // The inner transaction confines a failed ALTER to this statement, so the steps
            // already done stay pending in the outer one. A failure is expected when step 17 has
            // just created the table with cloud_file_id in its definition.
            s.transaction([](DbSession& inner) {
                inner.customStatement(QStringLiteral("ALTER TABLE local_router_backups ADD COLUMN cloud_file_id TEXT"));
            });
        } catch (...) {
            if (s.transactionAborted())
                throw;
            debugPrint(QStringLiteral("[Migration v18] cloud_file_id already present, skipping: ") +
                       exceptionText(std::current_exception()));
        }
        break;
    case 19:
        addColumn(s, QStringLiteral("online_vending_sales"), QStringLiteral("sms_transaction_ref"),
                  QStringLiteral("ALTER TABLE online_vending_sales ADD COLUMN sms_transaction_ref TEXT"));
        // The WHERE clause keeps rows without a reference out of the index, while a repeated
        // non-null reference is refused. If existing rows already repeat one, creating the index
        // fails and the whole upgrade rolls back.
        s.customStatement(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS idx_ovs_sms_txn_ref ON "
                                         "online_vending_sales(sms_transaction_ref) WHERE sms_transaction_ref IS "
                                         "NOT NULL"));
        break;
    case 20:
        SchemaMigration::createManualIndexes(s);
        break;
    default:
        break;
    }
}

}  // namespace

// SQLite reports 0 for a file whose version was never set, which migrate() takes to mean "new
// file".
int SchemaMigration::storedVersion(DbSession& session)
{
    return int(session.selectValue(QStringLiteral("PRAGMA user_version;")).toInt());
}

void SchemaMigration::migrate(DbSession& session)
{
    // Checked first without a transaction, so that opening an up-to-date file does not take the
    // write lock.
    if (storedVersion(session) != AppSchema::version) {
        session.transaction([](DbSession& s) {
            // Read again under the write lock: another process may have upgraded meanwhile.
            const int from = storedVersion(s);
            if (from == AppSchema::version)
                return;
            if (from == 0)
                create(s);
            else
                upgrade(s, from);
            s.customStatement(QStringLiteral("PRAGMA user_version = %1;").arg(AppSchema::version));
        });
    }
    // Runs on every opening, including when nothing was migrated, because SQLite keeps this
    // setting per connection and not in the file.
    session.customStatement(QStringLiteral("PRAGMA foreign_keys = ON;"));
}

void SchemaMigration::create(DbSession& session)
{
    // Entities are created in list order, so a table must be listed before the indexes on it.
    for (const SchemaEntity& entity : AppSchema::allSchemaEntities()) {
        if (const auto* table = std::get_if<const TableInfo*>(&entity)) {
            createTable(session, **table);
        } else {
            // A creation that an older build left unfinished may already hold the index.
            const IndexInfo& index = *std::get<const IndexInfo*>(entity);
            if (!hasObject(session, QStringLiteral("index"), index.name))
                session.customStatement(index.statement);
        }
    }
    createManualIndexes(session);
}

// Opens no transaction and does not write the version; migrate() does both around it. From version
// 17, for example, steps 2 to 17 are passed over and 18 onwards run in order. A version without a
// case in upgradeStep() changes nothing.
void SchemaMigration::upgrade(DbSession& session, int from)
{
    for (int step = 2; step <= AppSchema::version; ++step)
        if (from < step)
            upgradeStep(session, step);
}

// Shared by new files and by step 20, so both end with the same indexes. Unlike create(), it does
// not look for an existing index first.
void SchemaMigration::createManualIndexes(DbSession& session)
{
    for (const IndexInfo& index : AppSchema::manualIndexes())
        session.customStatement(index.statement);
}

}  // namespace kiv
