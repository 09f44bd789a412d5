// Upgrades of files written by older builds. Each fixture is built here from the history of the
// schema (when each table and column arrived), filled with a few rows, then opened: it must end
// with the schema of a new file (apart from the differences an upgrade is known to leave) and
// with its data moved as each step says.

#include "local_data_helpers.h"

#include "core/data/local/app_database.h"
#include "core/data/local/app_schema.h"
#include "core/data/local/table_info.h"

#include <SQLiteCpp/Database.h>
#include <sqlite3.h>

#include <QDir>

#include <cstring>
#include <map>
#include <set>

using namespace kiv;
using namespace kiv::test;

namespace {

// A column that is not listed in laterColumns counts as being as old as its table. A column added
// to the schema later needs an entry here, or the fixtures of older versions would already contain
// it and its upgrade step would not be tested.
struct TableHistory {
    const char* table;
    int created;                           // the version that brought the table
    std::map<QString, int> laterColumns;   // columns added after the table, by version
};

// For example, vouchers at version 4 has sync_pending (2) and purged_from_router (4), but not yet
// sequence_number (5) or provisioning_engine (9). Tables are created in the order of this list.
const std::vector<TableHistory>& history()
{
    static const std::vector<TableHistory> tables = {
        {"clients", 1, {{"opening_balance", 3}, {"tenant_id", 6}}},
        {"vouchers", 1,
         {{"sync_pending", 2}, {"purged_from_router", 4}, {"sequence_number", 5}, {"assigned_shop_id", 5},
          {"tenant_id", 6}, {"provisioning_engine", 9}}},
        {"transactions", 1, {{"tenant_id", 6}}},
        {"audit_logs", 1, {{"tenant_id", 6}}},
        {"provisioning_jobs", 1, {{"tenant_id", 6}, {"target_router_id", 13}}},
        {"tenants", 6, {}},
        {"shops", 7, {{"is_archived", 10}}},
        {"shop_transactions_table", 7, {}},
        {"ledger_entries", 7, {{"operator_hash", 12}}},
        {"shop_credit_ledger", 11, {}},
        {"shop_credit_limits", 11, {}},
        {"accounts_receivable", 12, {}},
        {"pending_shop_adjustments_table", 14, {}},
        {"system_settings", 15, {}},
        {"online_package_configs", 16, {}},
        {"online_vending_sales", 16, {{"sms_transaction_ref", 19}}},
        {"local_router_backups", 17, {{"cloud_file_id", 18}}},
    };
    return tables;
}

// These are the indexes a file of a given version already has, written out as full statements.
// Indexes that only a new file gets are left out here and are taken out of the expected schema as
// well.
const std::vector<std::pair<int, const char*>>& indexHistory()
{
    static const std::vector<std::pair<int, const char*>> indexes = {
        {5, "CREATE INDEX idx_voucher_shop ON vouchers(assigned_shop_id)"},
        {16, "CREATE INDEX idx_online_vault ON vouchers(profile_name, assigned_shop_id, status)"},
        {17, "CREATE INDEX idx_backups_router_ip ON local_router_backups(router_ip)"},
        {19, "CREATE UNIQUE INDEX idx_ovs_sms_txn_ref ON online_vending_sales(sms_transaction_ref) WHERE "
             "sms_transaction_ref IS NOT NULL"},
    };
    return indexes;
}

// A file as a build of `version` left it, with `rows` run on it after the schema.
void buildFixture(int version, const std::string& rows = {})
{
    // SQLite creates a missing file but not a missing folder, so the folder has to exist first.
    QDir().mkpath(dbFolder());
    SQLite::Database raw(dbPath().toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    for (const TableHistory& entry : history()) {
        if (entry.created > version)
            continue;
        // Column definitions come from the present schema and the history only decides which of
        // them to use. The result is dereferenced at once, so each name in the history must be a
        // table that AppSchema knows.
        const TableInfo& table = *AppSchema::table(QString::fromLatin1(entry.table));
        QStringList definitions;
        for (const ColumnInfo& column : table.columns()) {
            auto later = entry.laterColumns.find(column.name);
            // A column is kept when it has no entry of its own, or when its entry is not newer
            // than the fixture.
            if (later == entry.laterColumns.end() || later->second <= version)
                definitions << column.definition();
        }
        QString sql = QStringLiteral("CREATE TABLE \"%1\" (%2").arg(table.name(), definitions.join(QStringLiteral(", ")));
        // An auto-increment key is declared within its own column definition, and a second PRIMARY
        // KEY would be an error, so only other tables get the table-level clause. The join
        // supplies the inner quotes: keys a and b become PRIMARY KEY ("a", "b").
        if (!table.columns().front().autoIncrementKey)
            sql += QStringLiteral(", PRIMARY KEY (\"%1\")").arg(table.keyColumns().join(QStringLiteral("\", \"")));
        raw.exec((sql + QStringLiteral(");")).toStdString());
    }
    // Indexes come after all the tables, because the table and columns they name must exist. The
    // version test here matches the one used for tables, so an index that arrived in 16 is part of
    // a version 16 fixture.
    for (const auto& [arrived, statement] : indexHistory())
        if (arrived <= version)
            raw.exec(statement);
    if (!rows.empty())
        raw.exec(rows);
    raw.exec("PRAGMA user_version = " + std::to_string(version) + ";");
}

// Tables, columns, foreign keys and indexes of a file, as comparable lines.
std::set<QString> schemaOf(AppDatabase& db)
{
    // The lines go into a set, so the order of columns does not count. That matters because ADD
    // COLUMN puts a column at the end of an upgraded table, while a new file has it in its
    // declared place.
    return runJob(db, [](DbSession& s) {
        std::set<QString> lines;
        // Names starting with sqlite_ belong to SQLite itself, such as sqlite_sequence, and are
        // not part of the declared schema.
        for (const SqlRow& t : s.customSelect(QStringLiteral(
                 "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"))) {
            const QString table = t.get<QString>(QStringLiteral("name"));
            lines.insert(QStringLiteral("table ") + table);
            for (const SqlRow& c : s.customSelect(
                     QStringLiteral("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)"), {table}))
                lines.insert(table + QStringLiteral(" column ") + c.get<QString>(QStringLiteral("name")) + QLatin1Char(' ') +
                             c.get<QString>(QStringLiteral("type")) + QLatin1Char(' ') + c[QStringLiteral("notnull")].toText() +
                             QLatin1Char(' ') + c[QStringLiteral("dflt_value")].toDisplayText() + QStringLiteral(" pk") +
                             c[QStringLiteral("pk")].toText());
            for (const SqlRow& f : s.customSelect(
                     QStringLiteral("SELECT \"from\", \"table\", \"to\" FROM pragma_foreign_key_list(?)"), {table}))
                lines.insert(table + QStringLiteral(" fk ") + f.get<QString>(QStringLiteral("from")) + QStringLiteral(" -> ") +
                             f.get<QString>(QStringLiteral("table")) + QLatin1Char('.') + f.get<QString>(QStringLiteral("to")));
            for (const SqlRow& i : s.customSelect(
                     QStringLiteral("SELECT name, \"unique\", origin, partial FROM pragma_index_list(?)"), {table})) {
                // An index made by CREATE INDEX has origin "c" and is listed by its name. Those
                // behind a PRIMARY KEY or UNIQUE clause have names generated by SQLite, so they
                // are listed by their origin, "pk" or "u", instead.
                const QString index = i.get<QString>(QStringLiteral("name"));
                QStringList columns;
                // Column order is part of what an index can be used for, so unlike table columns
                // these are read in sequence and joined as one text.
                for (const SqlRow& c : s.customSelect(QStringLiteral("SELECT name FROM pragma_index_info(?) ORDER BY seqno"),
                                                      {index}))
                    columns << c.get<QString>(QStringLiteral("name"));
                const QString origin = i.get<QString>(QStringLiteral("origin"));
                lines.insert(table + QStringLiteral(" index ") + (origin == QStringLiteral("c") ? index : origin) +
                             QStringLiteral(" (") + columns.join(QLatin1Char(',')) + QStringLiteral(") unique ") +
                             i[QStringLiteral("unique")].toText() + QStringLiteral(" partial ") +
                             i[QStringLiteral("partial")].toText());
            }
        }
        return lines;
    });
}

// The schema of a new file without the declared indexes that no upgrade step creates.
std::set<QString> expectedUpgradedSchema()
{
    std::set<QString> lines;
    {
        // The new file lives in its own folder, apart from the fixtures, and the inner block
        // closes it as soon as its schema has been read.
        AppDatabase fresh(PerTestEnvironment::home() + QStringLiteral("/fresh"));
        lines = schemaOf(fresh);
    }
    for (auto it = lines.begin(); it != lines.end();) {
        // The spaces around each name make it match as a whole, so an index whose name only begins
        // the same way stays in the set.
        const bool dropped = it->contains(QStringLiteral(" index idx_voucher_status ")) ||
                             it->contains(QStringLiteral(" index idx_voucher_batch ")) ||
                             it->contains(QStringLiteral(" index idx_online_sales_ref ")) ||
                             it->contains(QStringLiteral(" index idx_online_sales_date "));
        // Erasing invalidates the iterator, so the loop goes on from the one erase() returns.
        it = dropped ? lines.erase(it) : std::next(it);
    }
    return lines;
}

std::int64_t valueOf(AppDatabase& db, const QString& sql)
{
    return runJob(db, [sql](DbSession& s) { return s.selectValue(sql).toInt(); });
}

// The display form writes a NULL as "null", so a check can tell it from an empty text.
QString textOf(AppDatabase& db, const QString& sql)
{
    return runJob(db, [sql](DbSession& s) { return s.selectValue(sql).toDisplayText(); });
}

// These rows name only columns that existed in version 1, so they can be inserted into a fixture
// of each later version too. Newer columns take their defaults.
const std::string kFirstSchemaRows =
    "INSERT INTO vouchers (batch_id, username, hashed_pin, profile_name) VALUES ('B', '111', 'h', 'p');"
    "INSERT INTO clients (username, assigned_profile) VALUES ('c1', 'p');"
    "INSERT INTO transactions (reference_id, amount, transaction_type) VALUES ('r1', 1.5, 'promo_distribution');"
    "INSERT INTO audit_logs (action, performed_by) VALUES ('A', 'system');"
    "INSERT INTO provisioning_jobs (job_id, job_type, payload) VALUES ('j1', 'add_user', '{}');";

// The shops table arrived in version 7, so these rows fit only fixtures from that version on.
const std::string kShops =
    "INSERT INTO shops (id, name) VALUES ('s1', 'One'), ('s2', 'Two'), ('s3', 'Three');";

}  // namespace

TEST(SchemaUpgrade, EveryOlderVersionEndsWithTheCurrentSchemaAndItsDataMoved)
{
    struct Case {
        int version;
        std::string rows;
        std::function<void(AppDatabase&)> check;
    };
    // Each starting version is picked for the steps it still has to go through. The log check at
    // the end of the loop expects the step 18 notice for versions below 18. A version 17 file
    // would break that rule, since it has the backups table without cloud_file_id and step 18
    // really adds the column.
    const std::vector<Case> cases = {
        {1, kFirstSchemaRows,
         [](AppDatabase& db) {
             EXPECT_EQ(valueOf(db, QStringLiteral("SELECT count(*) FROM vouchers")), 0) << "step 8 drops the cards";
             // Joining both columns into one text checks them together: the balance added in step
             // 3 and the tenant added in step 6, each filled with its default.
             EXPECT_EQ(textOf(db, QStringLiteral("SELECT opening_balance || ' ' || tenant_id FROM clients")),
                       QStringLiteral("0.0 PWHOPE_482"));
             EXPECT_EQ(textOf(db, QStringLiteral("SELECT tenant_id FROM transactions")), QStringLiteral("PWHOPE_482"));
             EXPECT_EQ(textOf(db, QStringLiteral("SELECT tenant_id FROM audit_logs")), QStringLiteral("PWHOPE_482"));
             EXPECT_EQ(textOf(db, QStringLiteral("SELECT target_router_id FROM provisioning_jobs")), QStringLiteral("null"));
             // Limit rows are made from existing shops, and a version 1 file has none.
             EXPECT_EQ(valueOf(db, QStringLiteral("SELECT count(*) FROM shop_credit_limits")), 0);
         }},
        {7, kFirstSchemaRows + kShops,
         [](AppDatabase& db) {
             EXPECT_EQ(valueOf(db, QStringLiteral("SELECT count(*) FROM vouchers")), 0) << "step 8 drops the cards";
             EXPECT_EQ(valueOf(db, QStringLiteral("SELECT count(*) FROM shops WHERE is_archived = 0")), 3);
             // Each of the three shops gets one limit row when the limits table arrives in version
             // 11.
             EXPECT_EQ(valueOf(db, QStringLiteral("SELECT count(*) FROM shop_credit_limits")), 3);
         }},
        {8, kFirstSchemaRows,
         [](AppDatabase& db) {
             // A version 8 file is already past the step that drops the cards, so its card
             // survives and receives the engine column with its default.
             EXPECT_EQ(textOf(db, QStringLiteral("SELECT provisioning_engine FROM vouchers")), QStringLiteral("usermanager"));
         }},
        {10, kShops,
         [](AppDatabase& db) {
             const std::int64_t now = QDateTime::currentSecsSinceEpoch();
             EXPECT_EQ(valueOf(db, QStringLiteral("SELECT count(*) FROM shop_credit_limits WHERE credit_limit = 0.0 AND "
                                                  "warning_threshold = 0.8 AND is_enabled = 0")),
                       3);
             // The type is checked because SQLite would also accept a time stored as text in this
             // column, while rows are read as whole seconds.
             EXPECT_EQ(textOf(db, QStringLiteral("SELECT typeof(updated_at) FROM shop_credit_limits LIMIT 1")),
                       QStringLiteral("integer"));
             // The upgrade ran a moment before the clock was read, so the times differ slightly.
             // The 60 seconds leave room for a slow machine, yet a value in milliseconds would be
             // far outside them.
             EXPECT_NEAR(double(valueOf(db, QStringLiteral("SELECT min(updated_at) FROM shop_credit_limits"))), double(now),
                         60.0);
         }},
        {15, "INSERT INTO system_settings (key, value) VALUES ('ap_aliases_json', '{}');",
         [](AppDatabase& db) {
             EXPECT_EQ(textOf(db, QStringLiteral("SELECT value FROM system_settings")), QStringLiteral("{}"));
         }},
        {19,
         "INSERT INTO online_vending_sales (id, wallet_name, wallet_reference, amount_paid, sms_transaction_ref) "
         "VALUES ('OVS_1', 'wallet', 'ref', 5.0, 'sms1');",
         [](AppDatabase& db) {
             EXPECT_EQ(textOf(db, QStringLiteral("SELECT sms_transaction_ref FROM online_vending_sales")),
                       QStringLiteral("sms1"));
         }},
    };
    // The target schema is the same for all cases, so it is built once.
    const std::set<QString> expected = expectedUpgradedSchema();
    for (const Case& test : cases) {
        SCOPED_TRACE("version " + std::to_string(test.version));
        // The file of the previous case has to go first, because the fixture's CREATE TABLE
        // statements would fail on tables that already exist.
        QDir(dbFolder()).removeRecursively();
        buildFixture(test.version, test.rows);
        // Capturing starts before the database is opened, so that messages written during the
        // upgrade are caught.
        LogCapture log;
        AppDatabase db(dbFolder());
        EXPECT_EQ(valueOf(db, QStringLiteral("PRAGMA user_version")), 20);
        EXPECT_EQ(schemaOf(db), expected);
        test.check(db);
        // Step 18 meets the column that step 17 or the file already has, says so and goes on.
        EXPECT_EQ(log.contains(QStringLiteral(
                      "[Migration v18] cloud_file_id already present, skipping: duplicate column name: cloud_file_id")),
                  test.version < 18);
    }
}

TEST(SchemaUpgrade, AFileThatAnOlderBuildUpgradedHalfWayIsFinished)
{
    // An older build committed steps 2 to 6 one by one and stopped before storing its version.
    buildFixture(6, kFirstSchemaRows);
    {
        // Only the version number is set back, while the tables and columns of version 6 stay. The
        // upgrade then runs steps 2 to 6 again over things that are already there and has to cope
        // with them. The block closes this connection before the database is opened.
        SQLite::Database raw(dbPath().toStdString(), SQLite::OPEN_READWRITE);
        raw.exec("PRAGMA user_version = 1;");
    }
    AppDatabase db(dbFolder());
    EXPECT_EQ(valueOf(db, QStringLiteral("PRAGMA user_version")), 20);
    EXPECT_EQ(schemaOf(db), expectedUpgradedSchema());
}

TEST(SchemaUpgrade, AFailureHalfWayLeavesTheFileAsItWasAndTheNextOpenUpgradesIt)
{
    // Steps 2 to 7 succeed, then step 8's delete is refused.
    buildFixture(1, kFirstSchemaRows +
                        "CREATE TRIGGER refuse BEFORE DELETE ON vouchers BEGIN SELECT RAISE(ABORT, 'disk trouble'); END;");
    {
        AppDatabase db(dbFolder());
        // The job itself does nothing, so the error can only come from the upgrade. The trigger
        // fires once for each deleted row, so it needs the voucher in the fixture. ABORT undoes
        // just the failing statement and leaves the transaction open, so the upgrade code has to
        // roll back the earlier steps.
        EXPECT_TRUE(jobError(db, [](DbSession&) {}).contains(QStringLiteral("disk trouble")));
        // The failure stays with this connection.
        EXPECT_TRUE(jobError(db, [](DbSession&) {}).contains(QStringLiteral("disk trouble")));
    }
    // The file is read without AppDatabase here, since opening it that way would start the upgrade
    // again.
    EXPECT_EQ(sqliteCli(dbPath(), QStringLiteral("PRAGMA user_version;")), QStringList{QStringLiteral("1")});
    // sync_pending came with step 2 and shops with step 7. Both are gone, so the steps that had
    // succeeded were undone together with the failed one.
    EXPECT_EQ(sqliteCli(dbPath(), QStringLiteral("SELECT count(*) FROM pragma_table_info('vouchers') "
                                                 "WHERE name = 'sync_pending';")),
              QStringList{QStringLiteral("0")});
    EXPECT_EQ(sqliteCli(dbPath(), QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'shops';")),
              QStringList{QStringLiteral("0")});

    // With the trigger removed, step 8 can delete the cards, and a new connection starts again
    // from version 1.
    sqliteCli(dbPath(), QStringLiteral("DROP TRIGGER refuse;"));
    AppDatabase db(dbFolder());
    EXPECT_EQ(valueOf(db, QStringLiteral("PRAGMA user_version")), 20);
    EXPECT_EQ(schemaOf(db), expectedUpgradedSchema());
    EXPECT_EQ(valueOf(db, QStringLiteral("SELECT count(*) FROM vouchers")), 0);
}

namespace {
// Every connection opened while it lives is interrupted as soon as step 18's statement runs.
// An interrupted write makes SQLite roll back the whole transaction, as an I/O error can.
class InterruptStep18 {
public:
    InterruptStep18()
    {
        // The flag is static and keeps its value between objects, so each new one has to reset it.
        s_fired = false;
        // SQLite calls a registered auto extension for each connection opened in the process,
        // which reaches the one inside AppDatabase without access to its handle. The cast is
        // needed because the function is registered under a generic pointer type.
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&install));
    }
    ~InterruptStep18() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&install)); }

