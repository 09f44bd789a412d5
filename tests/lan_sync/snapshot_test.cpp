// The full snapshot: the PC's export, its trip as JSON text, and the phone's apply.

#include "sync_seed.h"

#include "core/data/local/analytics_hour_summary.h"
#include "core/di/service_locator.h"
#include "core/security/credential_vault.h"
#include "core/utils/json_fields.h"
#include "features/accounts/data/approval_service.h"
#include "features/accounts/data/rbac_provider.h"
#include "providers/settings_provider.h"

#include <QSignalSpy>
#include <QTest>

using namespace kiv;
using namespace kiv::test;

namespace {

// Takes the snapshot from the PC's export, through JSON text, to the phone's apply, and compares
// both devices afterwards. The two helpers supply a key order for comparing rows and the member
// names in their written order. The tests cover value types, replaced and kept state, batching
// inside one transaction, refused and failed applies, and the reload of objects that hold
// settings, users or approvals. An apply checks the snapshot, writes preferences and tables,
// reloads the holders and returns a baseline, with a flag raised meanwhile that must be down again
// at the end.
std::string orderOf(const SyncTableSpec& spec)
{
    std::string order;
    // A separator goes before every column but the first: the key columns date and username give
    // "date, username".
    for (const std::string& column : spec.pkColumns)
        order += (order.empty() ? "" : ", ") + column;
    return order;
}

// Returns the names as a list in iteration order, so comparing two results checks the order of the
// members as well as their presence.
QStringList snapshotTestMemberNames(const Json& object)
{
    QStringList names;
    for (auto it = object.begin(); it != object.end(); ++it)
        names << QString::fromStdString(it.key());
    return names;
}

}  // namespace

