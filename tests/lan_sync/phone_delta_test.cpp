// The phone's delta: computed against its baseline, checked as a whole on the PC, applied there.

#include "sync_seed.h"

using namespace kiv;
using namespace kiv::test;

namespace {

// A PC, and a phone that has just taken the PC's snapshot.
struct SyncedPair {
    // The seed has to be in place before exportFullSnapshot runs, since the phone gets its rows
    // solely from that export. The baseline is what applyFullSnapshotToPhone returned for the
    // phone, so it marks the state from which later phone edits are measured.
    SyncedPair() : pc(QStringLiteral("pc")), phone(QStringLiteral("phone"))
    {
        seedPc(pc);
        baseline = std::make_shared<const LanSyncBaseline>(sync(LanSyncProtocol::applyFullSnapshotToPhone(
            overTheWire(sync(LanSyncProtocol::exportFullSnapshot(1, pc.context))), phone.context)));
    }
    Device pc, phone;
    std::shared_ptr<const LanSyncBaseline> baseline;
};

}  // namespace

// Makes one edit for each kind of delta member, pins the resulting text, applies it to the PC and
// then compares both devices table by table. The final step shows that a freshly captured baseline
// ends the cycle with nothing left to send.
TEST(PhoneDelta, CarriesThePhonesEditsAndThePcTakesThem)
{
    FakeClock fake(1'710'000'000'000);
    // The delta's timestamp is read from this clock, which is why the expected text can hold the
    // fixed 1710000000000.
    setClock(&fake);
    SyncedPair devices;
    Device& phone = devices.phone;
    // Without edits the result is an empty optional, not an object holding just a timestamp.
    // Callers can therefore use has_value() to decide whether there is anything to send.
    EXPECT_FALSE(sync(LanSyncProtocol::computePhoneDelta(devices.baseline, phone.context)).has_value());

    // Card 1 changes status and shop, while card 3 changes sync_pending alone. The shop gets one
    // column changed, the ledger a new row and the pending adjustment a deletion, so each lands in
    // a different member of the delta.
    phone.exec({
        QStringLiteral("UPDATE vouchers SET status = 1, assigned_shop_id = 'S1' WHERE id = 1"),
        QStringLiteral("UPDATE vouchers SET sync_pending = 0 WHERE id = 3"),
        QStringLiteral("UPDATE shops SET last_transaction_date = 1700000500 WHERE id = 'S1'"),
        QStringLiteral("INSERT INTO ledger_entries (id, type, category, amount, date, note) VALUES ('L2', 'expense', "
                       "'rent', 12.5, 1700000600, 'May')"),
        QStringLiteral("DELETE FROM pending_shop_adjustments_table WHERE id = 'P1'"),
        QStringLiteral("INSERT INTO audit_logs (action, performed_by, details, timestamp) VALUES ('ATOMIC_SALE', "
                       "'phone', '{\"cards\":1}', 1700000700)"),
    });
    phone.prefs->setString(QStringLiteral("cfg_username_prefix"), QStringLiteral("PH"));
    phone.store.values().insert(QStringLiteral("router_password"), QStringLiteral("new"));

    const std::optional<Json> delta = sync(LanSyncProtocol::computePhoneDelta(devices.baseline, phone.context));
    ASSERT_TRUE(delta.has_value());
    // The comparison is on exact text, so member order counts too. Card 1 carries prev_status 0
    // and a null prev_assigned_shop_id from the baseline, which lets the PC check what the phone
    // started from; card 3 needs neither because its status and shop did not move. The ledger row
    // is sent whole, including the operator_hash the INSERT left out, whereas the shop sends its
    // key and the one changed column.
    EXPECT_EQ(text(*delta),
              "{\"timestamp\":1710000000000,"
              "\"voucherUpdates\":[{\"id\":1,\"status\":1,\"assigned_shop_id\":\"S1\",\"prev_status\":0,"
              "\"prev_assigned_shop_id\":null},{\"id\":3,\"sync_pending\":0}],"
              "\"tableUpserts\":{\"ledger_entries\":[{\"id\":\"L2\",\"type\":\"expense\",\"category\":\"rent\","
              "\"amount\":12.5,\"date\":1700000600,\"note\":\"May\",\"operator_hash\":\"\"}]},"
              "\"tablePatches\":{\"shops\":[{\"pk\":{\"id\":\"S1\"},\"set\":{\"last_transaction_date\":1700000500}}]},"
              "\"tableDeletes\":{\"pending_shop_adjustments_table\":[{\"id\":\"P1\"}]},"
              "\"newAuditLogs\":[{\"tenant_id\":\"PWHOPE_482\",\"action\":\"ATOMIC_SALE\",\"performed_by\":\"phone\","
              "\"details\":\"{\\\"cards\\\":1}\",\"timestamp\":1700000700,\"last_synced_at\":null}],"
              "\"prefsChanges\":{\"cfg_username_prefix\":\"PH\"},"
              "\"vaultChanges\":{\"router_password\":\"new\"}}");

    // Applying a delta parsed back from its text, rather than the object in memory, also proves
    // that nothing is lost when it is serialized.
    sync(LanSyncProtocol::applyPhoneDeltaToPc(Json::parse(text(*delta).toStdString()), devices.pc.context));
    // Tables marked snapshotOnly are left out because a phone delta does not carry them. Walking
    // syncedTables() means that a newly registered table is compared here without editing the
    // test.
    for (const SyncTableSpec& spec : LanSyncProtocol::syncedTables())
        if (!spec.snapshotOnly)
            EXPECT_EQ(devices.pc.rows(spec.tableName), phone.rows(spec.tableName)) << spec.tableName;
    EXPECT_EQ(devices.pc.prefs->getString(QStringLiteral("cfg_username_prefix")), QStringLiteral("PH"));
    EXPECT_EQ(devices.pc.store.values().value(QStringLiteral("router_password")), QStringLiteral("new"));
    // The applying flag must be down again once the apply has finished.
    EXPECT_FALSE(LanSyncProtocol::isApplyingSync());

    // The old baseline still predates the edits, so comparing against it would find them again.
    // Capturing a new one after the PC has taken the delta is what stops a resend.
    const auto fresh = std::make_shared<const LanSyncBaseline>(sync(LanSyncProtocol::captureCurrentBaseline(phone.context)));
    EXPECT_FALSE(sync(LanSyncProtocol::computePhoneDelta(fresh, phone.context)).has_value());
}

