// Card batches and card lives: storing a batch with its audit row, sync state, the end of a
// card's life, the retention reads and deletes, the cleaner's delete and the user names in use.

#include "card_store_helpers.h"

#include "core/data/local/vouchers_database.h"
#include "core/utils/clock.h"

#include <QSignalSpy>

using namespace kiv;
using namespace kiv::test;

namespace {

// Exercises the writes that create, mark and delete cards, along with the reads that choose cards
// for deletion. Each test fills a fresh database from card specs, calls the voucher store, and
// compares table and audit log with exact texts, one string per row with its columns joined by a
// bar. Tests that depend on time set a fake clock, so stored seconds can be written down in
// advance. The large lists have more than 1,800 names, enough to make the retention delete work in
// several chunks.
constexpr std::int64_t kDay = 86'400;
constexpr std::int64_t kBatchTestNowMs = 1'700'000'000'000;
// The clock runs in milliseconds while the tables hold seconds, hence the division: 1700000000000
// becomes 1700000000.
constexpr std::int64_t kNow = kBatchTestNowMs / 1000;

// Ordered by key, which is the order of insertion, so expected lists can follow the order in which
// a test adds its cards.
QStringList usernames(AppDatabase& db)
{
    return rowTexts(db, QStringLiteral("SELECT username FROM vouchers ORDER BY id"));
}

// Ordered by key as well, so last() gives the newest entry.
QStringList auditRows(AppDatabase& db)
{
    return rowTexts(db, QStringLiteral("SELECT tenant_id, action, performed_by, details FROM audit_logs ORDER BY id"));
}

}  // namespace

TEST(VoucherBatches, ABatchIsStoredWithItsAuditRowEvenWhenEmpty)
{
    struct Case {
        int cards;
        QString actor;
        QString details;
    };
    // The batch of no cards is the edge case: it must not be skipped as empty work, but leave an
    // audit row that says 0.
    const std::vector<Case> cases{
        {3, QStringLiteral("system"), QStringLiteral("Batch: B7 \u2014 3 vouchers generated")},
        {0, QStringLiteral("online_hub"), QStringLiteral("Batch: B7 \u2014 0 vouchers generated")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cards);
        AppDatabase db(dbFolder() + QStringLiteral("/case%1").arg(c.cards));
        // The spy is attached before the insert, because a signal sent earlier would not be
        // counted.
        QSignalSpy notices(&db, &AppDatabase::tablesUpdated);
        std::vector<VouchersCompanion> rows;
        for (const CardSpec& spec : cardRun(QStringLiteral("P"), c.cards, {.batchId = QStringLiteral("B7")})) {
            VouchersCompanion row = cardRow(spec);
            row.price = 1.5;
            row.syncPending = true;
            row.provisioningEngine = QStringLiteral("hotspot");
            rows.push_back(row);
        }
        sync(VouchersDatabase(db).insertVoucherBatch(rows, c.actor, QStringLiteral("B7")));

        // The columns that the rows leave unset show their stored defaults: no shop, not purged
        // and never synced.
        const QStringList expectedCards = c.cards == 0 ? QStringList{} : QStringList{
            QStringLiteral("PWHOPE_482|B7|P1|1.5|0|1|null|1|0|hotspot|null"),
            QStringLiteral("PWHOPE_482|B7|P2|1.5|0|2|null|1|0|hotspot|null"),
            QStringLiteral("PWHOPE_482|B7|P3|1.5|0|3|null|1|0|hotspot|null"),
        };
        EXPECT_EQ(rowTexts(db, QStringLiteral("SELECT tenant_id, batch_id, username, price, status, sequence_number, "
                                              "assigned_shop_id, sync_pending, purged_from_router, provisioning_engine, "
                                              "last_synced_at FROM vouchers ORDER BY id")),
                  expectedCards);
        EXPECT_EQ(auditRows(db),
                  QStringList{QStringLiteral("PWHOPE_482|BATCH_GENERATE|") + c.actor + QLatin1Char('|') + c.details});
        // Cards and audit row share one notice, as they are committed together. A store that wrote
        // them in two transactions would send two.
        ASSERT_EQ(notices.count(), 1);
        // The first index picks the signal and the second its argument, the set of changed table
        // names.
        const auto tables = notices.at(0).at(0).value<QSet<QString>>();
        EXPECT_TRUE(tables.contains(QStringLiteral("audit_logs")));
        // For the empty batch the set must not name vouchers, so lists watching the cards are not
        // woken for nothing.
        EXPECT_EQ(tables.contains(QStringLiteral("vouchers")), c.cards > 0);
    }
}