TEST(SyncSnapshot, ThePcsStateBecomesThePhonesWithItsTypes)
{
    FakeClock fake(1'710'000'000'000);
    setClock(&fake);
    Device pc(QStringLiteral("pc")), phone(QStringLiteral("phone"));
    seedPc(pc);
    // What the phone had: synced state is replaced, the rest stays.
    phone.exec(QStringLiteral("INSERT INTO shops (id, name) VALUES ('S9', 'Phone only')"));
    // The locale is not a synced preference and must survive. The DNS name below is synced and
    // unset on the PC, so it must go.
    phone.prefs->setString(QStringLiteral("kiv_locale"), QStringLiteral("ar"));
    phone.prefs->setString(QStringLiteral("hotspot_dns"), QStringLiteral("phone.local"));
    // The PC has no router username, so this entry must be deleted. The bot token is not among the
    // synced vault keys and must stay.
    phone.store.values().insert(QStringLiteral("router_username"), QStringLiteral("admin"));
    phone.store.values().insert(QStringLiteral("net.kiv.telegram_bot_token"), QStringLiteral("t"));

    const Json snapshot = sync(LanSyncProtocol::exportFullSnapshot(7, pc.context));
    EXPECT_EQ(snapshotTestMemberNames(snapshot), (QStringList{"revision", "timestamp", "tables", "prefs", "vault"}));
    EXPECT_EQ(snapshot["revision"], 7);
    EXPECT_EQ(snapshot["timestamp"], 1'710'000'000'000);
    QStringList tableOrder;
    for (const SyncTableSpec& spec : LanSyncProtocol::syncedTables())
        tableOrder << QString::fromStdString(spec.tableName);
    EXPECT_EQ(snapshotTestMemberNames(snapshot["tables"]), tableOrder);
    // The PC holds 310 of these rows but only the 300 with the highest ids travel, so ids 1 to 10
    // stay behind.
    EXPECT_EQ(snapshot["tables"]["modem_snapshots"].size(), 300u);
    EXPECT_EQ(snapshot["tables"]["modem_snapshots"][0]["id"], 310);  // highest first
    // The sequence number is 2^53 + 1, which a double cannot hold: passing through one would give
    // 9007199254740992. The price keeps its ".0", so it comes back as a real and not an integer.
    EXPECT_EQ(text(snapshot["tables"]["vouchers"][0]),
              "{\"id\":1,\"tenant_id\":\"PWHOPE_482\",\"batch_id\":\"B1\",\"username\":\"U1\",\"hashed_pin\":\"h1\","
              "\"profile_name\":\"Gold\",\"price\":5.0,\"status\":0,\"sequence_number\":9007199254740993,"
              "\"assigned_shop_id\":null,\"sync_pending\":0,\"purged_from_router\":0,\"provisioning_engine\":"
              "\"usermanager\",\"generated_at\":1700000000,\"last_synced_at\":null}");
    // An unset preference is exported as null, not left out. Null tells the phone to remove its
    // own value, while a missing member would keep it.
    EXPECT_TRUE(snapshot["prefs"]["hotspot_dns"].is_null());
    EXPECT_EQ(text(snapshot["vault"]),
              "{\"router_host\":\"192.168.88.1\",\"router_port\":\"443\",\"router_username\":null,"
              "\"router_password\":\"s3cret\",\"router_use_ssl\":null,\"router_pending_host\":null,"
              "\"router_pending_port\":null,\"router_pending_username\":null,\"router_pending_password\":null,"
              "\"router_pending_use_ssl\":null}");

    const LanSyncBaseline baseline = sync(LanSyncProtocol::applyFullSnapshotToPhone(overTheWire(snapshot), phone.context));

    for (const SyncTableSpec& spec : LanSyncProtocol::syncedTables()) {
        const std::string order = orderOf(spec);
        QStringList expected = pc.rows(spec.tableName, order);
        // The PC's rows come in ascending id order, so this drops ids 1 to 10, which were not
        // sent.
        if (spec.tableName == "modem_snapshots")
            expected = expected.mid(10);
        // Each table is replaced whole, so the shop that only the phone had is gone as well.
        EXPECT_EQ(phone.rows(spec.tableName, order), expected) << spec.tableName;
    }
    EXPECT_EQ(text(LanSyncProtocol::readSyncedPrefs(*phone.prefs)), text(LanSyncProtocol::readSyncedPrefs(*pc.prefs)));
    // The variant's type is checked because an equal number stored as another kind would make a
    // later strict read fail.
    EXPECT_TRUE(std::holds_alternative<double>(*phone.prefs->get(QStringLiteral("financial_opening_balance_v1"))));
    EXPECT_TRUE(std::holds_alternative<bool>(*phone.prefs->get(QStringLiteral("retention_auto_enabled"))));
    EXPECT_FALSE(phone.prefs->containsKey(QStringLiteral("hotspot_dns")));  // null on the PC
    EXPECT_EQ(phone.prefs->getString(QStringLiteral("kiv_locale")), QStringLiteral("ar"));
    EXPECT_EQ(phone.store.values().value(QStringLiteral("router_password")), QStringLiteral("s3cret"));
    EXPECT_FALSE(phone.store.values().contains(QStringLiteral("router_username")));
    EXPECT_EQ(phone.store.values().value(QStringLiteral("net.kiv.telegram_bot_token")), QStringLiteral("t"));

    // The baseline returned by the apply must equal one captured on the PC, so right after a full
    // sync the phone has no difference to report.
    EXPECT_TRUE(baseline == sync(LanSyncProtocol::captureCurrentBaseline(pc.context)));
    // The row texts cover 13 tables, fewer than the snapshot carries. Vouchers also have a short
    // state by id, and the audit log is represented by its highest id.
    EXPECT_EQ(baseline.tableRowJsonByPk.size(), 13u);
    EXPECT_EQ(baseline.voucherStateById.size(), 3u);
    EXPECT_EQ(baseline.maxAuditLogId, 1);
    // A text that looks like a number must stay a text: read as a number, "007" would become 7 and
    // the row would seem changed.
    EXPECT_EQ(baseline.tableRowJsonByPk.at("system_settings").at("ap_aliases_json"),
              "{\"key\":\"ap_aliases_json\",\"value\":\"007\"}");
    EXPECT_FALSE(LanSyncProtocol::isApplyingSync());
}

