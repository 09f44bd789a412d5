/*
 * Fills the database with a small fixed set of rows and counts what each table holds, so a test
 * can seed, run a deletion and compare the counts before and after. seedEverything does the
 * writing and tableCounts the reading, and the table list ties them together: a table missing from
 * the list is never counted, and one that is listed but not seeded cannot show that its rows were
 * removed.
 */
#pragma once
// A row in every table of the database, for the tests of the purge of business records and of
// the owner's clean slate.

#include "shop_store_helpers.h"

#include "core/data/local/analytics_database.h"

namespace kiv::test {

// Only tableCounts reads this list; seedEverything spells out its own inserts. A new table
// therefore needs both an entry here and a row there.
inline const QStringList kAllTables{
    QStringLiteral("tenants"), QStringLiteral("clients"), QStringLiteral("vouchers"), QStringLiteral("transactions"),
    QStringLiteral("audit_logs"), QStringLiteral("provisioning_jobs"), QStringLiteral("shops"),
    QStringLiteral("shop_transactions_table"), QStringLiteral("ledger_entries"), QStringLiteral("shop_credit_ledger"),
    QStringLiteral("shop_credit_limits"), QStringLiteral("accounts_receivable"),
    QStringLiteral("pending_shop_adjustments_table"), QStringLiteral("system_settings"),
    QStringLiteral("online_package_configs"), QStringLiteral("online_vending_sales"),
    QStringLiteral("local_router_backups"), QStringLiteral("modem_snapshots")};

// A row in every table; the six tables kept per tenant also hold a row of tenant "OTHER".
inline void seedEverything(AppDatabase& db)
{
    // The snapshot goes in through the typed method, as a separate step that is waited for before
    // the job with the raw inserts starts.
    sync(AnalyticsDatabase(db).insertModemSnapshot(QStringLiteral("wlan1"), QStringLiteral("Lobby"), QStringLiteral("Z"),
                                                   3, 0.5, 0.25, fromEpochSeconds(1'700'000'000)));
    // Raw statements announce no table updates, so a watched query does not read again because of
    // this seeding.
    runJob(db, [](DbSession& s) {
        // One statement per text, since customStatement refuses a text holding two. Shop S1 is
        // inserted before the rows that name it, and the clients before transaction TX1, which
        // carries client_id 1. Clients, transactions, vouchers, audit_logs and provisioning_jobs
        // each get one row without a tenant_id, which takes the column default, and one for OTHER.
        // Together with shops, which gets S1 and S2, these tables gain two rows; the others gain
        // one.
        for (const char* sql : {
                 "INSERT INTO tenants (id, name) VALUES ('PWHOPE_482', 'Main')",
                 "INSERT INTO system_settings (key, value) VALUES ('ap_aliases_json', '{}')",
                 "INSERT INTO online_package_configs (template_id, profile_name) VALUES ('tpl', 'Day')",
                 "INSERT INTO local_router_backups (router_ip, filename, local_file_path, file_type, captured_at, "
                 "router_os_version) VALUES ('10.0.0.1', 'a.backup', '/b/a.backup', 'backup', 1, 7)",
                 "INSERT INTO shops (id, name) VALUES ('S1', 'One'), ('S2', 'Two')",
                 "INSERT INTO shop_credit_limits (shop_id) VALUES ('S1')",
                 "INSERT INTO shop_credit_ledger (id, shop_id, type, amount, balance_after, performed_by, date) "
                 "VALUES ('CL1', 'S1', 'charge', 1, 1, 'op', 1)",
                 "INSERT INTO shop_transactions_table (id, shop_id, type, total_amount, amount_received, date, "
                 "metadata) VALUES ('T1', 'S1', 'sale', 1, 1, 1, '{}')",
                 "INSERT INTO ledger_entries (id, type, category, amount, date) VALUES ('L1', 'income', 'x', 1, 1)",
                 "INSERT INTO pending_shop_adjustments_table (id, shop_id, requested_by, timestamp, changes_json) "
                 "VALUES ('A1', 'S1', 'op', 1, '{}')",
                 "INSERT INTO online_vending_sales (id, wallet_name, wallet_reference, amount_paid) VALUES ('O1', "
                 "'W', 'R1', 1)",
                 "INSERT INTO accounts_receivable (id, merchant_id, reference_id, voucher_count, total_retail_value, "
                 "wholesale_cost, amount_due, operator_hash) VALUES ('AR1', 'S1', 'REF1', 1, 1, 1, 1, 'op')",
                 "INSERT INTO clients (username, assigned_profile) VALUES ('u1', 'Day')",
                 "INSERT INTO clients (tenant_id, username, assigned_profile) VALUES ('OTHER', 'u2', 'Day')",
                 "INSERT INTO transactions (reference_id, amount, transaction_type, client_id) VALUES ('TX1', 1, 't', 1)",
                 "INSERT INTO transactions (tenant_id, reference_id, amount, transaction_type) VALUES ('OTHER', "
                 "'TX2', 1, 't')",
                 "INSERT INTO vouchers (batch_id, username, hashed_pin, profile_name) VALUES ('B', 'v1', 'h', 'Day')",
                 "INSERT INTO vouchers (tenant_id, batch_id, username, hashed_pin, profile_name) VALUES ('OTHER', "
                 "'B', 'v2', 'h', 'Day')",
                 "INSERT INTO audit_logs (action, performed_by) VALUES ('A', 'x')",
                 "INSERT INTO audit_logs (tenant_id, action, performed_by) VALUES ('OTHER', 'A', 'x')",
                 "INSERT INTO provisioning_jobs (job_id, job_type, payload) VALUES ('J1', 't', '{}')",
                 "INSERT INTO provisioning_jobs (tenant_id, job_id, job_type, payload) VALUES ('OTHER', 'J2', 't', "
                 "'{}')",
             })
            s.customStatement(QString::fromLatin1(sql));
    });
}

// Table name → number of rows, over kAllTables.
inline QMap<QString, std::int64_t> tableCounts(AppDatabase& db)
{
    // An empty table still gets an entry, with the value 0, so maps taken before and after a purge
    // have the same keys and can be compared directly. The counts span all tenants, because no
    // condition is passed to countRows. Each count is a job of its own, so a write running in
    // between could show in some counts and not in others.
    QMap<QString, std::int64_t> result;
    for (const QString& table : kAllTables)
        result[table] = countRows(db, table);
    return result;
}

}  // namespace kiv::test
