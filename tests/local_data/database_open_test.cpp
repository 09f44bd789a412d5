// Opening the database: where the file goes and with which rights, the schema of a new file,
// the pragmas, the stored version, and what happens when opening fails.

#include "local_data_helpers.h"

#include "core/data/local/app_database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <SQLiteCpp/Database.h>

using namespace kiv;
using namespace kiv::test;

namespace {

// CURRENT_TIMESTAMP is a UTC date text; strftime('%s') turns it into seconds since 1970, still as
// text, and the cast makes it an integer. The spelling matters as much as the meaning, because the
// schema test compares statements as strings.
const QString kNow = QStringLiteral("DEFAULT (CAST(strftime('%s', CURRENT_TIMESTAMP) AS INTEGER))");

// Builds the definition of a time column that defaults to the moment of the insert:
// now("created_at") gives "created_at" INTEGER NOT NULL followed by kNow.
QString now(const char* column)
{
    // kNow is joined on after arg() has run, so the percent sign inside it is not part of the text
    // searched for place markers.
    return QStringLiteral("\"%1\" INTEGER NOT NULL ").arg(QLatin1String(column)) + kNow;
}

// The schema of a new file, as SQLite keeps it (without "IF NOT EXISTS" and the final ";").
QStringList expectedSchema()
{
    // Column text shared by the tables that carry a tenant. A row inserted without a tenant gets
    // this default value.
    const QString tenant = QStringLiteral("\"tenant_id\" TEXT NOT NULL DEFAULT 'PWHOPE_482'");
    // AUTOINCREMENT makes SQLite keep a table of its own, sqlite_sequence, in the same file; the
    // schema query has to filter it out by name.
    const QString id = QStringLiteral("\"id\" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT");
    // The order is part of the expectation: 17 tables, then 14 indexes, compared position by
    // position with the order of creation. SQLite keeps the spacing of a statement as it was
    // written, which is why some indexes have a space before the bracket and others have none. A
    // new table or index belongs at the place where the program creates it.
    return {
        QStringLiteral("CREATE TABLE \"tenants\" (\"id\" TEXT NOT NULL, \"name\" TEXT NOT NULL, \"contact_email\" "
                       "TEXT NULL, \"status\" TEXT NOT NULL DEFAULT 'active', ") +
            now("created_at") +
            QStringLiteral(", \"custom_logo\" TEXT NULL, \"primary_color\" TEXT NULL, PRIMARY KEY (\"id\"))"),
        QStringLiteral("CREATE TABLE \"clients\" (") + id + QStringLiteral(", ") + tenant +
            QStringLiteral(", \"mikrotik_id\" TEXT NULL, \"username\" TEXT NOT NULL UNIQUE, \"mac_address\" TEXT NULL, "
                           "\"assigned_profile\" TEXT NOT NULL, ") +
            now("created_at") +
            QStringLiteral(", \"last_synced_at\" INTEGER NULL, \"opening_balance\" REAL NOT NULL DEFAULT 0.0)"),
        QStringLiteral("CREATE TABLE \"vouchers\" (") + id + QStringLiteral(", ") + tenant +
            QStringLiteral(", \"batch_id\" TEXT NOT NULL, \"username\" TEXT NOT NULL UNIQUE, \"hashed_pin\" TEXT NOT NULL, "
                           "\"profile_name\" TEXT NOT NULL, \"price\" REAL NOT NULL DEFAULT 0.0, \"status\" INTEGER NOT "
                           "NULL DEFAULT 0, \"sequence_number\" INTEGER NULL, \"assigned_shop_id\" TEXT NULL, "
                           "\"sync_pending\" INTEGER NOT NULL DEFAULT 0 CHECK (\"sync_pending\" IN (0, 1)), "
                           "\"purged_from_router\" INTEGER NOT NULL DEFAULT 0 CHECK (\"purged_from_router\" IN (0, 1)), "
                           "\"provisioning_engine\" TEXT NOT NULL DEFAULT 'usermanager', ") +
            now("generated_at") + QStringLiteral(", \"last_synced_at\" INTEGER NULL)"),
        QStringLiteral("CREATE TABLE \"transactions\" (") + id + QStringLiteral(", ") + tenant +
            QStringLiteral(", \"reference_id\" TEXT NOT NULL UNIQUE, \"amount\" REAL NOT NULL, \"transaction_type\" TEXT "
                           "NOT NULL, \"client_id\" INTEGER NULL REFERENCES clients (id), ") +
            now("timestamp") + QStringLiteral(", \"last_synced_at\" INTEGER NULL)"),
        QStringLiteral("CREATE TABLE \"audit_logs\" (") + id + QStringLiteral(", ") + tenant +
            QStringLiteral(", \"action\" TEXT NOT NULL, \"performed_by\" TEXT NOT NULL, \"details\" TEXT NULL, ") +
            now("timestamp") + QStringLiteral(", \"last_synced_at\" INTEGER NULL)"),
        QStringLiteral("CREATE TABLE \"provisioning_jobs\" (") + id + QStringLiteral(", ") + tenant +
            QStringLiteral(", \"job_id\" TEXT NOT NULL UNIQUE, \"job_type\" TEXT NOT NULL, \"payload\" TEXT NOT NULL, "
                           "\"retry_count\" INTEGER NOT NULL DEFAULT 0, \"status\" INTEGER NOT NULL DEFAULT 0, ") +
            now("created_at") +
            QStringLiteral(", \"last_attempt_at\" INTEGER NULL, \"target_router_id\" TEXT NULL)"),
        QStringLiteral("CREATE TABLE \"shops\" (\"id\" TEXT NOT NULL, \"name\" TEXT NOT NULL, \"address\" TEXT NULL, "
                       "\"location\" TEXT NOT NULL DEFAULT 'No Location', \"owner_name\" TEXT NULL, \"owner_phone\" "
                       "TEXT NULL, \"last_transaction_date\" INTEGER NULL, \"opening_balance\" REAL NOT NULL DEFAULT "
                       "0.0, \"is_archived\" INTEGER NOT NULL DEFAULT 0 CHECK (\"is_archived\" IN (0, 1)), PRIMARY "
                       "KEY (\"id\"))"),
        QStringLiteral("CREATE TABLE \"shop_transactions_table\" (\"id\" TEXT NOT NULL, \"shop_id\" TEXT NOT NULL "
                       "REFERENCES shops (id), \"type\" TEXT NOT NULL, \"total_amount\" REAL NOT NULL, "
                       "\"amount_received\" REAL NOT NULL, \"cost_of_goods_sold\" REAL NOT NULL DEFAULT 0.0, \"date\" "
                       "INTEGER NOT NULL, \"metadata\" TEXT NOT NULL, PRIMARY KEY (\"id\"))"),
        QStringLiteral("CREATE TABLE \"ledger_entries\" (\"id\" TEXT NOT NULL, \"type\" TEXT NOT NULL, \"category\" "
                       "TEXT NOT NULL, \"amount\" REAL NOT NULL, \"date\" INTEGER NOT NULL, \"note\" TEXT NULL, "
                       "\"operator_hash\" TEXT NOT NULL DEFAULT '', PRIMARY KEY (\"id\"))"),
        QStringLiteral("CREATE TABLE \"shop_credit_ledger\" (\"id\" TEXT NOT NULL, \"shop_id\" TEXT NOT NULL "
                       "REFERENCES shops (id), \"type\" TEXT NOT NULL, \"amount\" REAL NOT NULL, \"balance_after\" "
                       "REAL NOT NULL, \"note\" TEXT NULL, \"performed_by\" TEXT NOT NULL, \"date\" INTEGER NOT NULL, "
                       "PRIMARY KEY (\"id\"))"),
        QStringLiteral("CREATE TABLE \"shop_credit_limits\" (\"shop_id\" TEXT NOT NULL REFERENCES shops (id), "
                       "\"credit_limit\" REAL NOT NULL DEFAULT 0.0, \"warning_threshold\" REAL NOT NULL DEFAULT 0.8, "
                       "\"is_enabled\" INTEGER NOT NULL DEFAULT 0 CHECK (\"is_enabled\" IN (0, 1)), ") +
            now("updated_at") + QStringLiteral(", PRIMARY KEY (\"shop_id\"))"),
        QStringLiteral("CREATE TABLE \"accounts_receivable\" (\"id\" TEXT NOT NULL, ") + tenant +
            QStringLiteral(", \"merchant_id\" TEXT NOT NULL REFERENCES shops (id), \"reference_id\" TEXT NOT NULL UNIQUE, "
                           "\"voucher_count\" INTEGER NOT NULL, \"total_retail_value\" REAL NOT NULL, \"wholesale_cost\" "
                           "REAL NOT NULL, \"discount_applied\" REAL NOT NULL DEFAULT 0.0, \"amount_due\" REAL NOT NULL, "
                           "\"amount_paid\" REAL NOT NULL DEFAULT 0.0, \"ar_status\" TEXT NOT NULL DEFAULT 'pending', "
                           "\"due_date\" INTEGER NULL, ") +
            now("created_at") +
            QStringLiteral(", \"settled_at\" INTEGER NULL, \"ar_metadata\" TEXT NULL, \"operator_hash\" TEXT NOT NULL, "
                           "PRIMARY KEY (\"id\"))"),
        QStringLiteral("CREATE TABLE \"pending_shop_adjustments_table\" (\"id\" TEXT NOT NULL, \"shop_id\" TEXT NOT "
                       "NULL, \"requested_by\" TEXT NOT NULL, \"timestamp\" INTEGER NOT NULL, \"changes_json\" TEXT NOT "
                       "NULL, PRIMARY KEY (\"id\"))"),
        QStringLiteral("CREATE TABLE \"system_settings\" (\"key\" TEXT NOT NULL, \"value\" TEXT NOT NULL, PRIMARY KEY "
                       "(\"key\"))"),
        QStringLiteral("CREATE TABLE \"online_package_configs\" (\"template_id\" TEXT NOT NULL, \"profile_name\" TEXT "
                       "NOT NULL, \"pos_price\" REAL NOT NULL DEFAULT 0.0, \"online_price\" REAL NOT NULL DEFAULT 0.0, "
                       "\"low_stock_threshold\" INTEGER NOT NULL DEFAULT 10, \"is_online_enabled\" INTEGER NOT NULL "
                       "DEFAULT 1 CHECK (\"is_online_enabled\" IN (0, 1)), ") +
            now("updated_at") + QStringLiteral(", PRIMARY KEY (\"template_id\"))"),
        QStringLiteral("CREATE TABLE \"online_vending_sales\" (\"id\" TEXT NOT NULL, \"voucher_id\" TEXT NULL, "
                       "\"voucher_username\" TEXT NULL, \"profile_name\" TEXT NULL, \"customer_phone\" TEXT NULL, "
                       "\"wallet_name\" TEXT NOT NULL, \"wallet_reference\" TEXT NOT NULL UNIQUE, \"amount_paid\" REAL "
                       "NOT NULL, \"profit\" REAL NOT NULL DEFAULT 0.0, \"sms_delivery_status\" TEXT NOT NULL DEFAULT "
                       "'PENDING', \"raw_sms\" TEXT NULL, ") +
            now("created_at") + QStringLiteral(", \"sms_transaction_ref\" TEXT NULL, PRIMARY KEY (\"id\"))"),
        QStringLiteral("CREATE TABLE \"local_router_backups\" (") + id +
            QStringLiteral(", \"router_ip\" TEXT NOT NULL, \"filename\" TEXT NOT NULL, \"local_file_path\" TEXT NOT NULL, "
                           "\"file_type\" TEXT NOT NULL, \"captured_at\" INTEGER NOT NULL, \"router_os_version\" INTEGER "
                           "NOT NULL, \"cloud_file_id\" TEXT NULL)"),
        QStringLiteral("CREATE INDEX idx_voucher_status ON vouchers (status)"),
        QStringLiteral("CREATE INDEX idx_voucher_batch ON vouchers (batch_id)"),
        QStringLiteral("CREATE INDEX idx_voucher_shop ON vouchers (assigned_shop_id)"),
        QStringLiteral("CREATE INDEX idx_online_sales_ref ON online_vending_sales (wallet_reference)"),
        QStringLiteral("CREATE INDEX idx_online_sales_date ON online_vending_sales (created_at)"),
        QStringLiteral("CREATE INDEX idx_backups_router_ip ON local_router_backups (router_ip)"),
        QStringLiteral("CREATE INDEX idx_online_vault ON vouchers(profile_name, assigned_shop_id, status)"),
        QStringLiteral("CREATE UNIQUE INDEX idx_ovs_sms_txn_ref ON online_vending_sales(sms_transaction_ref) WHERE "
                       "sms_transaction_ref IS NOT NULL"),
        QStringLiteral("CREATE INDEX idx_voucher_tenant_status ON vouchers(tenant_id, status)"),
        QStringLiteral("CREATE INDEX idx_voucher_batch_seq ON vouchers(batch_id, sequence_number)"),
        QStringLiteral("CREATE INDEX idx_shop_txn_shop_date ON shop_transactions_table(shop_id, date)"),
        QStringLiteral("CREATE INDEX idx_ledger_type_date ON ledger_entries(type, date)"),
        QStringLiteral("CREATE INDEX idx_credit_shop_date ON shop_credit_ledger(shop_id, date)"),
        QStringLiteral("CREATE INDEX idx_ar_merchant ON accounts_receivable(merchant_id)"),
    };
}

// Reduces the permissions of a path to the nine owner, group and other bits, so that a test can
// compare them for equality.
QFile::Permissions permissionsOf(const QString& path)
{
    // Qt also reports what the current user may do, in separate ReadUser, WriteUser and ExeUser
    // flags. Without the mask these would be set as well, and a comparison with owner flags alone
    // would fail.
    return QFileInfo(path).permissions() &
           (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::WriteGroup |
            QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther);
}

std::int64_t pragma(AppDatabase& db, const QString& name)
{
    return runJob(db, [name](DbSession& s) { return s.selectValue(QStringLiteral("PRAGMA ") + name).toInt(); });
}

}  // namespace