// The server sends the text written straight from the rows: it must be the value's own bytes,
// for every kind of stored value, between the members a push reply puts around it.
TEST(SyncSnapshot, TheTextFromTheRowsIsTheValuesOwnBytes)
{
    // The snapshot carries the current time, so the clock must stand still for the separate
    // exports below to be equal byte for byte.
    FakeClock fake(1'710'000'000'000);
    setClock(&fake);
    Device pc(QStringLiteral("pc"));
    seedPc(pc);
    // Puts into one row what JSON must escape or pass through: a quote and backslashes in the key,
    // then a newline, control character 1, a tab, character 127, Arabic letters and an emoji.
    pc.exec(QStringLiteral("INSERT INTO shops (id, name) VALUES ('q\"b\\\\', 'a' || char(10, 1, 9, 127) || "
                           "'\u0645\u062D\u0644 \U0001F600')"));
    // Gives the three cards a plain fraction, a real large enough for an exponent, and 9e999,
    // which SQLite stores as infinity. The sequence number is one above the lowest 64-bit integer.
    pc.exec(QStringLiteral("UPDATE vouchers SET price = CASE id WHEN 1 THEN 0.1 WHEN 2 THEN 1e21 ELSE 9e999 END, "
                           "sequence_number = -9223372036854775807"));

    const std::string expected = text(sync(LanSyncProtocol::exportFullSnapshot(7, pc.context))).toStdString();
    EXPECT_EQ(sync(LanSyncProtocol::exportFullSnapshotText(7, pc.context)), expected);
    // The two extra texts are put before and after the snapshot unchanged, so the caller must pass
    // pieces that form valid JSON together.
    EXPECT_EQ(sync(LanSyncProtocol::exportFullSnapshotText(7, pc.context, "{\"a\":", "}")), "{\"a\":" + expected + "}");
    EXPECT_NE(expected.find(R"("name":"a\n\u0001\t)"), std::string::npos);  // the case above is there
    EXPECT_NE(expected.find(R"("price":1e+21)"), std::string::npos);
    EXPECT_NE(expected.find(R"("price":null)"), std::string::npos);  // an infinity has no JSON text
}

TEST(SyncSnapshot, AnAbsentMemberKeepsAndAnEmptyArrayEmpties)
{
    Device pc(QStringLiteral("pc")), phone(QStringLiteral("phone"));
    seedPc(pc);
    sync(LanSyncProtocol::applyFullSnapshotToPhone(overTheWire(sync(LanSyncProtocol::exportFullSnapshot(1, pc.context))),
                                                   phone.context));
    const QStringList shops = phone.rows("shops");
    // Makes sure there are shops to lose, otherwise the later "unchanged" check would prove
    // nothing.
    ASSERT_EQ(shops.size(), 2);

    // Names one table, as an empty array, and one preference, as null. Other tables, other
    // preferences and the whole vault are missing from it and must stay as the first apply left
    // them.
    sync(LanSyncProtocol::applyFullSnapshotToPhone(
        overTheWire(Json::parse(R"({"tables":{"vouchers":[]},"prefs":{"cfg_username_prefix":null}})")), phone.context));
    EXPECT_TRUE(phone.rows("vouchers").isEmpty());
    EXPECT_EQ(phone.rows("shops"), shops);
    EXPECT_FALSE(phone.prefs->containsKey(QStringLiteral("cfg_username_prefix")));
    EXPECT_TRUE(phone.prefs->containsKey(QStringLiteral("kiv_sys_users")));
    EXPECT_EQ(phone.store.values().value(QStringLiteral("router_host")), QStringLiteral("192.168.88.1"));
}

TEST(SyncSnapshot, CopiedSnapshotsUnderFoldedIdsCountInTheReports)
{
    Device pc(QStringLiteral("pc")), phone(QStringLiteral("phone"));
    seedPc(pc);  // wlan1: ids 11-310 travel, all within the clock hour from 1699999200
    // The phone's own history under ids up to 400, in other hours, folded into the hour summary:
    // the copies' ids are at or below its watermark.
    sync(AnalyticsDatabase(*phone.db).createAllTables());
    // Makes ids 1 to 400 one minute apart, from 1600000060 to 1600024000. That overlaps the copied
    // ids 11 to 310, but lies years before their hour.
    phone.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
                              "INSERT INTO modem_snapshots (id, interface_name, friendly_name, zone, snapshot_at, "
                              "live_users, total_gb) SELECT i, 'ap9', 'Roof', 'Live', 1600000000 + i * 60, 1, i * 0.25 "
                              "FROM n"));
    sync(AnalyticsHourSummary::bringUpToDate(phone.db.get()));

    sync(LanSyncProtocol::applyFullSnapshotToPhone(overTheWire(sync(LanSyncProtocol::exportFullSnapshot(1, pc.context))),
                                                   phone.context));

    AnalyticsDatabase analytics(*phone.db);
    const QDateTime copiedHour = fromEpochSeconds(1699999200);
    const ApPeriodSummary copied = sync(analytics.getApPeriodSummary(copiedHour, copiedHour.addDays(1)));
    // The totals are running counters of id * 0.5, so the hour's use is the last less the first:
    // 155 - 5.5 = 149.5. Counting only ids above the watermark would miss these rows.
    EXPECT_EQ(copied.value(QStringLiteral("wlan1")), (ApPeriodRow{310 * 0.5 - 11 * 0.5, 310}));
    EXPECT_DOUBLE_EQ(sync(analytics.getFleetTotalDataGb(copiedHour, copiedHour.addDays(1))), 149.5 + 1.5);
    // Integer division rounds down to the full hour: 1600000000 becomes 1599998400. One day from
    // there holds all 400 of the phone's own rows.
    const QDateTime ownHour = fromEpochSeconds(1600000000 / 3600 * 3600);
    // Those rows were replaced by the apply, so their folded hours must be gone too, or the report
    // would show use with no rows behind it.
    EXPECT_TRUE(sync(analytics.getApPeriodSummary(ownHour, ownHour.addDays(1))).empty());
    // Folding the listed hours keeps the figures.
    sync(AnalyticsHourSummary::bringUpToDate(phone.db.get()));
    EXPECT_EQ(sync(analytics.getApPeriodSummary(copiedHour, copiedHour.addDays(1))), copied);
}