TEST(VoucherBatches, AFailingRowLeavesTheTableAndTheAuditLogAsTheyWere)
{
    struct Case {
        const char* name;
        std::vector<VouchersCompanion> rows;
    };
    VouchersCompanion noPin = cardRow({.username = QStringLiteral("N2")});
    // Absent differs from an empty text: the column is left out of the insert altogether, and the
    // database has to refuse the row.
    noPin.hashedPin = Value<QString>::absent();
    // In each case a valid N1 comes before the row that fails. If the batch were not undone as a
    // whole, N1 would stay in the table and the list of names would differ.
    const std::vector<Case> cases{
        {"a user name already in the table",
         {cardRow({.username = QStringLiteral("N1")}), cardRow({.username = QStringLiteral("OLD")}),
          cardRow({.username = QStringLiteral("N3")})}},
        {"the same user name twice in the batch",
         {cardRow({.username = QStringLiteral("N1")}), cardRow({.username = QStringLiteral("N1")})}},
        {"a row without its PIN hash", {cardRow({.username = QStringLiteral("N1")}), noPin}},
    };
    AppDatabase db(dbFolder());
    addCards(db, {{.username = QStringLiteral("OLD")}});
    // An earlier audit row makes the check stronger: the log has to keep what it had, not merely
    // be empty.
    sync(VouchersDatabase(db).insertAuditLog(QStringLiteral("BEFORE"), QStringLiteral("x"), QStringLiteral("me")));
    // Taken once and used for all the cases, so anything left by one case would also fail those
    // after it.
    const QStringList cardsBefore = usernames(db);
    const QStringList auditBefore = auditRows(db);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_ANY_THROW(sync(VouchersDatabase(db).insertVoucherBatch(c.rows, QStringLiteral("system"), QStringLiteral("B9"))));
        EXPECT_EQ(usernames(db), cardsBefore);
        EXPECT_EQ(auditRows(db), auditBefore);
    }
}

TEST(VoucherBatches, SyncStateIsSetPerBatchOnly)
{
    // The extra 999 ms check that the time is cut to whole seconds. 1700000000999 ms has to be
    // stored as 1700000000; rounding to the nearest second would give 1700000001.
    FakeClock fake(kBatchTestNowMs + 999);
    setClock(&fake);
    AppDatabase db(dbFolder());
    std::vector<CardSpec> cards = cardRun(QStringLiteral("A"), 2, {.batchId = QStringLiteral("BA")});
    // Z1 starts with a sync time of 100, a value the clock cannot produce, so any unwanted write
    // to it shows.
    for (CardSpec c : cardRun(QStringLiteral("Z"), 1, {.batchId = QStringLiteral("BZ"), .lastSyncedAt = 100}))
        cards.push_back(c);
    addCards(db, cards);
    const QString state = QStringLiteral("SELECT username, sync_pending, last_synced_at FROM vouchers ORDER BY id");

    VouchersDatabase vouchers(db);
    sync(vouchers.markBatchSyncPending(QStringLiteral("BZ")));
    sync(vouchers.markBatchSynced(QStringLiteral("BA")));
    // An unknown batch matches no rows and is not an error.
    sync(vouchers.markBatchSynced(QStringLiteral("NO_SUCH_BATCH")));
    const QString now = QString::number(kNow);
    // Marking as synced clears the flag and sets the time; marking as pending sets the flag only,
    // so Z1 keeps its 100.
    EXPECT_EQ(rowTexts(db, state), (QStringList{QStringLiteral("A1|0|") + now, QStringLiteral("A2|0|") + now,
                                                QStringLiteral("Z1|1|100")}));

    // Going back to pending leaves the time of the last sync in place, so A1 and A2 show the flag
    // 1 beside the old time.
    sync(vouchers.markBatchSyncPending(QStringLiteral("BA")));
    EXPECT_EQ(rowTexts(db, state), (QStringList{QStringLiteral("A1|1|") + now, QStringLiteral("A2|1|") + now,
                                                QStringLiteral("Z1|1|100")}));
}

