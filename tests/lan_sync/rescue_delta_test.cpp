// The rescue delta of a phone without a baseline: only what the phone alone has.

#include "sync_seed.h"

using namespace kiv;
using namespace kiv::test;

// With no baseline, the PC's snapshot is what the phone is compared with. Right after taking that
// same snapshot the two agree, and the result is an empty optional.
TEST(RescueDelta, APhoneThatMatchesThePcHasNothingToSend)
{
    Device pc(QStringLiteral("pc")), phone(QStringLiteral("phone"));
    seedPc(pc);
    const auto snapshot = overTheWire(sync(LanSyncProtocol::exportFullSnapshot(1, pc.context)));
    sync(LanSyncProtocol::applyFullSnapshotToPhone(snapshot, phone.context));
    EXPECT_FALSE(sync(LanSyncProtocol::computeUnbaselinedRescueDelta(snapshot, phone.context)).has_value());
}

// Gives the phone a mix of rows the PC lacks, rows it already holds in another form and rows that
// point to a missing shop, then checks which of them the rescue delta picks and what the PC makes
// of it.
TEST(RescueDelta, SendsWhatOnlyThePhoneHas)
{
    FakeClock fake(1'710'000'000'000);
    setClock(&fake);
    Device pc(QStringLiteral("pc")), phone(QStringLiteral("phone"));
    seedPc(pc);
    // The request has to be set before the export, so that the snapshot contains a1 and the
    // phone's list can be merged with it.
    pc.prefs->setString(QStringLiteral("kiv_approval_requests"), QStringLiteral("[{\"id\":\"a1\",\"action\":\"x\"}]"));
    const auto snapshot = overTheWire(sync(LanSyncProtocol::exportFullSnapshot(1, pc.context)));
    sync(LanSyncProtocol::applyFullSnapshotToPhone(snapshot, phone.context));

    // Foreign keys are off so that rows can refer to S8, a shop that exists on neither device.
    // These orphans (T3, C2, A4 and the S8 credit limit) must stay out of the delta, while the
    // matching rows for the new shop S3 go in. Enforcement is switched back on at the end, before
    // the delta is computed.
    phone.exec({
        QStringLiteral("PRAGMA foreign_keys = OFF"),
        QStringLiteral("INSERT INTO shops (id, name) VALUES ('S3', 'Gamma')"),
        QStringLiteral("UPDATE shops SET last_transaction_date = 1700000900 WHERE id = 'S1'"),
        QStringLiteral("UPDATE shops SET owner_name = 'Changed' WHERE id = 'S2'"),  // left to the snapshot
        QStringLiteral("INSERT INTO shop_credit_limits (shop_id, updated_at) VALUES ('S3', 1), ('S8', 1)"),
        // Cards: one the PC has available sold here, one it sold already, one only here.
        QStringLiteral("UPDATE vouchers SET status = 1, assigned_shop_id = 'S3' WHERE id = 1"),
        QStringLiteral("UPDATE vouchers SET status = 4, assigned_shop_id = NULL WHERE id = 2"),
        QStringLiteral("UPDATE vouchers SET status = 4 WHERE id = 3"),
        QStringLiteral("INSERT INTO vouchers (id, batch_id, username, hashed_pin, profile_name, generated_at) VALUES "
                       "(7, 'B7', 'U7', 'h7', 'Gold', 1700000700)"),
        QStringLiteral("INSERT INTO shop_transactions_table (id, shop_id, type, total_amount, amount_received, date, "
                       "metadata) VALUES ('T2', 'S3', 'sale', 5.0, 5.0, 1700000800, '{}'), ('T3', 'S8', 'sale', 1.0, "
                       "1.0, 1700000800, '{}')"),
        QStringLiteral("UPDATE shop_transactions_table SET metadata = '{\"cardCount\":2,\"adjustmentStatus\":"
                       "\"pending\"}' WHERE id = 'T1'"),
        QStringLiteral("INSERT INTO ledger_entries (id, type, category, amount, date) VALUES ('L2', 'expense', 'rent', "
                       "3.0, 1700000800)"),
        QStringLiteral("INSERT INTO shop_credit_ledger (id, shop_id, type, amount, balance_after, performed_by, date) "
                       "VALUES ('C2', 'S8', 'debit', 1.0, 1.0, 'p', 1), ('C3', 'S1', 'debit', 2.0, 32.0, 'p', 1)"),
        // A receivable and a sale whose references the PC holds under other ids.
        QStringLiteral("DELETE FROM accounts_receivable WHERE id = 'A1'"),
        QStringLiteral("DELETE FROM online_vending_sales WHERE id = 'O1'"),
        QStringLiteral("INSERT INTO accounts_receivable (id, merchant_id, reference_id, voucher_count, "
                       "total_retail_value, wholesale_cost, amount_due, created_at, operator_hash) VALUES "
                       "('A2', 'S1', 'R1', 1, 1.0, 1.0, 1.0, 1, 'op'), ('A3', 'S1', 'R3', 1, 1.0, 1.0, 1.0, 1, 'op'), "
                       "('A4', 'S8', 'R4', 1, 1.0, 1.0, 1.0, 1, 'op')"),
        QStringLiteral("INSERT INTO online_vending_sales (id, wallet_name, wallet_reference, amount_paid, created_at) "
                       "VALUES ('O2', 'Wallet', 'W1', 6.0, 1), ('O3', 'Wallet', 'W3', 6.0, 1)"),
        QStringLiteral("INSERT INTO pending_shop_adjustments_table (id, shop_id, requested_by, timestamp, "
                       "changes_json) VALUES ('P2', 'S3', 'phone', 1, '{}')"),
        QStringLiteral("INSERT INTO audit_logs (action, performed_by, details, timestamp) VALUES ('SALE', 'phone', "
                       "NULL, 1700000950)"),
        QStringLiteral("PRAGMA foreign_keys = ON"),
    });
    // The list repeats a1, adds a2 ahead of it and includes an entry without an id, to exercise
    // merging by id.
    phone.prefs->setString(QStringLiteral("kiv_approval_requests"),
                           QStringLiteral("[{\"id\":\"a2\",\"action\":\"y\"},{\"id\":\"a1\",\"action\":\"x\"},"
                                          "{\"action\":\"no id\"}]"));
    phone.prefs->setString(QStringLiteral("kiv_pending_shop_adj"), QStringLiteral("{\"S3\":{\"name\":\"G\"}}"));

    const std::optional<Json> delta = sync(LanSyncProtocol::computeUnbaselinedRescueDelta(snapshot, phone.context));
    ASSERT_TRUE(delta.has_value());
    const Json& d = *delta;
    QStringList members;
    for (auto it = d.begin(); it != d.end(); ++it)
        members << QString::fromStdString(it.key());
    // There is no tableDeletes, although the phone deleted A1 and O1. A row that is missing on the
    // phone is not sent as a deletion here.
    EXPECT_EQ(members, (QStringList{"timestamp", "voucherUpdates", "newVouchers", "tableUpserts", "tablePatches",
                                    "newAuditLogs", "prefsChanges"}));
    EXPECT_EQ(d["timestamp"], 1'710'000'000'000);
    // The prev_ values come from the snapshot in place of a baseline. Cards 1 and 3 had status 0
    // there and are sent; card 2 was already sold on the PC, so the phone's status 4 for it is
    // left out.
    EXPECT_EQ(text(d["voucherUpdates"]),
              "[{\"id\":1,\"status\":1,\"assigned_shop_id\":\"S3\",\"prev_status\":0,\"prev_assigned_shop_id\":null},"
              "{\"id\":3,\"status\":4,\"assigned_shop_id\":null,\"prev_status\":0,\"prev_assigned_shop_id\":null}]");
    // This is an ASSERT because the next lines index element 0.
    ASSERT_EQ(d["newVouchers"].size(), 1u);
    EXPECT_EQ(d["newVouchers"][0]["username"], "U7");
    // The phone's id 7 means nothing on the PC, which assigns its own.
    EXPECT_FALSE(d["newVouchers"][0].contains("id"));

    // Builds labels such as "shops:S3". Rows of shop_credit_limits have no id column, so shop_id
    // stands in for it.
    QStringList upserted;
    for (auto it = d["tableUpserts"].begin(); it != d["tableUpserts"].end(); ++it)
        for (const Json& row : it.value())
            upserted << QString::fromStdString(it.key() + ":" + LanSyncProtocol::textForm(row.contains("id") ? row["id"]
                                                                                                       : row["shop_id"]));
    // A2 and O2 are absent because the PC already holds their references R1 and W1 as A1 and O1;
    // sending them would duplicate a receivable and a sale. A3 and O3 have references new to the
    // PC and are sent. Shop S3 comes before the rows that refer to it.
    EXPECT_EQ(upserted, (QStringList{"shops:S3", "shop_credit_limits:S3", "shop_transactions_table:T2",
                                     "ledger_entries:L2", "shop_credit_ledger:C3", "accounts_receivable:A3",
                                     "pending_shop_adjustments_table:P2", "online_vending_sales:O3"}));
    // Rows present on both sides yield patches for selected columns only: the later transaction
    // date of S1 and the changed metadata of T1. The edited owner name of S2 produces none.
    EXPECT_EQ(text(d["tablePatches"]),
              "{\"shops\":[{\"pk\":{\"id\":\"S1\"},\"set\":{\"last_transaction_date\":1700000900}}],"
              "\"shop_transactions_table\":[{\"pk\":{\"id\":\"T1\"},\"set\":{\"metadata\":"
              "\"{\\\"cardCount\\\":2,\\\"adjustmentStatus\\\":\\\"pending\\\"}\"}}]}");
    EXPECT_EQ(text(d["newAuditLogs"]),
              "[{\"tenant_id\":\"PWHOPE_482\",\"action\":\"SALE\",\"performed_by\":\"phone\",\"details\":null,"
              "\"timestamp\":1700000950,\"last_synced_at\":null}]");
    // The merged list starts with the PC's a1, then adds a2, so neither side's requests are lost.
    // The duplicate a1 appears once and the entry without an id is dropped.
    EXPECT_EQ(text(d["prefsChanges"]),
              "{\"kiv_pending_shop_adj\":\"{\\\"S3\\\":{\\\"name\\\":\\\"G\\\"}}\","
              "\"kiv_approval_requests\":\"[{\\\"id\\\":\\\"a1\\\",\\\"action\\\":\\\"x\\\"},"
              "{\\\"id\\\":\\\"a2\\\",\\\"action\\\":\\\"y\\\"}]\"}");

    // The PC takes it like any phone delta.
    sync(LanSyncProtocol::applyPhoneDeltaToPc(Json::parse(text(d).toStdString()), pc.context));
    // Card 2 keeps its sale to S1 on the PC, cards 1 and 3 take the phone's state, and the phone's
    // card 7 arrives as 4.
    EXPECT_EQ(rowTexts(*pc.db, QStringLiteral("SELECT id, status, assigned_shop_id FROM vouchers ORDER BY id")),
              (QStringList{"1|1|S3", "2|1|S1", "3|4|null", "4|0|null"}));
    // S3 has been added, and no S8 was created for the orphaned rows.
    EXPECT_EQ(rowTexts(*pc.db, QStringLiteral("SELECT id FROM shops ORDER BY id")), (QStringList{"S1", "S2", "S3"}));
}