// Follows a database from construction to its first write, then checks the rights on disk and the
// settings of the live connection.
TEST(DatabaseOpen, FirstQueryCreatesAnOwnerOnlyFileAtTheCurrentVersion)
{
    // The object must stay alive until the end of the test: SQLite normally removes the -wal and
    // -shm files when the last connection closes, and the loop below looks for them.
    AppDatabase db(dbFolder());
    EXPECT_FALSE(QFileInfo::exists(dbFolder())) << "constructing must touch no file";

    // A write, so that the log and shared-memory files exist too.
    runJob(db, [](DbSession& s) {
        s.customUpdate(QStringLiteral("INSERT INTO system_settings (key, value) VALUES ('k', 'v')"), {},
                       {QStringLiteral("system_settings")});
    });

    // Equality, not a test for single bits: one right for the group or for others is enough to
    // fail. The folder needs the execute bit so that its owner can enter it.
    EXPECT_EQ(permissionsOf(dbFolder()), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The empty suffix stands for the database file itself. The two others hold recent pages and
    // their index, so they need the same narrow rights as the main file.
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        // Asserted first, because the permissions of a missing file would only give a confusing
        // second failure.
        ASSERT_TRUE(QFileInfo::exists(dbPath() + suffix)) << suffix.toStdString();
        EXPECT_EQ(permissionsOf(dbPath() + suffix), QFile::ReadOwner | QFile::WriteOwner) << suffix.toStdString();
    }
    // The schema version, which is stored in the file's header; a new file gets the current number
    // straight away.
    EXPECT_EQ(pragma(db, QStringLiteral("user_version")), 20);
    // SQLite normally leaves foreign keys off, so a 1 here means that opening has switched them
    // on.
    EXPECT_EQ(pragma(db, QStringLiteral("foreign_keys")), 1);
    // In milliseconds: a statement that meets a lock held by another connection keeps trying for
    // up to five seconds before it fails as busy.
    EXPECT_EQ(pragma(db, QStringLiteral("busy_timeout")), 5000);
    EXPECT_EQ(pragma(db, QStringLiteral("synchronous")), 1);  // NORMAL
    // Write-ahead logging is recorded in the file, unlike the connection settings above, so an
    // outside program sees it too. It can also read here while the database is still open.
    EXPECT_EQ(sqliteCli(dbPath(), QStringLiteral("PRAGMA journal_mode;")), QStringList{QStringLiteral("wal")});
}

