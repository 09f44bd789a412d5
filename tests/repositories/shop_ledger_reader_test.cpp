// The shop ledger read again after a change: only the changed shops are read, and the ledger
// and every shop's figures equal those of a whole read; what the log cannot vouch for is read whole.

#include "local_data/shop_store_helpers.h"

#include "core/repositories/shop_ledger_reader.h"
#include "core/repositories/sql_clients_repository.h"
#include "features/clients_registry/utils/shop_financials_pass.h"

using namespace kiv;
using namespace kiv::test;

namespace {

using Read = ShopLedgerReader::Read;

// Builds a sale whose id, shop, date and two amounts vary while the rest stays fixed, so a
// difference between ledgers can be traced to one of these five. The shop figures depend on the
// amounts, the order on the date.
ShopTransaction readerTestEntry(const QString& id, const QString& shop, std::int64_t epochSeconds, double total, double received)
{
    return ShopTransaction({.id = id,
                            .shopId = shop,
                            .cardCounts = {},
                            .totalAmount = total,
                            .amountReceived = received,
                            .date = fromEpochSeconds(epochSeconds),
                            .type = TransactionType::sale,
                            .kivCounts = KivCounts{{QStringLiteral("Gold"), 2}}});
}

// Replacing on an equal id is essential: one step stores "d" a second time under another shop,
// which a plain insert would refuse.
void store(DbSession& s, const ShopTransaction& t)
{
    s.insert(SqlClientsRepository::transactionRow(t), InsertMode::InsertOrReplace);
}

// Runs the read as a database job. The lambda holds its own share of the reader, and the reader
// keeps its position between calls, so passing the same one again is what makes a partial read
// possible.
SharedShopLedger readWith(AppDatabase& db, const std::shared_ptr<ShopLedgerReader>& reader)
{
    return runJob(db, [reader](DbSession& s) { return reader->read(s); });
}

// The reader's ledger is the stored one: the same entries in the same order, the same stamps
// and the same figures per shop as a whole read.
void expectSameAsWholeRead(AppDatabase& db, const SharedShopLedger& ledger, const char* step)
{
    // A newly made reader has no earlier ledger to build on and reads everything, which makes it
    // the reference for the one under test.
    const SharedShopLedger whole = readWith(db, std::make_shared<ShopLedgerReader>());
    ASSERT_EQ(ledger->transactions(), whole->transactions()) << step;
    ASSERT_EQ(ledger->index().entries().size(), whole->index().entries().size()) << step;
    for (std::size_t i = 0; i < whole->index().entries().size(); ++i) {
        EXPECT_EQ(ledger->index().entries()[i].at.epochMs, whole->index().entries()[i].at.epochMs) << step;
        EXPECT_EQ(ledger->index().entries()[i].at.day, whole->index().entries()[i].at.day) << step;
    }
    // The test entries fall in November 2023, so figures for that year take them in.
    const std::vector<ShopFinancials> mine = shopFinancialsOf(ledger->index(), 2023);
    const std::vector<ShopFinancials> theirs = shopFinancialsOf(whole->index(), 2023);
    // The two indexes may number the shops differently, so the position is looked up in each index
    // separately; comparing the vectors slot by slot could pair different shops.
    for (const QString& shop : whole->index().shopIds())
        EXPECT_EQ(mine[std::size_t(ledger->index().shopIndex(shop))], theirs[std::size_t(whole->index().shopIndex(shop))])
            << step << " " << shop.toStdString();
    // The loop walks the shops of the whole read only. Comparing the counts catches a shop that
    // the partial read kept though it should be gone.
    EXPECT_EQ(ledger->index().shopIds().size(), whole->index().shopIds().size()) << step;
}

}  // namespace

