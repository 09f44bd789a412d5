// Row types and insert types: reading rows, JSON and text forms, column maps, the integrity
// check before a write, defaults and conflict modes of typed inserts.

#include "local_data_helpers.h"

#include "core/data/local/app_database.h"
#include "core/data/local/companion_ref.h"
#include "core/data/local/integrity_check.h"
#include "core/data/local/tables/accounts_receivable_table.h"
#include "core/data/local/tables/audit_logs_table.h"
#include "core/data/local/tables/clients_table.h"
#include "core/data/local/tables/ledger_entries_table.h"
#include "core/data/local/tables/local_router_backups_table.h"
#include "core/data/local/tables/online_package_configs_table.h"
#include "core/data/local/tables/online_vending_sales_table.h"
#include "core/data/local/tables/pending_shop_adjustments_table_table.h"
#include "core/data/local/tables/provisioning_jobs_table.h"
#include "core/data/local/tables/shop_credit_ledger_table.h"
#include "core/data/local/tables/shop_credit_limits_table.h"
#include "core/data/local/tables/shop_transactions_table_table.h"
#include "core/data/local/tables/shops_table.h"
#include "core/data/local/tables/system_settings_table.h"
#include "core/data/local/tables/tenants_table.h"
#include "core/data/local/tables/transactions_table.h"
#include "core/data/local/tables/vouchers_table.h"
#include "core/utils/clock.h"

#include <nlohmann/json.hpp>

#include <QTimeZone>

using namespace kiv;
using namespace kiv::test;

namespace {

// The table name is joined into the SQL text because SQLite cannot bind a name as a parameter, so
// callers pass fixed names such as "vouchers".
std::int64_t count(AppDatabase& db, const QString& table)
{
    return runJob(db, [table](DbSession& s) {
        return s.selectValue(QStringLiteral("SELECT count(*) FROM ") + table).toInt();
    });
}

// A row whose column i holds the text of `values[i]`.
SqlRow makeRow(const QStringList& names, std::vector<SqlValue> values)
{
    // Names and values are matched by position, so both lists must have the same length and order.
    // A name may carry a prefix, as in "v.id", when the reading side is given the alias "v".
    return SqlRow(std::make_shared<SqlColumns>(std::vector<QString>(names.begin(), names.end())), std::move(values));
}

// The JSON keys and the companion's text of one table, checked against its description.
template <typename R, typename C>
void expectFieldsFollowColumns(const char* companionName)
{
    // The expected lists are built from the table description alone, in its column order. A field
    // that the row type or the insert type leaves out, renames or moves then shows up as a
    // difference.
    const TableInfo& table = R::table();
    std::vector<std::string> expectedKeys;
    QStringList expectedText;
    for (const ColumnInfo& c : table.columns()) {
        expectedKeys.push_back(c.field.toStdString());
        // A default-built insert type has no column present, so each field prints as its name and
        // "Value.absent()".
        expectedText << c.field + QStringLiteral(": Value.absent()");
    }
    // The rowid field belongs to the insert type's text only. It is not added to the expected JSON
    // keys, so a row type that wrote it would fail the key comparison.
    if (table.hasRowidField())
        expectedText << QStringLiteral("rowid: Value.absent()");

    std::vector<std::string> keys;
    // The ordered JSON type keeps keys in the order they were written. The plain nlohmann::json
    // type sorts them by name, which would hide a wrong column order.
    const nlohmann::ordered_json json = R{}.toJson();
    for (const auto& item : json.items())
        keys.push_back(item.key());
    EXPECT_EQ(keys, expectedKeys) << table.name().toStdString();
    // The type name is passed in by the caller because it is part of the printed text and the
    // table description is not asked for it.
    EXPECT_EQ(C{}.toString(), QString::fromLatin1(companionName) + QLatin1Char('(') +
                                  expectedText.join(QStringLiteral(", ")) + QLatin1Char(')'));
}

}  // namespace