TEST(PhoneDelta, NewAndDeletedCardsAndAVaultThatCannotBeRead)
{
    FakeClock fake(1'710'000'000'000);
    setClock(&fake);
    SyncedPair devices;
    Device& phone = devices.phone;
    // One card is removed and one added under the phone's own id 9, so both directions of a row
    // difference appear in a single delta.
    phone.exec({QStringLiteral("DELETE FROM vouchers WHERE id = 2"),
                QStringLiteral("INSERT INTO vouchers (id, batch_id, username, hashed_pin, profile_name, generated_at) "
                               "VALUES (9, 'B2', 'U9', 'h9', 'Gold', 1700000900)")});
    // A vault entry that cannot be read is neither sent nor taken for a deletion.
    phone.store.failReads(true, QStringLiteral("router_password"));
    const std::optional<Json> delta = sync(LanSyncProtocol::computePhoneDelta(devices.baseline, phone.context));
    ASSERT_TRUE(delta.has_value());
    // The new card has no id, although the phone stored it as 9, and its unset columns appear with
    // the values the phone's table gave them, such as price 0.0. The deletion needs just the key.
    // No vaultChanges member may appear, even though router_password could not be read.
    EXPECT_EQ(text(*delta),
              "{\"timestamp\":1710000000000,\"newVouchers\":[{\"tenant_id\":\"PWHOPE_482\",\"batch_id\":\"B2\","
              "\"username\":\"U9\",\"hashed_pin\":\"h9\",\"profile_name\":\"Gold\",\"price\":0.0,\"status\":0,"
              "\"sequence_number\":null,\"assigned_shop_id\":null,\"sync_pending\":0,\"purged_from_router\":0,"
              "\"provisioning_engine\":\"usermanager\",\"generated_at\":1700000900,\"last_synced_at\":null}],"
              "\"tableDeletes\":{\"vouchers\":[{\"id\":2}]}}");

    sync(LanSyncProtocol::applyPhoneDeltaToPc(*delta, devices.pc.context));
    EXPECT_EQ(rowTexts(*devices.pc.db, QStringLiteral("SELECT id, username FROM vouchers ORDER BY id")),
              (QStringList{"1|U1", "3|U3", "4|U9"}));  // the PC gives the new card its own id
    // Had the failed read been taken for a removal, this secret would be gone from the PC.
    EXPECT_EQ(devices.pc.store.values().value(QStringLiteral("router_password")), QStringLiteral("s3cret"));
}