// Compares the stored statements with expectedSchema(). The query drops rows without sql, which
// are the indexes SQLite makes itself for UNIQUE and text primary keys, and names that begin with
// sqlite_. It replaces line breaks by spaces because sqliteCli() splits its output at line breaks,
// so a statement of several lines would count as several entries.
TEST(DatabaseOpen, NewFileHoldsExactlyTheSchemaStatementsInCreationOrder)
{
    AppDatabase db(dbFolder());
    // An empty job is enough, since the schema is created while the file is being opened. The
    // result is then read from outside, without the program's own code in between.
    runJob(db, [](DbSession&) {});
    // Only the tables and indexes of the program (not SQLite's own, nor the analytics tables).
    const QStringList schema =
        sqliteCli(dbPath(), QStringLiteral("SELECT replace(sql, char(10), ' ') FROM sqlite_master WHERE sql IS NOT NULL "
                                           "AND name NOT LIKE 'sqlite_%' ORDER BY rowid;"));
    const QStringList expected = expectedSchema();
    // Stops the test when the counts differ, since the loop below indexes both lists by the same
    // number. The message prints the whole stored schema, which shows the missing or extra
    // statement.
    ASSERT_EQ(schema.size(), expected.size()) << schema.join(QLatin1Char('\n')).toStdString();
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(schema[i].toStdString(), expected[i].toStdString());
}