TEST(Records, EveryTableHasRowAndInsertTypesInColumnOrder)
{
    // Row and insert types are paired by hand here, and their names don't always match, as with
    // ArRecord and AccountsReceivableCompanion. A new table is covered only once it gets its own
    // line.
    expectFieldsFollowColumns<TenantRecord, TenantsCompanion>("TenantsCompanion");
    expectFieldsFollowColumns<ClientRecord, ClientsCompanion>("ClientsCompanion");
    expectFieldsFollowColumns<VoucherRecord, VouchersCompanion>("VouchersCompanion");
    expectFieldsFollowColumns<TransactionRecord, TransactionsCompanion>("TransactionsCompanion");
    expectFieldsFollowColumns<AuditLogRecord, AuditLogsCompanion>("AuditLogsCompanion");
    expectFieldsFollowColumns<ProvisioningJobRecord, ProvisioningJobsCompanion>("ProvisioningJobsCompanion");
    expectFieldsFollowColumns<ShopRecord, ShopsCompanion>("ShopsCompanion");
    expectFieldsFollowColumns<ShopTransactionRecord, ShopTransactionsTableCompanion>("ShopTransactionsTableCompanion");
    expectFieldsFollowColumns<LedgerEntryRecord, LedgerEntriesCompanion>("LedgerEntriesCompanion");
    expectFieldsFollowColumns<ShopCreditRecord, ShopCreditLedgerCompanion>("ShopCreditLedgerCompanion");
    expectFieldsFollowColumns<ShopCreditLimitRecord, ShopCreditLimitsCompanion>("ShopCreditLimitsCompanion");
    expectFieldsFollowColumns<ArRecord, AccountsReceivableCompanion>("AccountsReceivableCompanion");
    expectFieldsFollowColumns<PendingShopAdjustmentRecord, PendingShopAdjustmentsTableCompanion>(
        "PendingShopAdjustmentsTableCompanion");
    expectFieldsFollowColumns<SystemSettingRecord, SystemSettingsCompanion>("SystemSettingsCompanion");
    expectFieldsFollowColumns<OnlinePackageConfigRecord, OnlinePackageConfigsCompanion>("OnlinePackageConfigsCompanion");
    expectFieldsFollowColumns<OnlineVendingSaleRecord, OnlineVendingSalesCompanion>("OnlineVendingSalesCompanion");
    expectFieldsFollowColumns<RouterBackupRecord, LocalRouterBackupsCompanion>("LocalRouterBackupsCompanion");
}