// Each case breaks one rule of the delta format, and the whole delta must be refused before the
// first write, including its valid parts.
TEST(PhoneDelta, AMalformedDeltaIsRefusedWithNothingWritten)
{
    Device pc(QStringLiteral("pc"));
    seedPc(pc);
    // One capture serves all the cases, because a refused delta must leave the PC exactly as it
    // was.
    const QString before = pc.state();
    // Every delta also carries writes that must not happen.
    const Json writes = Json::parse(R"({"prefsChanges":{"cfg_username_prefix":"X"},"vaultChanges":{"router_host":"h"},
                                        "newAuditLogs":[{"action":"A","performed_by":"p"}]})");
    // The members text is the inside of a JSON object without its braces, and the message is what
    // follows the "Sync rejected: " prefix.
    struct Case {
        std::string members;
        QString message;
    };
    // Table names are checked even when the row list is empty, as the vouchers patch shows. A key
    // must name exactly the primary key columns, so both {} and an id with an extra name fail.
    // 18446744073709551615 is 2^64-1, beyond the signed 64-bit integers SQLite stores, and 1e300
    // cannot be a card id. A voucher update that sets a status must also say which status it
    // replaces.
    const Case cases[] = {
        {R"("tablePatches":{"shops":[{"pk":{"id":"S1"},"set":{"id":"S2"}}]})", "patch may not change the key of shops"},
        {R"("tablePatches":{"shops":[5]})", "malformed patch for shops"},
        {R"("tablePatches":{"shops":[{"pk":{"id":"S1"},"set":5}]})", "malformed patch for shops"},
        {R"("tablePatches":{"shops":[{"pk":{},"set":{"name":"x"}}]})", "bad key in patch for shops"},
        {R"("tablePatches":{"shops":[{"pk":{"id":"S1","name":"x"},"set":{"name":"y"}}]})", "bad key in patch for shops"},
        {R"("tablePatches":{"shops":[{"pk":{"id":"S1"},"set":{"bogus":1}}]})", "unknown column \"bogus\" for table shops"},
        {R"("tableUpserts":{"ledger_entries":[{"id":"L9","bogus":1}]})",
         "unknown column \"bogus\" for table ledger_entries"},
        {R"("tableDeletes":{"system_settings":[{"key":"a","value":"b"}]})", "bad key in delete for system_settings"},
        {R"("newVouchers":[{"username":"U9","bogus":1}])", "unknown column \"bogus\" for table vouchers"},
        {R"("tableUpserts":{"vouchers":[{"id":1,"status":1}]})", "tableUpserts may not name vouchers"},
        {R"("tablePatches":{"vouchers":[]})", "tablePatches may not name vouchers"},
        {R"("tableUpserts":{"audit_logs":[]})", "tableUpserts may not name audit_logs"},
        {R"("tableDeletes":{"audit_logs":[{"id":1}]})", "tableDeletes may not name audit_logs"},
        {R"("tableUpserts":{"shops":[{"id":"S9","name":["x"]}]})", "bad value for column \"name\" of table shops"},
        {R"("tableUpserts":{"shops":[{"id":"S9","name":{"a":1}}]})", "bad value for column \"name\" of table shops"},
        {R"("tablePatches":{"shops":[{"pk":{"id":"S1"},"set":{"opening_balance":18446744073709551615}}]})",
         "bad value for column \"opening_balance\" of table shops"},
        {R"("tableDeletes":{"shops":[{"id":[1]}]})", "bad value for column \"id\" of table shops"},
        {R"("newVouchers":[{"username":"U9","price":[1]}])", "bad value for column \"price\" of table vouchers"},
        {R"("vaultChanges":{"router_host":5})", "bad vault value for router_host"},
        {R"("voucherUpdates":[{"id":1,"status":"1","prev_status":0}])", "bad value for \"status\" in voucherUpdates"},
        {R"("voucherUpdates":[{"id":1,"status":1,"assigned_shop_id":7,"prev_status":0}])",
         "bad value for \"assigned_shop_id\" in voucherUpdates"},
        {R"("voucherUpdates":[{"id":1e300,"status":1,"prev_status":0}])", "bad value for \"id\" in voucherUpdates"},
        {R"("voucherUpdates":[{"id":1,"status":1,"assigned_shop_id":"S2"}])", "voucher update of card 1 has no prev_status"},
    };
    for (const Case& c : cases) {
        Json delta = Json::parse("{" + c.members + "}");
        // Members the case already has are kept, so the vaultChanges case holds on to its bad
        // value 5 instead of being overwritten by the valid one.
        for (auto it = writes.begin(); it != writes.end(); ++it)
            if (!delta.contains(it.key()))
                delta[it.key()] = it.value();
        EXPECT_EQ(refusal(LanSyncProtocol::applyPhoneDeltaToPc(delta, pc.context)),
                  QStringLiteral("Sync rejected: ") + c.message);
        // The same PC runs through all cases, so a write that slips through would also fail the
        // later ones; the first members text printed points to the cause.
        EXPECT_EQ(pc.state(), before) << c.members;
    }
    EXPECT_EQ(refusal(LanSyncProtocol::applyPhoneDeltaToPc(Json::array(), pc.context)),
              QStringLiteral("Sync rejected: the delta is not an object"));
    // A refusal must not leave the applying flag set either.
    EXPECT_FALSE(LanSyncProtocol::isApplyingSync());
}

