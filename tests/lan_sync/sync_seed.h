/*
 * Fills one test device with fixed rows, preferences and vault entries, so that the sync tests
 * start from known data. The entry point is the function that takes a Device: it makes the
 * analytics tables, runs the insert statements, writes the preferences and last puts in the router
 * entries. The tables have to come first, because a plain INSERT does not create the analytics
 * table it writes to. The values are constants, with no clock or random source behind them, so two
 * seeded devices start with the same content.
 */
#pragma once
// A PC with a row in every synced table, preferences of every kind and router entries in its
// vault, for the sync tests.

#include "lan_sync_devices.h"

#include "core/data/local/analytics_database.h"

namespace kiv::test {

// Rows that others refer to come first: shop S1 before its credit limit and ledger rows, client 1
// before transaction 1, voucher 2 before the online sale that names it as the text '2'. Keep that
// order when adding a table.
inline QStringList seedStatements()
{
    // Several values show up a copy that changes types on the way. 9007199254740993 has no exact
    // double and would come back as 9007199254740992; '007' is text that would become 7 as a
    // number; S2 has NULL in four columns. bob goes in before amy, so insertion order differs from
    // name order. The recursive query makes 310 snapshots, at 1700000001 to 1700000310, with 0.5
    // to 155.0 GB.
    return {
        QStringLiteral("INSERT INTO tenants (id, name, created_at, primary_color) VALUES ('PWHOPE_482', 'Hope', "
                       "1700000000, '#ff0000')"),
        QStringLiteral("INSERT INTO shops (id, name, address, location, owner_name, owner_phone, last_transaction_date, "
                       "opening_balance, is_archived) VALUES ('S1', 'Alpha', 'Main St', 'Zone A', 'Ali', '777', "
                       "1700000100, 5.0, 0), ('S2', 'Beta', NULL, 'Zone B', NULL, NULL, NULL, 0.0, 1)"),
        QStringLiteral("INSERT INTO shop_credit_limits (shop_id, credit_limit, warning_threshold, is_enabled, "
                       "updated_at) VALUES ('S1', 100.0, 0.8, 1, 1700000000)"),
        QStringLiteral("INSERT INTO clients (id, username, assigned_profile, created_at, opening_balance) VALUES "
                       "(1, 'c1', 'Gold', 1700000000, 2.5)"),
        // REAL 5.0, INTEGER 2^53 + 1, NULL.
        QStringLiteral("INSERT INTO vouchers (id, batch_id, username, hashed_pin, profile_name, price, status, "
                       "sequence_number, assigned_shop_id, sync_pending, purged_from_router, generated_at) VALUES "
                       "(1, 'B1', 'U1', 'h1', 'Gold', 5.0, 0, 9007199254740993, NULL, 0, 0, 1700000000), "
                       "(2, 'B1', 'U2', 'h2', 'Gold', 5.0, 1, 2, 'S1', 0, 0, 1700000000), "
                       "(3, 'B1', 'U3', 'h3', 'Gold', 5.0, 0, 3, NULL, 1, 0, 1700000000)"),
        QStringLiteral("INSERT INTO transactions (id, reference_id, amount, transaction_type, client_id, timestamp) "
                       "VALUES (1, 'R1', 10.0, 'sale', 1, 1700000000)"),
        QStringLiteral("INSERT INTO shop_transactions_table (id, shop_id, type, total_amount, amount_received, "
                       "cost_of_goods_sold, date, metadata) VALUES ('T1', 'S1', 'sale', 50.0, 20.0, 30.0, 1700000100, "
                       "'{\"cardCount\":2}')"),
        QStringLiteral("INSERT INTO ledger_entries (id, type, category, amount, date, note) VALUES ('L1', 'income', "
                       "'sales', 50.0, 1700000100, NULL)"),
        QStringLiteral("INSERT INTO shop_credit_ledger (id, shop_id, type, amount, balance_after, performed_by, date) "
                       "VALUES ('C1', 'S1', 'debit', 30.0, 30.0, 'owner', 1700000100)"),
        QStringLiteral("INSERT INTO accounts_receivable (id, merchant_id, reference_id, voucher_count, "
                       "total_retail_value, wholesale_cost, amount_due, created_at, operator_hash) VALUES ('A1', "
                       "'S1', 'R1', 2, 10.0, 8.0, 8.0, 1700000000, 'op')"),
        QStringLiteral("INSERT INTO pending_shop_adjustments_table (id, shop_id, requested_by, timestamp, "
                       "changes_json) VALUES ('P1', 'S1', 'owner', 1700000100, '{\"name\":\"Alpha2\"}')"),
        QStringLiteral("INSERT INTO system_settings (key, value) VALUES ('ap_aliases_json', '007')"),
        QStringLiteral("INSERT INTO online_package_configs (template_id, profile_name, pos_price, online_price, "
                       "low_stock_threshold, is_online_enabled, updated_at) VALUES ('tpl1', 'Gold', 5.0, 6.0, 10, 1, "
                       "1700000000)"),
        QStringLiteral("INSERT INTO online_vending_sales (id, voucher_id, voucher_username, profile_name, wallet_name, "
                       "wallet_reference, amount_paid, profit, created_at) VALUES ('O1', '2', 'U2', 'Gold', "
                       "'Wallet', 'W1', 6.0, 1.0, 1700000200)"),
        QStringLiteral("INSERT INTO audit_logs (id, action, performed_by, details, timestamp) VALUES (1, "
                       "'BATCH_GENERATE', 'owner', '{\"n\":3}', 1700000000)"),
        QStringLiteral("INSERT INTO ap_mac_registry (interface_name, mac_address, updated_at) VALUES ('wlan1', "
                       "'AA:BB:CC:DD:EE:FF', 1700000000)"),
        QStringLiteral("INSERT INTO session_completions (id, server, friendly_name, hour_epoch, session_gb) VALUES "
                       "(1, 'hs-cafe', 'Cafe', 1699999200, 1.5)"),
        QStringLiteral("INSERT INTO daily_unique_users (date, username) VALUES ('2024-01-01', 'bob'), "
                       "('2024-01-01', 'amy')"),
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 310) "
                       "INSERT INTO modem_snapshots (id, interface_name, friendly_name, zone, snapshot_at, live_users, "
                       "total_gb) SELECT i, 'wlan1', 'Cafe', 'Live', 1700000000 + i, i, i * 0.5 FROM n"),
    };
}