TEST(Records, AVoucherRowReadsIntoItsFieldsAndWritesJsonInMilliseconds)
{
    // The names are in the form a joined query gives them, with the alias in front. fromRow gets
    // the same alias and must find "v.id" for the field id.
    const QStringList names = {"v.id", "v.tenant_id", "v.batch_id", "v.username", "v.hashed_pin", "v.profile_name",
                               "v.price", "v.status", "v.sequence_number", "v.assigned_shop_id", "v.sync_pending",
                               "v.purged_from_router", "v.provisioning_engine", "v.generated_at", "v.last_synced_at"};
    // The values are in their stored form: flags as 1 and 0, the time as seconds since the epoch,
    // and null for the two optional columns that are not set.
    const SqlRow row = makeRow(names, {7, "PWHOPE_482", "B1", "1234", "h", "1GB", 5.0, 1, nullptr, "S1", 1, 0,
                                       "hotspot", 1700000000, nullptr});
    const VoucherRecord card = VoucherRecord::fromRow(row, QStringLiteral("v"));
    EXPECT_EQ(card.id, 7);
    EXPECT_EQ(card.batchId, QStringLiteral("B1"));
    EXPECT_EQ(card.username, QStringLiteral("1234"));
    EXPECT_EQ(card.profileName, QStringLiteral("1GB"));
    EXPECT_EQ(card.status, 1);
    // A null in an optional column reads as an empty optional, not as 0, so a card without a
    // number can be told from one numbered 0.
    EXPECT_FALSE(card.sequenceNumber.has_value());
    EXPECT_EQ(card.assignedShopId, QStringLiteral("S1"));
    EXPECT_TRUE(card.syncPending);
    EXPECT_FALSE(card.purgedFromRouter);
    EXPECT_EQ(card.provisioningEngine, QStringLiteral("hotspot"));
    EXPECT_EQ(card.generatedAt.toSecsSinceEpoch(), 1700000000);

    // The comparison is on the dumped text, so key order and number form count too. The stored
    // 1700000000 seconds become 1700000000000 milliseconds, 5.0 keeps its decimal, and empty
    // optionals are written as null instead of being left out.
    EXPECT_EQ(card.toJson().dump(),
              R"({"id":7,"tenantId":"PWHOPE_482","batchId":"B1","username":"1234","hashedPin":"h","profileName":"1GB",)"
              R"("price":5.0,"status":1,"sequenceNumber":null,"assignedShopId":"S1","syncPending":true,)"
              R"("purgedFromRouter":false,"provisioningEngine":"hotspot","generatedAt":1700000000000,"lastSyncedAt":null})");
    // The text form prints local time, so the expected part is worked out with the zone of the
    // machine running the test. A fixed string would pass in one zone only.
    const QString local = QDateTime::fromSecsSinceEpoch(1700000000).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    EXPECT_EQ(card.toString(),
              QStringLiteral("VoucherRecord(id: 7, tenantId: PWHOPE_482, batchId: B1, username: 1234, hashedPin: h, "
                             "profileName: 1GB, price: 5.0, status: 1, sequenceNumber: null, assignedShopId: S1, "
                             "syncPending: true, purgedFromRouter: false, provisioningEngine: hotspot, generatedAt: ") +
                  local + QStringLiteral(", lastSyncedAt: null)"));

    // The column map leaves out the null fields.
    const ColumnMap columns = card.toColumns();
    // Of the 15 columns read, sequence_number and last_synced_at are null, which leaves 13.
    EXPECT_EQ(columns.size(), 13u);
    EXPECT_EQ(columns.front(), (std::pair<QString, SqlValue>(QStringLiteral("id"), 7)));

    // Equal rows are equal and hash alike; one changed field makes them differ.
    VoucherRecord same = VoucherRecord::fromRow(row, QStringLiteral("v"));
    // The second read goes through the same row again, so equality here compares field values and
    // not one shared object.
    EXPECT_EQ(same, card);
    EXPECT_EQ(same.hashCode(), card.hashCode());
    same.price = 5.5;
    EXPECT_NE(same, card);
}

TEST(Records, ANullInARequiredColumnFailsTheRead)
{
    // No alias is passed to fromRow this time, so the column names stand without a prefix.
    const SqlRow row = makeRow({"key", "value"}, {"k", nullptr});
    try {
        SystemSettingRecord::fromRow(row);
        // FAIL() records the failure and returns from the test without throwing, so the catch
        // block below cannot swallow it.
        FAIL() << "a NULL value must not read into a required field";
    } catch (const std::exception& e) {
        // The message has to name the column, so that a bad row can be traced to its cause.
        EXPECT_NE(std::string(e.what()).find("value"), std::string::npos) << e.what();
    }
}

TEST(Records, InsertTypesCompareByTheirPresentColumns)
{
    // insert() takes the columns that have no default, and everything else starts out absent.
    // Setting a field afterwards makes it present.
    auto job = ProvisioningJobsCompanion::insert(QStringLiteral("j1"), QStringLiteral("batch_add_vouchers"),
                                                 QStringLiteral("{}"));
    job.targetRouterId = std::nullopt;  // present, with null
    // A present null stays in the column map as an empty SqlValue, so the write sets the column to
    // NULL. This differs from a row type's toColumns(), which drops its null fields.
    EXPECT_EQ(job.toColumns(),
              (ColumnMap{{QStringLiteral("job_id"), "j1"},
                         {QStringLiteral("job_type"), "batch_add_vouchers"},
                         {QStringLiteral("payload"), "{}"},
                         {QStringLiteral("target_router_id"), SqlValue()}}));
    // The text form keeps the two states apart as well: "Value(null)" for a column set to null,
    // "Value.absent()" for one that the statement will not mention.
    EXPECT_EQ(job.toString(),
              QStringLiteral("ProvisioningJobsCompanion(id: Value.absent(), tenantId: Value.absent(), jobId: Value(j1), "
                             "jobType: Value(batch_add_vouchers), payload: Value({}), retryCount: Value.absent(), "
                             "status: Value.absent(), createdAt: Value.absent(), lastAttemptAt: Value.absent(), "
                             "targetRouterId: Value(null))"));

    auto other = ProvisioningJobsCompanion::insert(QStringLiteral("j1"), QStringLiteral("batch_add_vouchers"),
                                                   QStringLiteral("{}"));
    EXPECT_NE(other, job);  // absent is not the same as present with null
    other.targetRouterId = std::nullopt;
    EXPECT_EQ(other, job);
    // Equal values must hash alike, or a hashed container would treat them as two entries.
    EXPECT_EQ(other.hashCode(), job.hashCode());
}