// Opens the same file with two objects, one after the other, to tell what is kept in the file from
// what has to be set again on each connection.
TEST(DatabaseOpen, ReopeningAFileKeepsItsVersionAndSwitchesForeignKeysOn)
{
    {
        // The inner block destroys the first object before the second is made, so the second one
        // meets a finished file that nobody else holds.
        AppDatabase first(dbFolder());
        runJob(first, [](DbSession&) {});
    }
    AppDatabase second(dbFolder());
    // Still 20 after the second opening; this query is also the one that opens the file again.
    EXPECT_EQ(pragma(second, QStringLiteral("user_version")), 20);
    // The row is complete except for its shop: cost_of_goods_sold has a default, but shop_id
    // refers to shops, which is empty. Only an enforced foreign key can refuse it, so the error
    // shows the setting at work on a reopened file.
    const QString error = jobError(second, [](DbSession& s) {
        s.customUpdate(QStringLiteral("INSERT INTO shop_transactions_table (id, shop_id, type, total_amount, "
                                      "amount_received, date, metadata) VALUES ('t1', 'no-shop', 'sale', 1, 1, 0, '{}')"),
                       {}, {QStringLiteral("shop_transactions_table")});
    });
    // Looks for SQLite's phrase inside the text, so that words around it do not matter.
    EXPECT_TRUE(error.contains(QStringLiteral("FOREIGN KEY constraint failed"))) << error.toStdString();
}