private:
    // The connection is passed on as the trace context, because the statement callback receives
    // only the statement and its text. A result other than SQLITE_OK would make opening the
    // connection fail.
    static int install(sqlite3* db, const char**, const void*)
    {
        sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &onStatement, db);
        return SQLITE_OK;
    }
    static int onStatement(unsigned, void* context, void*, void* sql)
    {
        auto* db = static_cast<sqlite3*>(context);
        // The trace callback runs as the statement starts, so the handler is in place before its
        // work is done. With an interval of 1 SQLite calls it after about every instruction, so
        // even a short statement is caught.
        if (std::strstr(static_cast<const char*>(sql), "ADD COLUMN cloud_file_id") && !s_fired)
            sqlite3_progress_handler(db, 1, &interruptOnce, nullptr);
        return 0;
    }
    // A result other than 0 interrupts the running statement. That happens only once, because the
    // handler stays installed and would otherwise stop the statements that follow on the same
    // connection.
    static int interruptOnce(void*)
    {
        const bool first = !s_fired;
        s_fired = true;
        return first ? 1 : 0;
    }
    // SQLite calls plain functions without an object, so the state they share has to be static.
    static inline bool s_fired = false;
};
}  // namespace

TEST(SchemaUpgrade, AStep18FailureThatEndsTheTransactionFailsTheUpgrade)
{
    // Starting at version 17 makes step 18 the first one to run, on a table that does not have the
    // column yet.
    buildFixture(17);
    {
        // Declared before the database, so the hook is registered when the connection opens and is
        // removed only after it has closed.
        InterruptStep18 interrupt;
        LogCapture log;
        AppDatabase db(dbFolder());
        EXPECT_EQ(jobError(db, [](DbSession&) {}), QStringLiteral("interrupted"));
        // The notice is meant for a column that is already there. Any other failure of step 18
        // must not be passed over in the same way.
        EXPECT_FALSE(log.contains(QStringLiteral("[Migration v18]")));
    }
    // Not stamped as current with step 18 missing: the next start upgrades the file whole.
    EXPECT_EQ(sqliteCli(dbPath(), QStringLiteral("PRAGMA user_version;")), QStringList{QStringLiteral("17")});
    // The hook is gone by now, so this connection runs step 18 undisturbed and completes the
    // upgrade.
    AppDatabase db(dbFolder());
    EXPECT_EQ(valueOf(db, QStringLiteral("PRAGMA user_version")), 20);
    EXPECT_EQ(schemaOf(db), expectedUpgradedSchema());
}