TEST(VoucherBatches, ALifeEndsOnlyFromStatusZeroOneOrTwo)
{
    FakeClock fake(kBatchTestNowMs);
    setClock(&fake);
    AppDatabase db(dbFolder());
    std::vector<CardSpec> cards;
    // Every status from 0 to 5 gets two cards, T for the call with true and D for the call with
    // false. The sync time 5 is a marker that survives only if the row is not touched.
    for (int status = 0; status <= 5; ++status) {
        cards.push_back({.username = QStringLiteral("T%1").arg(status), .status = status, .lastSyncedAt = 5});
        cards.push_back({.username = QStringLiteral("D%1").arg(status), .status = status, .lastSyncedAt = 5});
    }
    addCards(db, cards);
    VouchersDatabase vouchers(db);
    for (int status = 0; status <= 5; ++status) {
        sync(vouchers.markVoucherLifecycleEnded(QStringLiteral("T%1").arg(status), true));
        sync(vouchers.markVoucherLifecycleEnded(QStringLiteral("D%1").arg(status), false));
    }
    // A name without a card changes nothing and does not throw.
    sync(vouchers.markVoucherLifecycleEnded(QStringLiteral("NOBODY"), true));

    const QString now = QString::number(kNow);
    // True ends in status 3 and false in status 2, both with the purged flag and the current time.
    // D2 already had status 2 and still gets flag and time. From status 3 upwards the row keeps
    // its status, flag 0 and marker 5, so repeating the call cannot turn an expired card into a
    // used one.
    EXPECT_EQ(rowTexts(db, QStringLiteral("SELECT username, status, purged_from_router, last_synced_at FROM vouchers ORDER BY id")),
              (QStringList{
                  QStringLiteral("T0|3|1|") + now, QStringLiteral("D0|2|1|") + now,
                  QStringLiteral("T1|3|1|") + now, QStringLiteral("D1|2|1|") + now,
                  QStringLiteral("T2|3|1|") + now, QStringLiteral("D2|2|1|") + now,
                  QStringLiteral("T3|3|0|5"), QStringLiteral("D3|3|0|5"),
                  QStringLiteral("T4|4|0|5"), QStringLiteral("D4|4|0|5"),
                  QStringLiteral("T5|5|0|5"), QStringLiteral("D5|5|0|5"),
              }));
}