// Covers a file whose stored version, 25, is higher than the program's 20. Opening it neither
// fails nor changes its tables; only the number is rewritten.
TEST(DatabaseOpen, VersionAboveCurrentRunsNoStepAndIsSetBackTo20)
{
    // SQLite creates a missing file but not a missing folder, and here the raw connection comes
    // before any AppDatabase could make one.
    QDir().mkpath(dbFolder());
    {
        // Goes straight to SQLite to prepare a file that AppDatabase would not write itself. The
        // inner block closes this connection before the database opens the file.
        SQLite::Database raw(dbPath().toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // One small table with one row is enough to notice an upgrade: a step that deletes cards
        // would empty it, and a step that creates tables would add to it.
        raw.exec("CREATE TABLE vouchers (id INTEGER PRIMARY KEY, username TEXT); INSERT INTO vouchers VALUES (1, 'a');"
                 "PRAGMA user_version = 25;");
    }
    AppDatabase db(dbFolder());
    // This first query opens the file, so the checks after it see the state that opening has left.
    EXPECT_EQ(pragma(db, QStringLiteral("user_version")), 20);
    // No step ran: the cards the upgrade would delete are still there, and no table was added.
    EXPECT_EQ(runJob(db, [](DbSession& s) { return s.selectValue(QStringLiteral("SELECT count(*) FROM vouchers")).toInt(); }),
              1);
    // Counts SQLite's own tables as well. The answer is exactly 1 because the id column above has
    // no AUTOINCREMENT, so there is no sqlite_sequence table.
    EXPECT_EQ(sqliteCli(dbPath(), QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table';")),
              QStringList{QStringLiteral("1")});
}

// A failed folder is final for the object, even after the cause is gone. The next test shows the
// opposite for a file that cannot be opened.
TEST(DatabaseOpen, AFolderThatCannotBeMadeFailsEveryLaterQuery)
{
    // A file stands where the folder should be.
    QFile blocker(dbFolder());
    // Opening for writing creates the empty file. QFile makes no parent folders, so the assert
    // also catches a missing Documents folder.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    AppDatabase db(dbFolder());
    EXPECT_TRUE(jobError(db, [](DbSession&) {}).contains(QStringLiteral("Cannot create the database folder")));
    // With the blocking file gone the folder could now be made, yet the same object must go on
    // reporting the same error.
    ASSERT_TRUE(QFile::remove(dbFolder()));
    EXPECT_TRUE(jobError(db, [](DbSession&) {}).contains(QStringLiteral("Cannot create the database folder")));
}

// Unlike a failed folder, a failed file leaves the object usable: each query that finds no open
// database makes a new attempt.
TEST(DatabaseOpen, AFileThatCannotBeOpenedIsTriedAgainByTheNextQuery)
{
    // A folder stands where the file should be.
    ASSERT_TRUE(QDir().mkpath(dbPath()));
    AppDatabase db(dbFolder());
    // Asks only for some message and does not fix its wording.
    EXPECT_FALSE(jobError(db, [](DbSession&) {}).isEmpty());
    // Clears the way for the same object; a new one would not show that the attempt is repeated.
    ASSERT_TRUE(QDir(dbPath()).removeRecursively());
    // Version 20 means that the second attempt went all the way, from creating the file to storing
    // its version.
    EXPECT_EQ(pragma(db, QStringLiteral("user_version")), 20);
}

// Closing is final: a later query gets a fixed error and does not open the file again.
TEST(DatabaseOpen, AClosedDatabaseRefusesEveryLaterQuery)
{
    AppDatabase db(dbFolder());
    // Opens the file first, so that close() has a live connection to end.
    runJob(db, [](DbSession&) {});
    // close() gives back a task; waiting for it makes sure that closing is complete before the
    // state is checked.
    sync(db.close());
    EXPECT_TRUE(db.isClosed());
    EXPECT_EQ(jobError(db, [](DbSession&) {}), QStringLiteral("The database has been closed"));
}