TEST(Records, AnInsertMissingRequiredColumnsFailsBeforeAnySqlAndWritesNothing)
{
    AppDatabase db(dbFolder());
    // The card is built field by field instead of through insert(), which is the only way here to
    // leave required columns out.
    VouchersCompanion card;
    card.username = QStringLiteral("1234");
    card.price = 5.0;
    const QString error = jobError(db, [card](DbSession& s) { s.insert(card); });
    // The message lists every missing column in table order, not just the first. Columns with a
    // default, such as tenantId and status, are absent too but are not named, because the database
    // can fill them.
    EXPECT_EQ(error, QStringLiteral("Sorry, ") + card.toString() +
                         QStringLiteral(" cannot be used for that because: \n"
                                        "• batchId: This value was required, but isn't present\n"
                                        "• hashedPin: This value was required, but isn't present\n"
                                        "• profileName: This value was required, but isn't present\n"));
    // A count of 0 shows that the refused insert left no row behind.
    EXPECT_EQ(count(db, QStringLiteral("vouchers")), 0);

    // The same value passes the check as an update.
    EXPECT_EQ(runJob(db, [card](DbSession& s) { return s.update(card, QStringLiteral("id = ?"), {1}); }), 0);
}

TEST(Records, TheIntegrityCheckNamesNullsAndLengths)
{
    // Each case starts from a valid client and changes only the username, so the expected failure
    // text can hold one line at most.
    struct Case {
        const char* name;
        std::function<void(ClientsCompanion&)> change;
        QString failure;  // empty: passes
    };
    const QString nullMessage = QStringLiteral(
        "• username: This column is not nullable and doesn't have a default value. Null fields thus can't be "
        "inserted.\n");
    // The cases sit on both sides of each limit: lengths 1 and 100 pass, lengths 0 and 101 fail.
    const std::vector<Case> cases = {
        {"one character", [](ClientsCompanion& c) { c.username = QStringLiteral("a"); }, {}},
        {"a hundred", [](ClientsCompanion& c) { c.username = QString(100, QLatin1Char('a')); }, {}},
        {"empty", [](ClientsCompanion& c) { c.username = QString(); },
         QStringLiteral("• username: Must at least be 1 characters long.\n")},
        {"too long", [](ClientsCompanion& c) { c.username = QString(101, QLatin1Char('a')); },
         QStringLiteral("• username: Must at most be 100 characters long.\n")},
    };
    for (const Case& test : cases) {
        // The starting name "x" is itself valid, so whatever the check reports comes from the
        // change the case makes.
        ClientsCompanion client = ClientsCompanion::insert(QStringLiteral("x"), QStringLiteral("profile"));
        test.change(client);
        // The reference is taken after the change, so that the check looks at the new username. A
        // default QString counts as text of length 0 here and not as NULL, which is why the
        // "empty" case expects the length message.
        CompanionRef ref = CompanionRef::of(client);
        try {
            checkIntegrity(ref, WriteKind::Insert);
            // This line is reached only when the check did not throw, which is right only for a
            // case without a failure text.
            EXPECT_TRUE(test.failure.isEmpty()) << test.name;
        } catch (const InvalidDataError& e) {
            // Matching from "because:" to the end of the message means that the one expected line
            // is the whole list. A second complaint before or after it would fail the case.
            EXPECT_TRUE(e.message().endsWith(QStringLiteral("because: \n") + test.failure)) << test.name;
        }
    }
    // A present NULL in a NOT NULL column (a typed field cannot hold one; the check still names it).
    ClientsCompanion client = ClientsCompanion::insert(QStringLiteral("x"), QStringLiteral("profile"));
    CompanionRef ref = CompanionRef::of(client);
    // nulls is a bit mask with one bit for each column index, so a column at index 3 would be 1 <<
    // 3 = 8. The shift starts from a 64-bit one, so that indexes above 31 work too.
    ref.nulls = std::uint64_t(1) << ClientsTable::info().indexOf(QStringLiteral("username"));
    try {
        // The check runs as an update to show that a null is refused there as well, although an
        // update may leave required columns absent.
        checkIntegrity(ref, WriteKind::Update);
        FAIL();
    } catch (const InvalidDataError& e) {
        EXPECT_TRUE(e.message().endsWith(nullMessage)) << e.message().toStdString();
    }
}