TEST(SyncSnapshot, ManyRowsGoInBatchesOfAThousandInOneTransaction)
{
    Device pc(QStringLiteral("pc")), phone(QStringLiteral("phone"));
    // 2,500 rows make two full batches and a half one, so the size of the last, short batch is
    // checked too.
    pc.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2500) "
                           "INSERT INTO ledger_entries (id, type, category, amount, date) "
                           "SELECT 'L' || i, 'income', 'sales', i * 1.5, 1700000000 + i FROM n"));
    const auto snapshot = overTheWire(sync(LanSyncProtocol::exportFullSnapshot(1, pc.context)));
    // The trace starts just before the apply, so it holds none of the phone's setup statements.
    StatementTrace trace(*phone.db);
    sync(LanSyncProtocol::applyFullSnapshotToPhone(snapshot, phone.context));

    const QStringList statements = trace.statements();
    // SQLite ignores a change of foreign_keys inside a transaction, so it must be switched off
    // before BEGIN and on again after COMMIT. A statement that is not found gives -1 and breaks
    // the chain of comparisons below.
    const qsizetype off = statements.indexOf(QStringLiteral("PRAGMA foreign_keys = OFF"));
    const qsizetype begin = statements.indexOf(QStringLiteral("BEGIN IMMEDIATE"));
    // Searched from BEGIN onwards, so an earlier transaction's COMMIT is not taken for this one.
    const qsizetype commit = statements.indexOf(QStringLiteral("COMMIT"), begin);
    const qsizetype on = statements.indexOf(QStringLiteral("PRAGMA foreign_keys = ON"));
    ASSERT_TRUE(off >= 0 && off < begin && begin < commit && commit < on) << statements.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(statements.count(QStringLiteral("BEGIN IMMEDIATE")), 1);
    QList<int> rowsPerInsert;
    for (qsizetype i = 0; i < statements.size(); ++i) {
        if (!statements[i].startsWith(QStringLiteral("INSERT OR REPLACE INTO \"ledger_entries\"")))
            continue;
        EXPECT_TRUE(i > begin && i < commit);
        // Rows of one insert are separated by "), (", so 999 separators mean 1,000 rows.
        rowsPerInsert << int(statements[i].count(QStringLiteral("), (")) + 1);
    }
    EXPECT_EQ(rowsPerInsert, (QList<int>{1000, 1000, 500}));
    // Ordered by date because the ids are texts, where L10 sorts before L2. Each row has its own
    // second, so the order is unambiguous.
    EXPECT_EQ(phone.rows("ledger_entries", "date"), pc.rows("ledger_entries", "date"));
}