TEST(ShopLedgerReader, ReadsOnlyTheChangedShopsAndEqualsAWholeRead)
{
    AppDatabase db(dbFolder());
    for (const char* shop : {"S1", "S2", "S3"})
        addShop(db, QString::fromLatin1(shop));
    runJob(db, [](DbSession& s) {
        store(s, readerTestEntry(QStringLiteral("a"), QStringLiteral("S1"), 1'700'000'000, 100, 50));
        store(s, readerTestEntry(QStringLiteral("b"), QStringLiteral("S2"), 1'700'100'000, 200, 0));
        store(s, readerTestEntry(QStringLiteral("c"), QStringLiteral("S3"), 1'700'200'000, 300, 300));
        store(s, readerTestEntry(QStringLiteral("d"), QStringLiteral("S1"), 1'700'300'000, 40, 10));
    });
    auto reader = std::make_shared<ShopLedgerReader>();
    SharedShopLedger ledger = readWith(db, reader);
    EXPECT_EQ(reader->lastRead(), Read::whole);
    EXPECT_EQ(ledger->transactions().size(), 4u);

    // The name goes into failure messages, write is run as one database job, and read is the kind
    // of read the reader must report afterwards.
    struct Step {
        const char* name;
        std::function<void(DbSession&)> write;
        Read read;
    };
    // The steps build on each other and cannot be reordered: the "f" stored in the second is moved
    // in the sixth, and "d" changes its shop after "c", the only entry of S3, was deleted.
    const std::vector<Step> steps{
        {"a sale of S2, newest", [](DbSession& s) { store(s, readerTestEntry(QStringLiteral("e"), QStringLiteral("S2"), 1'700'400'000, 500, 250)); },
         Read::shops},
        {"an S1 entry between others",
         [](DbSession& s) { store(s, readerTestEntry(QStringLiteral("f"), QStringLiteral("S1"), 1'700'150'000, 70, 0)); }, Read::shops},
        {"an amount changed",
         [](DbSession& s) {
             s.customUpdate(QStringLiteral("UPDATE shop_transactions_table SET amount_received = 90 WHERE id = 'a'"), {},
                            {QStringLiteral("shop_transactions_table")});
         },
         Read::shops},
        {"an entry deleted",
         [](DbSession& s) {
             // This leaves S3 without entries, so a changed shop can also be one for which nothing
             // is left to read.
             s.customUpdate(QStringLiteral("DELETE FROM shop_transactions_table WHERE id = 'c'"), {},
                            {QStringLiteral("shop_transactions_table")});
         },
         Read::shops},
        // A replace deletes without the delete trigger: the id stored under S3 leaves S1.
        {"an id stored again under another shop",
         [](DbSession& s) { store(s, readerTestEntry(QStringLiteral("d"), QStringLiteral("S3"), 1'700'300'000, 45, 10)); }, Read::shops},
        {"a shop moved by an update",
         [](DbSession& s) {
             // One update touches two shops: f must leave S1 and appear in S2. Reading again just
             // the new shop would leave a stale copy in the old one.
             s.customUpdate(QStringLiteral("UPDATE shop_transactions_table SET shop_id = 'S2' WHERE id = 'f'"), {},
                            {QStringLiteral("shop_transactions_table")});
         },
         Read::shops},
        {"nothing written", [](DbSession&) {}, Read::unchanged},
        {"a rolled-back write",
         [](DbSession& s) {
             // The exception undoes the inner transaction and is caught here so that the job
             // itself ends normally. The rollback must leave no trace for the reader: it reports
             // unchanged, not a needless read of S1.
             try {
                 s.transaction([](DbSession& t) {
                     store(t, readerTestEntry(QStringLiteral("g"), QStringLiteral("S1"), 1'700'500'000, 1, 1));
                     throw std::runtime_error("undone");
                 });
             } catch (const std::runtime_error&) {
             }
         },
         Read::unchanged},
    };
    for (const Step& step : steps) {
        runJob(db, step.write);
        // Kept to compare the shared object itself: when nothing changed, the reader must hand out
        // the very same ledger and not an equal copy.
        const SharedShopLedger before = ledger;
        ledger = readWith(db, reader);
        EXPECT_EQ(reader->lastRead(), step.read) << step.name;
        if (step.read == Read::unchanged)
            EXPECT_EQ(ledger, before) << step.name;
        expectSameAsWholeRead(db, ledger, step.name);
    }
    QStringList ids;
    for (const ShopTransaction& t : ledger->transactions())
        ids << t.id + QLatin1Char('@') + t.shopId;
    // Newest first: e at 1700400000, then d, f, b and a at 1700000000. c was deleted and g was
    // rolled back. d and f carry the shops they were moved to.
    EXPECT_EQ(ids, (QStringList{QStringLiteral("e@S2"), QStringLiteral("d@S3"), QStringLiteral("f@S2"), QStringLiteral("b@S2"),
                                QStringLiteral("a@S1")}));
}

TEST(ShopLedgerReader, WhatTheLogCannotVouchForIsReadWhole)
{
    AppDatabase db(dbFolder());
    addShop(db, QStringLiteral("S1"));
    runJob(db, [](DbSession& s) { store(s, readerTestEntry(QStringLiteral("a"), QStringLiteral("S1"), 1'700'000'000, 100, 50)); });
    auto reader = std::make_shared<ShopLedgerReader>();
    // The second reader starts level with the first and is later left out of one read on purpose,
    // to show that each reader keeps track of its own position in the log.
    auto lagging = std::make_shared<ShopLedgerReader>();
    readWith(db, reader);
    readWith(db, lagging);

    // Another connection on the same file (another process) writes no log of ours.
    {
        // The change log is in the temp schema, which SQLite keeps separately for each connection,
        // so this insert adds nothing to the log of the first one. Closing is waited for, so the
        // row is stored before the readers look.
        AppDatabase other(dbFolder());
        runJob(other, [](DbSession& s) { store(s, readerTestEntry(QStringLiteral("b"), QStringLiteral("S1"), 1'700'100'000, 10, 0)); });
        sync(other.close());
    }
    SharedShopLedger ledger = readWith(db, reader);
    EXPECT_EQ(reader->lastRead(), Read::whole);
    EXPECT_EQ(ledger->transactions().size(), 2u);
    readWith(db, lagging);
    EXPECT_EQ(lagging->lastRead(), Read::whole);

    // A lost trigger is made again, and what was written meanwhile is read.
    runJob(db, [](DbSession& s) {
        // With the insert trigger gone, the entry stored next leaves no log row, and a reader
        // trusting the log would miss c.
        s.customStatement(QStringLiteral("DROP TRIGGER temp.kiv_ledger_changes_ins"));
        store(s, readerTestEntry(QStringLiteral("c"), QStringLiteral("S1"), 1'700'200'000, 20, 0));
    });
    ledger = readWith(db, reader);
    EXPECT_EQ(reader->lastRead(), Read::whole);
    expectSameAsWholeRead(db, ledger, "after a lost trigger");
    // The first reader's read has already dealt with the missing trigger, yet this one must still
    // find out that the log had a gap and read whole.
    readWith(db, lagging);
    EXPECT_EQ(lagging->lastRead(), Read::whole);

    // The log keeps its newest entries only: a reader left behind them reads the whole ledger.
    runJob(db, [](DbSession& s) {
        // Fills the log directly with ten rows more than it keeps, without touching the ledger.
        // All name S1, so a reader that follows them has one shop to read.
        s.customStatement(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                                         "INSERT INTO temp.kiv_ledger_changes (shop_id) SELECT 'S1' FROM n"),
                          {ShopLedgerReader::kKeptChanges + 10});
    });
    // Only this reader follows the flood; the lagging one is skipped here and so falls more than
    // kKeptChanges entries behind.
    readWith(db, reader);
    EXPECT_EQ(reader->lastRead(), Read::shops);
    runJob(db, [](DbSession& s) { store(s, readerTestEntry(QStringLiteral("d"), QStringLiteral("S1"), 1'700'300'000, 30, 0)); });
    ledger = readWith(db, lagging);
    EXPECT_EQ(lagging->lastRead(), Read::whole);
    expectSameAsWholeRead(db, ledger, "after the log was pruned");
    // The same change costs this reader just one shop: since its last read only the entry for d
    // was added, well within what the log keeps.
    ledger = readWith(db, reader);
    EXPECT_EQ(reader->lastRead(), Read::shops);
    expectSameAsWholeRead(db, ledger, "the reader that kept up");
}