TEST(Records, AMinimalCardTakesTheColumnDefaults)
{
    AppDatabase db(dbFolder());
    // The clock is read before the insert and again after the read. The default for generated_at
    // must fall between the two, and since all three are whole seconds, equal values are allowed.
    const std::int64_t before = QDateTime::currentSecsSinceEpoch();
    const VoucherRecord card = runJob(db, [](DbSession& s) {
        // insert() gives back the id of the new row, which the same job uses to read the card
        // again. Only the four required columns are set, so the other values checked below come
        // from the table's defaults.
        const std::int64_t id = s.insert(VouchersCompanion::insert(QStringLiteral("B1"), QStringLiteral("1234"),
                                                                   QStringLiteral("hash"), QStringLiteral("1GB")));
        return s.select<VoucherRecord>(QStringLiteral("SELECT * FROM vouchers WHERE id = ?"), {id}).at(0);
    });
    EXPECT_EQ(card.status, 0);
    EXPECT_EQ(card.price, 0.0);
    EXPECT_EQ(card.tenantId, QStringLiteral("PWHOPE_482"));
    EXPECT_EQ(card.provisioningEngine, QStringLiteral("usermanager"));
    EXPECT_FALSE(card.syncPending);
    EXPECT_FALSE(card.purgedFromRouter);
    EXPECT_FALSE(card.sequenceNumber.has_value());
    EXPECT_FALSE(card.assignedShopId.has_value());
    EXPECT_GE(card.generatedAt.toSecsSinceEpoch(), before);
    EXPECT_LE(card.generatedAt.toSecsSinceEpoch(), QDateTime::currentSecsSinceEpoch());
}