// Uses the setters for string, string list, double, int and bool, since a value has to come back
// as the kind it was stored as.
inline void seedPrefs(Preferences& prefs)
{
    prefs.setString(QStringLiteral("kiv_sys_users"), QStringLiteral("[{\"id\":\"u1\",\"role\":\"owner\"}]"));
    prefs.setString(QStringLiteral("kiv_approval_requests"), QStringLiteral("[]"));
    prefs.setString(QStringLiteral("cfg_username_prefix"), QStringLiteral("NET"));
    prefs.setString(QStringLiteral("cfg_telegram_bot_token"), QStringLiteral("123:bot"));
    prefs.setStringList(QStringLiteral("kiv_custom_locations"), {QStringLiteral("North"), QStringLiteral("South")});
    // 1500.0 has no fraction, so a format that drops the .0 would turn it into an integer.
    prefs.setDouble(QStringLiteral("financial_opening_balance_v1"), 1500.0);
    // Needs 64 bits: a signed 32-bit integer ends at 2147483647.
    prefs.setInt(QStringLiteral("financial_opening_balance_date_v1"), 1700000000123);
    prefs.setInt(QStringLiteral("cfg_backup_frequency"), 1);
    prefs.setBool(QStringLiteral("retention_auto_enabled"), true);
}

inline void seedPc(Device& pc)
{
    // The temporary AnalyticsDatabase lives until the end of the full expression, so it outlasts
    // the wait in sync().
    sync(AnalyticsDatabase(*pc.db).createAllTables());
    pc.exec(seedStatements());
    seedPrefs(*pc.prefs);
    // Vault entries are text, the port too, and go straight into the map behind values().
    pc.store.values().insert(QStringLiteral("router_host"), QStringLiteral("192.168.88.1"));
    pc.store.values().insert(QStringLiteral("router_port"), QStringLiteral("443"));
    pc.store.values().insert(QStringLiteral("router_password"), QStringLiteral("s3cret"));
}

}  // namespace kiv::test
