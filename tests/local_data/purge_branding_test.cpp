// The purge of every business record, and the logo of printed card sheets.

#include "business_records_seed.h"

#include "core/data/local/analytics_database.h"
#include "core/data/local/system_database.h"
#include "core/di/service_locator.h"
#include "core/repositories/branding_repository.h"

using namespace kiv;
using namespace kiv::test;

TEST(Purge, EmptiesExactlyItsTablesAndAnnouncesThem)
{
    AppDatabase db(dbFolder());
    seedEverything(db);
    const auto before = snapshot(db, kAllTables);
    const QStringList autoIncremented{QStringLiteral("clients"), QStringLiteral("vouchers"),
                                      QStringLiteral("transactions"), QStringLiteral("audit_logs"),
                                      QStringLiteral("provisioning_jobs")};
    // The highest ids before the purge, kept to show at the end that no number of a deleted row is
    // given out again.
    QMap<QString, std::int64_t> highestIds;
    for (const QString& table : autoIncremented)
        highestIds[table] = runJob(db, [table](DbSession& s) {
            return s.selectValue(QStringLiteral("SELECT max(id) FROM ") + table).toInt();
        });

    QSet<QString> announced;
    // Connected after the seeding, so that only changes from here on are collected. The set is a
    // union, so the purge may announce its tables in one signal or in several.
    QObject::connect(&db, &AppDatabase::tablesUpdated, [&](const QSet<QString>& tables) { announced += tables; });
    sync(SystemDatabase(db).purgeAllTransactionalData());

    // Starts from one row left in each table and then sets the eight emptied ones to 0. A table
    // added to kAllTables is therefore expected to keep one row unless it is named below.
    QMap<QString, std::int64_t> expected;
    for (const QString& table : kAllTables)
        expected[table] = 1;
    for (const char* emptied : {"shop_credit_limits", "shop_credit_ledger", "shop_transactions_table", "ledger_entries",
                                "pending_shop_adjustments_table", "online_vending_sales", "shops", "accounts_receivable"})
        expected[QString::fromLatin1(emptied)] = 0;
    EXPECT_EQ(tableCounts(db), expected);
    // In these five tables the purge deletes by tenant: the one row left is the one of the tenant
    // OTHER.
    for (const QString& table : autoIncremented)
        EXPECT_EQ(rowTexts(db, QStringLiteral("SELECT tenant_id FROM ") + table), QStringList{QStringLiteral("OTHER")});
    // A row count would not notice a changed value, so the tables that are kept are compared by
    // content.
    for (const char* kept : {"tenants", "system_settings", "online_package_configs", "local_router_backups", "modem_snapshots"})
        EXPECT_EQ(snapshot(db, {QString::fromLatin1(kept)}).value(kept), before.value(kept)) << kept;
    EXPECT_EQ(announced, QSet<QString>(SystemDatabase::purgedTables().begin(), SystemDatabase::purgedTables().end()));

    // The AUTOINCREMENT counters go on from where they were.
    runJob(db, [](DbSession& s) {
        // No tenant is named, so the new rows get the default one, PWHOPE_482, by which the query
        // below finds them. The purge has removed the older rows of that tenant, so there is one
        // match in each table.
        for (const char* sql : {"INSERT INTO clients (username, assigned_profile) VALUES ('n', 'Day')",
                                "INSERT INTO vouchers (batch_id, username, hashed_pin, profile_name) VALUES ('B', 'n', 'h', 'D')",
                                "INSERT INTO transactions (reference_id, amount, transaction_type) VALUES ('n', 1, 't')",
                                "INSERT INTO audit_logs (action, performed_by) VALUES ('n', 'x')",
                                "INSERT INTO provisioning_jobs (job_id, job_type, payload) VALUES ('n', 't', '{}')"})
            s.customStatement(QString::fromLatin1(sql));
    });
    // If the purge had cleared the counters, SQLite would go on from the highest id still present
    // and could reuse the id of a deleted row.
    for (const QString& table : autoIncremented)
        EXPECT_GT(runJob(db, [table](DbSession& s) {
                      return s.selectValue(QStringLiteral("SELECT id FROM ") + table +
                                           QStringLiteral(" WHERE tenant_id = 'PWHOPE_482'")).toInt();
                  }),
                  highestIds[table])
            << table.toStdString();

    // A second purge of what is left of them succeeds too.
    sync(SystemDatabase(db).purgeAllTransactionalData());
}