TEST(Records, DateTimesAreStoredInWholeSecondsAndReadBackInLocalTime)
{
    AppDatabase db(dbFolder());
    // The 999 milliseconds tell cutting off from rounding: cut off, the time reads back as
    // 10:00:00, while rounding would give 10:00:01.
    const QDateTime written(QDate(2024, 3, 1), QTime(10, 0, 0, 999));
    const LedgerEntryRecord entry = runJob(db, [written](DbSession& s) {
        s.insert(LedgerEntriesCompanion::insert(QStringLiteral("e1"), QStringLiteral("expense"),
                                                QStringLiteral("rent"), 100.0, written));
        return s.select<LedgerEntryRecord>(QStringLiteral("SELECT * FROM ledger_entries")).at(0);
    });
    EXPECT_EQ(entry.date, QDateTime(QDate(2024, 3, 1), QTime(10, 0, 0)));
    // Equal QDateTime values can still differ in their time spec, so local time is checked on its
    // own.
    EXPECT_EQ(entry.date.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(entry.operatorHash, QString());  // the empty-text default
    // The JSON value is the stored second times 1000, so the 999 milliseconds are missing there as
    // well.
    EXPECT_EQ(entry.toJson()["date"].get<std::int64_t>(), written.toSecsSinceEpoch() * 1000);
}

TEST(Records, BooleanColumnsRefuseAnythingButZeroAndOne)
{
    AppDatabase db(dbFolder());
    // Each table needs a row before its flag can be tested. SQLite evaluates a CHECK for the rows
    // an UPDATE touches, so on an empty table the statement would succeed and prove nothing.
    runJob(db, [](DbSession& s) {
        s.customStatement(QStringLiteral("INSERT INTO shops (id, name) VALUES ('s1', 'Shop')"));
        s.customStatement(QStringLiteral("INSERT INTO vouchers (batch_id, username, hashed_pin, profile_name) "
                                         "VALUES ('b', 'u', 'h', 'p')"));
        s.customStatement(QStringLiteral("INSERT INTO shop_credit_limits (shop_id) VALUES ('s1')"));
        s.customStatement(QStringLiteral("INSERT INTO online_package_configs (template_id, profile_name) "
                                         "VALUES ('t', 'p')"));
    });
    const std::vector<std::pair<QString, QString>> columns = {{"vouchers", "sync_pending"},
                                                              {"vouchers", "purged_from_router"},
                                                              {"shops", "is_archived"},
                                                              {"shop_credit_limits", "is_enabled"},
                                                              {"online_package_configs", "is_online_enabled"}};
    for (const auto& [table, column] : columns) {
        // The names are filled into the text because they cannot be bound. The value 2 is the
        // smallest whole number above the two allowed ones.
        const QString sql = QStringLiteral("UPDATE %1 SET %2 = 2").arg(table, column);
        const QString error = jobError(db, [sql](DbSession& s) { s.customStatement(sql); });
        EXPECT_TRUE(error.contains(QStringLiteral("CHECK constraint failed"))) << sql.toStdString();
    }
}

TEST(Records, ConflictModesOfTypedInserts)
{
    AppDatabase db(dbFolder());
    // The address is set here but left out of the later "Renamed" value. It shows which conflict
    // modes keep a column that the new value does not mention.
    auto shop = ShopsCompanion::insert(QStringLiteral("s1"), QStringLiteral("Shop"));
    shop.address = QStringLiteral("Main street");
    runJob(db, [shop](DbSession& s) {
        s.insert(shop);
        // Archiving the shop moves the flag away from its default of 0, so that a reset by the
        // replace can be seen.
        s.customStatement(QStringLiteral("UPDATE shops SET is_archived = 1"));
    });

    // A plain insert of an existing key fails; insert-or-ignore keeps the row as it is.
    EXPECT_TRUE(jobError(db, [shop](DbSession& s) { s.insert(shop); }).contains(QStringLiteral("UNIQUE")));
    // Only the id and the name are present in this value, with the id of the stored shop, so each
    // insert below runs into the existing key.
    const auto renamed = ShopsCompanion::insert(QStringLiteral("s1"), QStringLiteral("Renamed"));
    // An ignored insert reports 0 instead of a row id, which is how a caller can tell that nothing
    // was written.
    EXPECT_EQ(runJob(db, [renamed](DbSession& s) { return s.insert(renamed, InsertMode::InsertOrIgnore); }), 0);

    // An upsert sets only the present columns; a replace writes the whole row anew.
    auto read = [&db] {
        return runJob(db, [](DbSession& s) { return s.select<ShopRecord>(QStringLiteral("SELECT * FROM shops")).at(0); });
    };
    // The conflict on the id turns the insert into an update of the name. The address and the
    // archived flag are absent from the value and keep what is stored.
    runJob(db, [renamed](DbSession& s) { s.insert(renamed, InsertMode::Upsert); });
    ShopRecord stored = read();
    EXPECT_EQ(stored.name, QStringLiteral("Renamed"));
    EXPECT_EQ(stored.address, QStringLiteral("Main street"));
    EXPECT_TRUE(stored.isArchived);

    // SQLite carries out a replace by deleting the old row and inserting a new one. The absent
    // columns therefore fall back to their defaults: no address, not archived, and "No Location".
    runJob(db, [renamed](DbSession& s) { s.insert(renamed, InsertMode::InsertOrReplace); });
    stored = read();
    EXPECT_FALSE(stored.address.has_value());
    EXPECT_FALSE(stored.isArchived);
    EXPECT_EQ(stored.location, QStringLiteral("No Location"));
}