// Unlike a bad column in a synced table, these tables and preferences are skipped without an
// error. Even the bogus column goes unreported here, while the same column in shops is refused.
TEST(PhoneDelta, WhatTheSyncDoesNotKnowIsIgnored)
{
    Device pc(QStringLiteral("pc"));
    seedPc(pc);
    const QString before = pc.state();
    // An exception from the apply would fail the test, so the entries have to be dropped quietly.
    sync(LanSyncProtocol::applyPhoneDeltaToPc(
        Json::parse(R"({"tableDeletes":{"daily_unique_users":[{"date":"2024-01-01"}],"provisioning_jobs":[{"id":1}]},
                        "tableUpserts":{"local_router_backups":[{"bogus":1}],"modem_snapshots":[{"bogus":1}]},
                        "prefsChanges":{"kiv_locale":"ar","kiv_lan_sync_key":"K"}})"),
        pc.context));
    EXPECT_EQ(pc.state(), before);
}

// This delta passes the checks made before writing and fails later, inside the database
// transaction.
TEST(PhoneDelta, AFailedTransactionRollsBackEveryTableChange)
{
    FakeClock fake(1'710'000'000'000);
    setClock(&fake);
    Device pc(QStringLiteral("pc"));
    seedPc(pc);
    // Rows are saved per table instead of using state(), because the preference does change in
    // this test.
    const QStringList cards = pc.rows("vouchers");
    const QStringList audit = pc.rows("audit_logs");
    // Card 1 is a sale that fits. Card 2 claims prev_status 0, which does not match the PC, and so
    // leads to a conflict row in the audit log. The shop with a null name then makes the
    // transaction fail.
    const Json delta = Json::parse(R"({
        "voucherUpdates":[{"id":1,"status":1,"assigned_shop_id":"S1","prev_status":0,"prev_assigned_shop_id":null},
                          {"id":2,"status":1,"assigned_shop_id":"S2","prev_status":0,"prev_assigned_shop_id":null}],
        "tableUpserts":{"shops":[{"id":"S7","name":null}]},
        "prefsChanges":{"cfg_username_prefix":"X"}})");
    EXPECT_THROW(sync(LanSyncProtocol::applyPhoneDeltaToPc(delta, pc.context)), std::exception);
    EXPECT_EQ(pc.rows("vouchers"), cards);
    EXPECT_EQ(pc.rows("audit_logs"), audit);  // the conflict row of card 2 too
    EXPECT_FALSE(LanSyncProtocol::isApplyingSync());
    // In SQLite this setting belongs to the connection and is not undone by a rollback, so it has
    // to be checked separately from the rows.
    EXPECT_EQ(runJob(*pc.db, [](DbSession& s) { return s.selectValue(QStringLiteral("PRAGMA foreign_keys")).toInt(); }),
              1);
    // Preferences live outside the database transaction, so the value written before the failure
    // stays.
    EXPECT_EQ(pc.prefs->getString(QStringLiteral("cfg_username_prefix")), QStringLiteral("X"));
}