TEST(SyncSnapshot, ARefusedSnapshotWritesNothing)
{
    Device phone(QStringLiteral("phone"));
    seedPc(phone);
    const QString before = phone.state();
    // Valid preferences and vault entries that go along with a bad table. If the apply wrote
    // anything before checking everything, they would show up in the phone's state.
    const char* writes = R"("prefs":{"cfg_username_prefix":"X"},"vault":{"router_host":"h"})";
    struct Case {
        std::string snapshot;
        QString message;
    };
    // Each case has one fault and expects the message naming it. The first lists a valid empty
    // shops table before the bad one, so checking table by table while writing would already have
    // emptied the shops. The id 18446744073709551615 is 2^64 - 1, beyond SQLite's signed 64-bit
    // integers.
    const Case cases[] = {
        {std::string(R"({"tables":{"shops":[],"audit_logs":[{"id":1,"bogus":1}]},)") + writes + "}",
         QStringLiteral("Sync rejected: unknown column \"bogus\" for table audit_logs")},
        {std::string(R"({"tables":{"vouchers":[{"id":1,"price":[5]}]},)") + writes + "}",
         QStringLiteral("Sync rejected: bad value for column \"price\" of table vouchers")},
        {std::string(R"({"tables":{"vouchers":[{"id":1,"price":{"a":5}}]},)") + writes + "}",
         QStringLiteral("Sync rejected: bad value for column \"price\" of table vouchers")},
        {std::string(R"({"tables":{"vouchers":[{"id":18446744073709551615}]},)") + writes + "}",
         QStringLiteral("Sync rejected: bad value for column \"id\" of table vouchers")},
        {R"({"tables":{"shops":[]},"prefs":{"cfg_username_prefix":"X"},"vault":{"router_host":5}})",
         QStringLiteral("Sync rejected: bad vault value for router_host")},
        {R"({"tables":[],"prefs":{"cfg_username_prefix":"X"}})",
         QStringLiteral("Sync rejected: the snapshot's \"tables\" is not an object")},
        {R"({"tables":{},"prefs":"X"})", QStringLiteral("Sync rejected: the snapshot's \"prefs\" is not an object")},
        {R"({"tables":{},"vault":["X"]})", QStringLiteral("Sync rejected: the snapshot's \"vault\" is not an object")},
        {R"([1])", QStringLiteral("Sync rejected: the snapshot is not an object")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(refusal(LanSyncProtocol::applyFullSnapshotToPhone(std::make_shared<const Json>(Json::parse(c.snapshot)),
                                                                    phone.context)),
                  c.message);
        // The phone is shared by all cases, so every refusal must leave the state taken before the
        // first one.
        EXPECT_EQ(phone.state(), before) << c.snapshot;
        EXPECT_FALSE(LanSyncProtocol::isApplyingSync());
    }
}

TEST(SyncSnapshot, AFailedTransactionKeepsTheTablesAndEndsTheApply)
{
    Device phone(QStringLiteral("phone"));
    seedPc(phone);
    const QStringList cards = phone.rows("vouchers");
    // A NOT NULL column left null fails the insert after the cards were deleted.
    const auto snapshot = std::make_shared<const Json>(Json::parse(
        R"({"tables":{"vouchers":[],"shops":[{"id":"S7","name":null}]},"prefs":{"cfg_username_prefix":"X"}})"));
    // The snapshot passes the checks made before writing, so this failure comes from the database
    // itself, in the middle of the transaction.
    EXPECT_THROW(sync(LanSyncProtocol::applyFullSnapshotToPhone(snapshot, phone.context)), std::exception);
    EXPECT_EQ(phone.rows("vouchers"), cards);
    EXPECT_FALSE(LanSyncProtocol::isApplyingSync());
    // The setting belongs to the connection and a rollback does not restore it, so the apply has
    // to switch it on again on the failure path too.
    EXPECT_EQ(runJob(*phone.db, [](DbSession& s) { return s.selectValue(QStringLiteral("PRAGMA foreign_keys")).toInt(); }),
              1);
    // As with every apply, the preferences written before the tables stay.
    EXPECT_EQ(phone.prefs->getString(QStringLiteral("cfg_username_prefix")), QStringLiteral("X"));
}

TEST(SyncSnapshot, EveryApplyReloadsTheHoldersAndMarksEveryTable)
{
    Device phone(QStringLiteral("phone"));
    // The settings holder reads the process's preferences.
    const LanSyncContext context = LanSyncContext::of(*phone.db, Preferences::instance(), &phone.vault, phone.folder);
    // Built before the apply, so the new prefix has to reach a holder that already exists.
    SettingsProvider settings;
    // A reference to the process's own list: the steps replaced below would stay replaced for
    // later tests, hence the copy.
    auto& steps = LanSyncProtocol::reloadSteps();
    const auto saved = steps;
    bool applyingDuringReload = false;
    // The co_return after the throw is never reached, but it makes the lambda a coroutine. The
    // exception therefore arrives when the task is awaited, not when the step is called.
    steps[0].run = []() -> QCoro::Task<void> {
        throw std::runtime_error("boom");
        co_return;
    };
    // Comes after the failing step, so it also shows that one failed reload does not stop the
    // others. The flag must still be up while holders reload.
    steps[3].run = [&]() -> QCoro::Task<void> {
        applyingDuringReload = LanSyncProtocol::isApplyingSync();
        co_return;
    };
    QSignalSpy updated(phone.db.get(), &AppDatabase::tablesUpdated);
    LogCapture log;

    sync(ApprovalService::instance().ensureLoaded());
    const LanSyncBaseline baseline = sync(LanSyncProtocol::applyFullSnapshotToPhone(
        std::make_shared<const Json>(Json::parse(
            R"({"prefs":{"cfg_username_prefix":"ZZ","kiv_approval_requests":"[{\"id\":\"r1\",\"action_key\":\"clients.delete_zone\",\"requested_at\":\"2025-01-01T10:00:00.000\",\"status\":\"pending\"}]"}})")),
        context));
    // Put back before the first ASSERT, which would leave the test early and skip it.
    steps = saved;

    EXPECT_TRUE(log.contains(QStringLiteral("[LanSyncProtocol] RbacProvider reload failed: boom")));
    EXPECT_TRUE(applyingDuringReload);
    EXPECT_EQ(settings.settings().usernamePrefix, QStringLiteral("ZZ"));
    // The approval requests are read again, although the service had read its list before.
    ASSERT_EQ(ApprovalService::instance().pendingCount(), 1);
    EXPECT_EQ(ApprovalService::instance().pending().front().id, QStringLiteral("r1"));
    EXPECT_FALSE(LanSyncProtocol::isApplyingSync());
    EXPECT_EQ(baseline.prefsByKey["cfg_username_prefix"], "ZZ");
    // The tables may be announced over several signals, so their sets are joined. The snapshot
    // named no table at all, yet each one must be marked.
    QSet<QString> marked;
    for (const QList<QVariant>& signal : updated)
        marked.unite(signal.at(0).value<QSet<QString>>());
    EXPECT_EQ(marked, AppDatabase::allTableNames());
}

TEST(SyncSnapshot, TheProcessContextTakesTheVaultOnlyWhenOneIsRegistered)
{
    getIt().registerLazySingleton<AppDatabase>([] { return std::make_shared<AppDatabase>(dbFolder()); });
    // The entry exists in the store before any vault is registered, so the empty vault below comes
    // from the missing registration and not from missing data.
    sync(SecureStore::instance().write(QStringLiteral("router_host"), QStringLiteral("10.1.1.1")));
    Preferences::instance().setString(QStringLiteral("cfg_username_prefix"), QStringLiteral("NET"));

    const Json withoutVault = sync(LanSyncProtocol::exportFullSnapshot(3));
    EXPECT_EQ(text(withoutVault["vault"]), "{}");
    EXPECT_EQ(withoutVault["prefs"]["cfg_username_prefix"], "NET");

    // Registered after the first export and still picked up by the next, so the process context
    // must not keep its first answer.
    getIt().registerLazySingleton<CredentialVault>([] { return std::make_shared<CredentialVault>(); });
    const Json withVault = sync(LanSyncProtocol::exportFullSnapshot(4));
    EXPECT_EQ(withVault["vault"]["router_host"], "10.1.1.1");
    EXPECT_EQ(withVault["tables"].size(), 19u);
}

TEST(SyncSnapshot, TheUsersHolderReadsTheSyncedUsersAfterAnApply)
{
    Device phone(QStringLiteral("phone"));
    // The phone device still owns the database, so the shared pointer gets a deleter that does
    // nothing. With the default one the database would be deleted twice.
    getIt().registerSingleton<AppDatabase>(std::shared_ptr<AppDatabase>(phone.db.get(), [](AppDatabase*) {}));
    RbacProvider users;
    // The holder loads in the background. Waiting for it here ensures that the user found later
    // comes from the apply and not from a late first load.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !users.isLoading(); }));
    ASSERT_TRUE(users.systemUsers().empty());

    SystemUser owner;
    owner.id = QStringLiteral("owner_1700000000000");
    owner.displayName = QStringLiteral("Ali");
    owner.email = QStringLiteral("ali@example.com");
    owner.role = SystemRole::owner();
    Json snapshot = Json::object();
    // This preference is a text that contains a JSON list, so the written list goes in as a
    // string, not as a JSON array.
    snapshot["prefs"]["kiv_sys_users"] = JsonFields::writeList(std::vector<SystemUser>{owner}).toStdString();
    // Uses the process's preferences instead of the phone's own, because that is where the holder
    // reads its users.
    sync(LanSyncProtocol::applyFullSnapshotToPhone(
        std::make_shared<const Json>(snapshot),
        LanSyncContext::of(*phone.db, Preferences::instance(), &phone.vault, phone.folder)));

    ASSERT_EQ(users.systemUsers().size(), 1u);
    EXPECT_EQ(users.systemUsers()[0].id, owner.id);
}
