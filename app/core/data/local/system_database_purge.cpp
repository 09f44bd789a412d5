// The purge of every business record, for the owner's full wipe.

#include "system_database.h"

#include "core/data/local/app_database.h"

namespace kiv {

namespace {

struct PurgeStatement {
    const char* table;
    const char* sql;
    bool byTenant;
};

// In an order that the foreign keys allow: the rows that reference shops before shops,
// transactions before clients. The blanks are part of the statements' texts.
constexpr PurgeStatement kPurge[] = {
    {"shop_credit_limits", "DELETE FROM shop_credit_limits", false},
    {"shop_credit_ledger", "DELETE FROM shop_credit_ledger", false},
    {"shop_transactions_table", "DELETE FROM shop_transactions_table", false},
    {"ledger_entries", "DELETE FROM ledger_entries", false},
    {"pending_shop_adjustments_table", "DELETE FROM pending_shop_adjustments_table", false},
    {"online_vending_sales", "DELETE FROM online_vending_sales", false},
    {"accounts_receivable", "DELETE FROM accounts_receivable WHERE tenant_id = ?", true},
    {"transactions", "DELETE FROM transactions        WHERE tenant_id = ?", true},
    {"shops", "DELETE FROM shops", false},
    {"clients", "DELETE FROM clients             WHERE tenant_id = ?", true},
    {"vouchers", "DELETE FROM vouchers            WHERE tenant_id = ?", true},
    {"audit_logs", "DELETE FROM audit_logs          WHERE tenant_id = ?", true},
    {"provisioning_jobs", "DELETE FROM provisioning_jobs   WHERE tenant_id = ?", true},
};

}  // namespace

const QStringList& SystemDatabase::purgedTables()
{
    static const QStringList tables = [] {
        QStringList names;
        for (const PurgeStatement& p : kPurge)
            names << QString::fromLatin1(p.table);
        return names;
    }();
    return tables;
}

void SystemDatabase::purgeAllTransactionalData(DbSession& s)
{
    s.transaction([](DbSession& t) {
        for (const PurgeStatement& p : kPurge) {
            // Named, so that every open list over the table reads again after the commit.
            t.customUpdate(QString::fromLatin1(p.sql), p.byTenant ? SqlArgs{defaultTenantId()} : SqlArgs{},
                           {QString::fromLatin1(p.table)});
        }
    });
}

QCoro::Task<void> SystemDatabase::purgeAllTransactionalData()
{
    return m_db.run([](DbSession& s) { SystemDatabase::purgeAllTransactionalData(s); });
}

}  // namespace kiv