TEST(VoucherBatches, PurgeableCardsPassTheCutOffOfTheirStatus)
{
    FakeClock fake(kBatchTestNowMs);
    setClock(&fake);
    AppDatabase db(dbFolder());
    // The age is taken from the last sync time, and from the creation time only when there is
    // none. UGEN has just a creation time 40 days back and counts as old; UNEW was created on the
    // same day but synced yesterday, so it stays.
    addCards(db, {
        // used (2), purged: last router time exactly 30 days ago, 29 days ago, or only a creation time
        {.username = QStringLiteral("U30"), .status = 2, .purged = true, .lastSyncedAt = kNow - 30 * kDay},
        {.username = QStringLiteral("U29"), .status = 2, .purged = true, .lastSyncedAt = kNow - 29 * kDay},
        {.username = QStringLiteral("UGEN"), .status = 2, .purged = true, .generatedAt = kNow - 40 * kDay},
        {.username = QStringLiteral("UNEW"), .status = 2, .purged = true, .generatedAt = kNow - 40 * kDay,
         .lastSyncedAt = kNow - kDay},
        // not removed from the router, or not used up
        {.username = QStringLiteral("UKEPT"), .status = 2, .lastSyncedAt = kNow - 90 * kDay},
        {.username = QStringLiteral("SOLD"), .status = 1, .purged = true, .lastSyncedAt = kNow - 90 * kDay},
        // expired (3), purged
        {.username = QStringLiteral("E7"), .status = 3, .purged = true, .lastSyncedAt = kNow - 7 * kDay},
        {.username = QStringLiteral("E6"), .status = 3, .purged = true, .lastSyncedAt = kNow - 6 * kDay},
        {.username = QStringLiteral("OTHER"), .status = 3, .purged = true, .lastSyncedAt = kNow - 90 * kDay,
         .tenantId = QStringLiteral("T2")},
    });
    struct Case {
        int usedDays;
        int expiredDays;
        QStringList expected;
    };
    // A limit of 0 or below switches its status off instead of matching everything. The limits are
    // inclusive: with 30 days the cut-off is 1700000000 - 2592000 = 1697408000, exactly the time
    // of U30, which is found, while U29 is a day too young. OTHER is old enough but belongs to
    // another tenant.
    const std::vector<Case> cases{
        {0, 0, {}},
        {30, 0, {QStringLiteral("U30"), QStringLiteral("UGEN")}},
        {0, 7, {QStringLiteral("E7")}},
        {30, 7, {QStringLiteral("U30"), QStringLiteral("UGEN"), QStringLiteral("E7")}},
        {-1, 6, {QStringLiteral("E7"), QStringLiteral("E6")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1/%2").arg(c.usedDays).arg(c.expiredDays).toStdString());
        QStringList found;
        for (const VoucherRecord& card : sync(VouchersDatabase(db).getPurgeableVouchers(c.usedDays, c.expiredDays)))
            found << card.username;
        // Both sides are sorted, so the test makes no demand on the order of the answer.
        found.sort();
        QStringList expected = c.expected;
        expected.sort();
        EXPECT_EQ(found, expected);
    }
}

TEST(VoucherBatches, RetentionDeletesInChunksOfNineHundredInsideOneTransaction)
{
    AppDatabase db(dbFolder());
    // 1,801 names: purged used or expired cards, plus cards that must stay (not purged, or in
    // status 0 or 1) placed at the chunk edges.
    std::vector<CardSpec> cards;
    QStringList names;
    // 1,801 names make chunks of 900, 900 and 1. Index 899 ends the first chunk, 900 opens the
    // second and 1800 is alone in the third, so a mistake at a chunk edge would hit one of the
    // cards that must stay.
    for (int i = 0; i < 1801; ++i) {
        CardSpec c{.username = QStringLiteral("R%1").arg(i, 4, 10, QLatin1Char('0')), .status = 2 + i % 2, .purged = true};
        if (i == 0 || i == 899)
            c.purged = false;
        if (i == 900)
            c.status = 1;
        if (i == 1800)
            c.status = 0;
        cards.push_back(c);
        names << c.username;
    }
    addCards(db, cards);
    // This card could be deleted by its state but is not in the list, so it has to stay.
    addCards(db, {{.username = QStringLiteral("UNNAMED"), .status = 3, .purged = true}});

    int deleted = 0;
    {
        // The trace starts after the cards are added, so it records the statements of the delete
        // alone.
        StatementTrace trace(db);
        deleted = sync(VouchersDatabase(db).deleteRetentionPurgedVouchers(names));
        QStringList kinds;
        // The first three words are enough to tell the statements apart; BEGIN IMMEDIATE has just
        // two.
        for (const QString& sql : trace.statements())
            kinds << sql.section(QLatin1Char(' '), 0, 2);
        // One BEGIN and one COMMIT enclose the three deletes and the audit row, so the log cannot
        // report a deletion that did not last.
        EXPECT_EQ(kinds, (QStringList{QStringLiteral("BEGIN IMMEDIATE"), QStringLiteral("DELETE FROM vouchers"),
                                      QStringLiteral("DELETE FROM vouchers"), QStringLiteral("DELETE FROM vouchers"),
                                      QStringLiteral("INSERT INTO \"audit_logs\""), QStringLiteral("COMMIT")}));
        const QStringList deletes = trace.startingWith(QStringLiteral("DELETE"));
        ASSERT_EQ(deletes.size(), 3);
        // A full chunk has 900 placeholders for names and one for a further value; the last chunk
        // has one name, so 2 in all.
        EXPECT_EQ(deletes[0].count(QLatin1Char('?')), 901);
        EXPECT_EQ(deletes[2].count(QLatin1Char('?')), 2);
    }
    // 1,801 names less the four cards that must stay gives 1,797.
    EXPECT_EQ(deleted, 1797);
    EXPECT_EQ(usernames(db), (QStringList{QStringLiteral("R0000"), QStringLiteral("R0899"), QStringLiteral("R0900"),
                                          QStringLiteral("R1800"), QStringLiteral("UNNAMED")}));
    // The number counts rows really deleted, while the list holds the first ten names asked for.
    // R0000 therefore appears in it although the card was kept.
    EXPECT_EQ(auditRows(db),
              QStringList{QStringLiteral(
                  "PWHOPE_482|ROUTER_GC|retention_gc|{\"deleted\":1797,\"vouchers\":[\"R0000\",\"R0001\",\"R0002\","
                  "\"R0003\",\"R0004\",\"R0005\",\"R0006\",\"R0007\",\"R0008\",\"R0009\"]}")});

    // Nothing to delete still leaves its row; no names at all leave none.
    EXPECT_EQ(sync(VouchersDatabase(db).deleteRetentionPurgedVouchers({QStringLiteral("R0000"), QStringLiteral("GONE")})), 0);
    EXPECT_EQ(auditRows(db).last(),
              QStringLiteral("PWHOPE_482|ROUTER_GC|retention_gc|{\"deleted\":0,\"vouchers\":[\"R0000\",\"GONE\"]}"));
    EXPECT_EQ(sync(VouchersDatabase(db).deleteRetentionPurgedVouchers({})), 0);
    EXPECT_EQ(countRows(db, QStringLiteral("audit_logs")), 2);
}

TEST(VoucherBatches, ARetentionDeleteThatFailsInItsLastChunkKeepsEverything)
{
    AppDatabase db(dbFolder());
    QStringList names;
    std::vector<CardSpec> cards;
    for (int i = 0; i < 1801; ++i) {
        cards.push_back({.username = QStringLiteral("F%1").arg(i), .status = 3, .purged = true});
        names << cards.back().username;
    }
    addCards(db, cards);
    // The trigger refuses F1800, the one name in the third chunk, when the first two chunks have
    // already deleted 1,800 cards. It is temporary and so exists only on the connection that made
    // it; the delete has to run on that same connection to meet it.
    runJob(db, [](DbSession& s) {
        s.customStatement(QStringLiteral("CREATE TEMP TRIGGER refuse_last BEFORE DELETE ON vouchers "
                                         "WHEN old.username = 'F1800' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    });
    EXPECT_ANY_THROW(sync(VouchersDatabase(db).deleteRetentionPurgedVouchers(names)));
    // All 1,801 cards are back, which shows that the earlier chunks were undone too, and the audit
    // row went with them.
    EXPECT_EQ(countRows(db, QStringLiteral("vouchers")), 1801);
    EXPECT_EQ(countRows(db, QStringLiteral("audit_logs")), 0);
}

TEST(VoucherBatches, TheCleanerDeletesNamedCardsInAnyStateAndChunk)
{
    AppDatabase db(dbFolder());
    std::vector<CardSpec> cards;
    QStringList names;
    // The status runs through 0 to 5 and no card is marked purged, unlike the retention delete,
    // which checks both. C1000 is left out of the names, well inside a long list, and has to be
    // the only survivor.
    for (int i = 0; i < 1802; ++i) {
        cards.push_back({.username = QStringLiteral("C%1").arg(i), .status = i % 6});
        if (i != 1000)
            names << cards.back().username;
    }
    addCards(db, cards);
    names << QStringLiteral("NOT_A_CARD");
    sync(VouchersDatabase(db).deleteVouchersByUsernames(names));
    EXPECT_EQ(usernames(db), QStringList{QStringLiteral("C1000")});
    // This delete writes no audit row itself, so a caller that wants one has to add it.
    EXPECT_EQ(countRows(db, QStringLiteral("audit_logs")), 0);
}

TEST(VoucherBatches, UserNamesInUseAreThoseOfTheTenant)
{
    AppDatabase db(dbFolder());
    EXPECT_TRUE(sync(VouchersDatabase(db).getAllVoucherUsernames()).isEmpty());
    addCards(db, {{.username = QStringLiteral("111")},
                  {.username = QStringLiteral("222"), .status = 3},
                  {.username = QStringLiteral("333"), .tenantId = QStringLiteral("T2")}});
    // An expired card still occupies its name, so 222 is reported; 333 belongs to another tenant
    // and is not.
    EXPECT_EQ(sync(VouchersDatabase(db).getAllVoucherUsernames()),
              (QSet<QString>{QStringLiteral("111"), QStringLiteral("222")}));
}
