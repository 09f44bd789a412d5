/*
 * Builds a device whose database and preferences live under one folder, then loads it with rows
 * computed from a running number, so apart from the random part of the card hashes each fill
 * writes the same data. The sync code is handed the device's context, which is made from its other
 * members. Fill comes before the scan, whose time is a baseline only once there are cards to read.
 */
#pragma once
// The busy console of the LAN sync benchmarks: a device (database, preferences, vault) and its
// fill, and the bare scan of every card that they measure against.

#include "bench_figures.h"

#include "core/config/preferences.h"
#include "core/data/local/app_database.h"
#include "core/lan_sync/lan_sync_context.h"
#include "core/security/credential_vault.h"
#include "core/security/memory_secure_store.h"

#include <sqlite3.h>

#include <cstdio>

namespace kiv::bench {

struct Device {
    explicit Device(const QString& folder)
        : db(folder + QStringLiteral("/db")), prefs(folder + QStringLiteral("/prefs.json")),
          context(LanSyncContext::of(db, prefs, &vault, folder + QStringLiteral("/support")))
    {
    }
    // Members are built in this order and destroyed in reverse: the vault needs the store, and the
    // context needs the database, the preferences and the vault's address, so it stays last.
    AppDatabase db;
    Preferences prefs;
    MemorySecureStore store;
    CredentialVault vault{store};
    LanSyncContext context;
};

// `cards` cards in batches of 1,000 over 20 profiles, `shops` shops with 20,000 ledger lines and
// 20,000 shop entries: a busy console.
inline void fill(Device& pc, int cards = 200'000, int shops = 400)
{
    await(pc.db.run([cards, shops](DbSession& s) {
        s.transaction([cards, shops](DbSession& t) {
            // The recursion emits 0 before it tests the limit, so 400 shops give the limit 399 and
            // the rows 0 to 399; a count of 0 would still insert one row.
            t.customStatement(QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                "INSERT INTO shops (id, name, location, owner_name, owner_phone, last_transaction_date, opening_balance) "
                "SELECT 'SHOP' || i, 'Shop ' || i, 'Zone ' || (i % 12), 'Owner ' || i, '77' || (1000000 + i), "
                "1700000000 + i, i * 2.5 FROM n").arg(shops - 1));
            // Card 23004 lands in batch BTCH_P3_23 with profile P3, sequence number 5, status 1
            // and shop SHOP204. Only status 1 cards get a shop. The shop number wraps at 400
            // whatever `shops` is, so a smaller count leaves cards naming shops that don't exist.
            // Keep the space after each SQL %, or arg() would take %1000 for its own marker.
            t.customStatement(QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                "INSERT INTO vouchers (batch_id, username, hashed_pin, profile_name, price, status, sequence_number, "
                "assigned_shop_id, generated_at) SELECT 'BTCH_P' || (i / 1000 % 20) || '_' || (i / 1000), "
                "CAST(100000000 + i AS TEXT), 'pbkdf2$10000$c2FsdHNhbHQ=$' || hex(randomblob(32)), 'P' || (i / 1000 % "
                "20), 5.0, CASE WHEN i % 10 < 4 THEN 0 WHEN i % 10 < 7 THEN 1 ELSE 2 END, i % 1000 + 1, CASE WHEN "
                "i % 10 BETWEEN 4 AND 6 THEN 'SHOP' || (i % 400) END, 1700000000 + i FROM n")
                                  .arg(cards - 1));
            t.customStatement(QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 19999) "
                "INSERT INTO shop_transactions_table (id, shop_id, type, total_amount, amount_received, date, metadata) "
                "SELECT 'TX' || i, 'SHOP' || (i % 400), 'sale', 50.0, 40.0, 1700000000 + i, "
                "'{\"cardCount\":10,\"cardCounts\":{\"P1\":10}}' FROM n"));
            t.customStatement(QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 19999) "
                "INSERT INTO ledger_entries (id, type, category, amount, date, note) "
                "SELECT 'LE' || i, 'income', 'sales', i * 0.25, 1700000000 + i, 'note ' || i FROM n"));
        });
    }));
    pc.prefs.setString(QStringLiteral("cfg_username_prefix"), QStringLiteral("NET"));
    pc.store.values().insert(QStringLiteral("router_host"), QStringLiteral("192.168.88.1"));
}

// Every column of every card through the C API.
inline void bareScan(DbSession& s)
{
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(s.handle(), "SELECT * FROM vouchers", -1, &stmt, nullptr);
    std::size_t bytes = 0;
    // Asking for the byte length makes SQLite produce each value, turning numbers into text, so
    // the scan pays for reading every column.
    while (sqlite3_step(stmt) == SQLITE_ROW)
        for (int i = 0; i < sqlite3_column_count(stmt); ++i)
            bytes += std::size_t(sqlite3_column_bytes(stmt, i));
    sqlite3_finalize(stmt);
    // Zero bytes means that no card data was read, and the time measured would be no baseline.
    if (bytes == 0)
        std::printf("empty scan\n");
}

}  // namespace kiv::bench
