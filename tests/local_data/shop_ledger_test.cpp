// The shop ledger store: shop creation, the atomic sale and return with their count checks,
// and the watched shop, transaction and ledger lists.

#include "shop_store_helpers.h"

#include "core/data/local/finance_database.h"
#include "core/utils/clock.h"
#include "core/utils/clock_id_source.h"
#include "core/utils/state_error.h"

using namespace kiv;
using namespace kiv::test;

namespace {

// Runs the finance store against a fresh database on disk and judges it by what raw SQL then reads
// back as text. seed() supplies known shops and cards, sale() and giveBack() build complete
// arguments that a test changes where it needs to, and sync() waits for the store's task to end.
// Success is shown by exact rows, failure by comparing snapshots of these four tables, the ones a
// sale or return is checked on. The watched lists deliver through the event loop, so those tests
// wait for a result before they look at it.
const QStringList kSaleTables{QStringLiteral("shops"), QStringLiteral("shop_transactions_table"),
                              QStringLiteral("vouchers"), QStringLiteral("audit_logs")};

// Dates are stored as whole epoch seconds, so this one reads back as the text 1700000000.
const QDateTime kDate = fromEpochSeconds(1'700'000'000);

// Shops S1 and S2; cards 1 … 10 free, card 3 sold to S2, card 4 held by S1, card 5 of another
// tenant.
void seed(AppDatabase& db)
{
    addShop(db, QStringLiteral("S1"), QStringLiteral("Shop One"));
    addShop(db, QStringLiteral("S2"));
    // The vector counts from 0 and the keys of a fresh table from 1, so cards[2] is stored as card
    // 3. The tests pass these keys as voucher ids, and an extra card added before this run would
    // shift them all.
    std::vector<CardSpec> cards = cardRun(QStringLiteral("C"), 10);
    cards[2].status = 1;
    cards[2].shopId = QStringLiteral("S2");
    cards[3].status = 1;
    cards[3].shopId = QStringLiteral("S1");
    cards[4].tenantId = QStringLiteral("OTHER");
    addCards(db, cards);
}

// The defaults describe one sale T1 to S1. A test that records a second sale in the same database
// has to pass another id, because the id is a key. Passing another shop changes the shop id only;
// the name stays Shop One.
AtomicSaleArgs sale(std::vector<std::int64_t> ids, QString id = QStringLiteral("T1"), QString shop = QStringLiteral("S1"))
{
    return {.transactionId = std::move(id),
            .shopId = std::move(shop),
            .shopName = QStringLiteral("Shop One"),
            .totalAmount = 1500.0,
            .amountReceived = 1000.0,
            .costOfGoodsSold = 0.0,
            .date = kDate,
            .metadata = QStringLiteral("{\"cardCounts\":{}}"),
            .voucherIds = std::move(ids)};
}

// The refund is a negative total with nothing received, and the id is fixed. No cost is set here,
// and the row is stored with a cost of 0.0.
AtomicReturnArgs giveBack(std::vector<std::int64_t> ids)
{
    return {.transactionId = QStringLiteral("RTN_1"),
            .shopId = QStringLiteral("S1"),
            .shopName = QStringLiteral("Shop One"),
            .totalAmount = -500.0,
            .amountReceived = 0.0,
            .date = kDate,
            .metadata = QStringLiteral("{}"),
            .voucherIds = std::move(ids)};
}

}  // namespace

TEST(ShopLedger, ASaleWritesItsRowStampCardsAndAuditInOneGo)
{
    struct Case {
        std::vector<std::int64_t> ids;
        QStringList soldToS1;  // usernames now held by S1
        QString cardCount;
    };
    // The first case lists card 7 twice. Two cards change hands, C7 and C9, next to C4, which S1
    // held from the start, yet the sale passes and its audit row says 3. The count check must
    // therefore allow for repeated ids, while the audit count is the length of the list as given.
    const std::vector<Case> cases{
        {{7, 7, 9}, {QStringLiteral("C4"), QStringLiteral("C7"), QStringLiteral("C9")}, QStringLiteral("3")},
        {{}, {QStringLiteral("C4")}, QStringLiteral("0")},  // a payment collected without cards
    };
    for (const Case& c : cases) {
        // The expected count doubles as a folder name, 3 or 0, so the two cases do not share a
        // database and can both use the id T1.
        AppDatabase db(dbFolder() + QStringLiteral("/") + c.cardCount);
        seed(db);
        sync(FinanceDatabase(db).atomicSaleRecord(sale(c.ids)));
        EXPECT_EQ(rowTexts(db, QStringLiteral("SELECT id, shop_id, type, total_amount, amount_received, "
                                              "cost_of_goods_sold, date, metadata FROM shop_transactions_table")),
                  QStringList{QStringLiteral("T1|S1|sale|1500.0|1000.0|0.0|1700000000|{\"cardCounts\":{}}")});
        // The shop's stamp is set even in the case without cards, since it follows the transaction
        // and not the vouchers.
        EXPECT_EQ(rowTexts(db, QStringLiteral("SELECT last_transaction_date FROM shops WHERE id = 'S1'")),
                  QStringList{QStringLiteral("1700000000")});
        EXPECT_EQ(rowTexts(db, QStringLiteral("SELECT username FROM vouchers WHERE assigned_shop_id = 'S1' AND "
                                              "status = 1 ORDER BY id")),
                  c.soldToS1);
        EXPECT_EQ(rowTexts(db, QStringLiteral("SELECT tenant_id, action, performed_by, details FROM audit_logs")),
                  QStringList{QStringLiteral("PWHOPE_482|ATOMIC_SALE|system|{\"shopId\":\"S1\",\"shopName\":\"Shop "
                                             "One\",\"totalAmount\":1500.0,\"cardCount\":") +
                              c.cardCount + QLatin1Char('}')});
    }
}

TEST(ShopLedger, AReturnPutsTheShopsCardsBackInStock)
{
    AppDatabase db(dbFolder());
    seed(db);
    // Card 4 listed twice is restored once and passes the count check; the audit row still counts
    // 2, as it does for a sale.
    sync(FinanceDatabase(db).atomicReturnRecord(giveBack({4, 4})));
    EXPECT_EQ(rowTexts(db, QStringLiteral("SELECT status, assigned_shop_id FROM vouchers WHERE id = 4")),
              QStringList{QStringLiteral("0|null")});
    // A return is kept as a row of type sale with a negative total, so a reader has to tell it by
    // its sign or its RTN_ id and not by the type.
    EXPECT_EQ(rowTexts(db, QStringLiteral("SELECT id, type, total_amount, amount_received, cost_of_goods_sold FROM "
                                          "shop_transactions_table")),
              QStringList{QStringLiteral("RTN_1|sale|-500.0|0.0|0.0")});
    // A return is logged under operator and its amount under totalRefund, where a sale uses system
    // and totalAmount.
    EXPECT_EQ(rowTexts(db, QStringLiteral("SELECT action, performed_by, details FROM audit_logs")),
              QStringList{QStringLiteral("ATOMIC_RETURN|operator|{\"shopId\":\"S1\",\"shopName\":\"Shop "
                                         "One\",\"totalRefund\":-500.0,\"cardCount\":2}")});
}

TEST(ShopLedger, AFailedSaleOrReturnLeavesEveryTableAsItWas)
{
    struct Case {
        const char* name;
        std::function<QCoro::Task<void>(FinanceDatabase&)> run;
        QString error;  // a part of the error text
    };
    // Each mismatch case mixes at least one good card with a bad one. With ids 1, 2 and 3, cards 1
    // and 2 can be assigned and card 3 cannot, which gives expected 3, assigned 2; without a
    // rollback the snapshot would show the first two as sold.
    const std::vector<Case> cases{
        {"a sold card among three", [](FinanceDatabase& f) { return f.atomicSaleRecord(sale({1, 2, 3})); },
         QStringLiteral("Voucher assignment mismatch: expected 3, assigned 2. Some cards are no longer available - "
                        "sale rolled back.")},
        {"a card of another tenant", [](FinanceDatabase& f) { return f.atomicSaleRecord(sale({5, 6})); },
         QStringLiteral("Voucher assignment mismatch: expected 2, assigned 1.")},
        {"a card held by another shop", [](FinanceDatabase& f) { return f.atomicReturnRecord(giveBack({4, 3})); },
         QStringLiteral("Voucher return mismatch: expected 2, restored 1. Some cards are no longer held by this shop "
                        "- return rolled back.")},
        {"a free card", [](FinanceDatabase& f) { return f.atomicReturnRecord(giveBack({4, 6})); },
         QStringLiteral("Voucher return mismatch: expected 2, restored 1.")},
        {"a shop that does not exist", [](FinanceDatabase& f) { return f.atomicSaleRecord(sale({6}, QStringLiteral("T9"), QStringLiteral("NOPE"))); },
         QStringLiteral("FOREIGN KEY constraint failed")},
        {"an amount that is not a number",
         [](FinanceDatabase& f) {
             AtomicSaleArgs a = sale({6});
             a.totalAmount = std::nan("");
             return f.atomicSaleRecord(a);
         },
         QStringLiteral("totalAmount must be a finite number")},
        {"an endless amount",
         [](FinanceDatabase& f) {
             AtomicReturnArgs a = giveBack({4});
             a.amountReceived = -std::numeric_limits<double>::infinity();
             return f.atomicReturnRecord(a);
         },
         QStringLiteral("amountReceived must be a finite number")},
    };
    AppDatabase db(dbFolder());
    seed(db);
    FinanceDatabase finance(db);
    // One snapshot serves all the cases, because each has to leave the tables as it found them.
    // That is also why several of them can use the id T1 in turn.
    const auto before = snapshot(db, kSaleTables);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // When nothing is thrown the text stays empty, contains none of the expected parts, and
        // the case fails.
        QString error;
        try {
            sync(c.run(finance));
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        EXPECT_TRUE(error.contains(c.error)) << error.toStdString();
        EXPECT_EQ(snapshot(db, kSaleTables), before);
    }

    // A second sale with an id in use fails on the key and changes nothing either.
    sync(finance.atomicSaleRecord(sale({6})));
    const auto afterFirst = snapshot(db, kSaleTables);
    // Card 7 is free and the shop exists, so the id T1, taken by the sale just before, is the one
    // thing that can make this sale fail.
    EXPECT_THROW(sync(finance.atomicSaleRecord(sale({7}))), std::exception);
    EXPECT_EQ(snapshot(db, kSaleTables), afterFirst);
}

TEST(ShopLedger, AnOlderSaleStillStampsTheShopWithItsOwnDate)
{
    AppDatabase db(dbFolder());
    seed(db);
    FinanceDatabase finance(db);
    // The first sale carries 1700000000 and the second 1600000000. The shop ends with the second,
    // so the stamp is the date of the sale recorded last, not the highest date seen.
    sync(finance.atomicSaleRecord(sale({})));
    AtomicSaleArgs older = sale({}, QStringLiteral("T2"));
    older.date = fromEpochSeconds(1'600'000'000);
    sync(finance.atomicSaleRecord(older));
    EXPECT_EQ(rowTexts(db, QStringLiteral("SELECT last_transaction_date FROM shops WHERE id = 'S1'")),
              QStringList{QStringLiteral("1600000000")});
}

TEST(ShopLedger, CreatingAShopOverAnExistingIdReplacesTheWholeRow)
{
    AppDatabase db(dbFolder());
    // The old row is archived on purpose. An update of the given columns alone would leave
    // is_archived at 1; the 0 below shows that columns the new row does not set go back to their
    // defaults.
    addShop(db, QStringLiteral("S1"), QStringLiteral("Old"), true);
    ShopsCompanion shop = ShopsCompanion::insert(QStringLiteral("S1"), QStringLiteral("New"));
    shop.openingBalance = 250.0;
    sync(FinanceDatabase(db).createShopWithOpeningBalance(shop));
    EXPECT_EQ(rowTexts(db, QStringLiteral("SELECT name, location, opening_balance, is_archived FROM shops")),
              QStringList{QStringLiteral("New|No Location|250.0|0")});
    // The opening balance lives in the shop row alone and brings no ledger entry.
    EXPECT_EQ(countRows(db, QStringLiteral("ledger_entries")), 0);
}

TEST(ShopLedger, WatchedListsSortAndFollowCommittedChangesOnly)
{
    AppDatabase db(dbFolder());
    // Each shop has its name as its id, so the sales and the archive step below can address it by
    // name. No cards are added here.
    for (const char* name : {"alpha", "Beta", "gamma", "Alpha"})
        addShop(db, QString::fromLatin1(name), QString::fromLatin1(name));
    FinanceDatabase finance(db);
    std::unique_ptr<WatchedQuery<std::vector<ShopRecord>>> shops(finance.watchAllShops());
    std::unique_ptr<WatchedQuery<std::vector<ShopTransactionRecord>>> ledger(finance.watchShopTransactions());
    QSignalSpy ledgerSpy(ledger.get(), &WatchedQueryBase::resultReady);
    // latest() has nothing to give until the first delivery, so both lists must have arrived
    // before names() or ids() follows the pointer.
    ASSERT_TRUE(waitUntil([&] { return shops->latest() && ledger->latest(); }));
    const auto names = [&] {
        QStringList list;
        for (const ShopRecord& s : *shops->latest())
            list << s.name;
        return list;
    };
    // Names sort by character code, capitals first: Alpha and Beta come before alpha.
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("alpha"),
                                    QStringLiteral("gamma")}));

    // A rolled-back sale announces nothing; a committed one brings the new ledger, newest first.
    EXPECT_THROW(sync(finance.atomicSaleRecord(sale({42}, QStringLiteral("T0"), QStringLiteral("Beta")))), StateError);
    // A notice could arrive only while the event loop runs, so the loop gets 50 ms before the
    // count. The single signal is the first result; the sale failed because card 42 does not
    // exist.
    QTest::qWait(50);
    EXPECT_EQ(ledgerSpy.count(), 1);
    sync(finance.atomicSaleRecord(sale({}, QStringLiteral("T1"), QStringLiteral("Beta"))));
    AtomicSaleArgs newer = sale({}, QStringLiteral("T2"), QStringLiteral("alpha"));
    // One minute later than T1, so that the newest-first order has a single answer.
    newer.date = kDate.addSecs(60);
    sync(finance.atomicSaleRecord(newer));
    const auto ids = [&] {
        QStringList list;
        for (const ShopTransactionRecord& t : *ledger->latest())
            list << t.id;
        return list;
    };
    // The two commits may arrive as one delivery or as two, so this waits for the content and not
    // for a number of signals.
    EXPECT_TRUE(waitUntil([&] { return ids().size() == 2; }));
    EXPECT_EQ(ids(), (QStringList{QStringLiteral("T2"), QStringLiteral("T1")}));

    // Archiving hides the shop; its transactions stay.
    runJob(db, [](DbSession& s) {
        // Only the archive flag is set, and the update leaves the other columns of Beta alone.
        ShopsCompanion archive;
        archive.isArchived = true;
        s.update(archive, QStringLiteral("id = 'Beta'"));
    });
    EXPECT_TRUE(waitUntil([&] { return names().size() == 3; }));
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Alpha"), QStringLiteral("alpha"), QStringLiteral("gamma")}));
    // T1 belongs to the archived Beta and is still returned next to T2.
    EXPECT_EQ(sync(db.run(&FinanceDatabase::getShopTransactions)).size(), 2u);
}

TEST(ShopLedger, ReturnIdsFromOneMillisecondDiffer)
{
    FakeClock frozen;
    setClock(&frozen);
    // The source is shared by the whole process and must start afresh, or ids drawn by an earlier
    // test could shift the exact numbers expected below.
    ClockIdSource::instance().reset();
    const QString first = FinanceDatabase::returnTransactionId();
    const QString second = FinanceDatabase::returnTransactionId();
    const QString manual = FinanceDatabase::manualReturnTransactionId();
    // The clock is a local object, so the global pointer to it is cleared before the test ends.
    setClock(nullptr);
    EXPECT_EQ(first, QStringLiteral("RTN_1700000000000"));
    EXPECT_NE(first, second);
    EXPECT_TRUE(second.startsWith(QStringLiteral("RTN_")));
    // With time standing still the source counts upwards: the first id ends in 000 and the third
    // in 002. Plain and manual returns thus draw on the same sequence.
    EXPECT_EQ(manual, QStringLiteral("RTN_MANUAL_1700000000002"));
}