TEST(Purge, AFailingStatementKeepsEveryRow)
{
    struct Case {
        const char* name;
        const char* damage;
    };
    // Each case makes one statement of the purge fail. In the first two, a row of another tenant
    // is not deleted and still refers to a shop or client that is, which breaks the foreign key.
    // In the third, a statement names a table that does not exist.
    const std::vector<Case> cases{
        {"a receivable of another tenant still references a shop",
         "INSERT INTO accounts_receivable (id, tenant_id, merchant_id, reference_id, voucher_count, "
         "total_retail_value, wholesale_cost, amount_due, operator_hash) VALUES ('AR2', 'OTHER', 'S2', 'REF2', 1, "
         "1, 1, 1, 'op')"},
        {"a transaction of another tenant still references a client",
         "INSERT INTO transactions (tenant_id, reference_id, amount, transaction_type, client_id) VALUES ('OTHER', "
         "'TX3', 1, 't', 1)"},
        {"a table is missing", "DROP TABLE pending_shop_adjustments_table"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a folder of its own, since the damage stays in the database.
        AppDatabase db(dbFolder() + QStringLiteral("/case") + QString::number(n++));
        seedEverything(db);
        runJob(db, [c](DbSession& s) { s.customStatement(QString::fromLatin1(c.damage)); });
        QStringList tables = kAllTables;
        // A dropped table cannot be read, so it is left out of the snapshots.
        if (QByteArray(c.damage).startsWith("DROP"))
            tables.removeAll(QStringLiteral("pending_shop_adjustments_table"));
        // Taken after the damage, so that the added row is part of what must be kept.
        const auto before = snapshot(db, tables);
        EXPECT_THROW(sync(SystemDatabase(db).purgeAllTransactionalData()), std::exception);
        // Deletes that had succeeded before the failing statement must be undone as well, so the
        // purge has to run as one transaction.
        EXPECT_EQ(snapshot(db, tables), before);
    }
}

TEST(Purge, AnEmptyDatabaseIsPurgedWithoutError)
{
    AppDatabase db(dbFolder());
    sync(SystemDatabase(db).purgeAllTransactionalData());
    EXPECT_EQ(countRows(db, QStringLiteral("shops")), 0);
}

TEST(Branding, TheLogoIsTheDecodedSettingOrNothing)
{
    auto db = std::make_shared<AppDatabase>(dbFolder());
    // The repository is built without arguments and finds its database through the locator, so the
    // registration comes before it.
    getIt().registerSingleton<AppDatabase>(db);
    BrandingRepository branding;
    EXPECT_EQ(sync(branding.getLogoBytes()), std::nullopt);  // no row

    // The key stays the same, so each call replaces the value of the case before.
    const auto setLogo = [&](const QString& value) {
        runJob(*db, [value](DbSession& s) {
            s.customStatement(QStringLiteral("INSERT OR REPLACE INTO system_settings (key, value) VALUES "
                                             "('branding.logo_base64', ?)"),
                              {value});
        });
    };
    // Text that is not valid base64 gives no logo at all, not the bytes that could be decoded. In
    // the last case twelve characters with one pad give eight bytes.
    const std::vector<std::pair<QString, std::optional<QByteArray>>> cases{
        {QString(), std::nullopt},
        {QStringLiteral("not base64!"), std::nullopt},
        {QStringLiteral("iVBORw0KGgo="), QByteArray("\x89PNG\r\n\x1a\n")},
    };
    for (const auto& [value, expected] : cases) {
        setLogo(value);
        EXPECT_EQ(sync(branding.getLogoBytes()), expected) << value.toStdString();
    }
}
