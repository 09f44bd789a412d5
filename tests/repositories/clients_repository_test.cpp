// The shop repository: the metadata format it owns, rounding, the tolerant reader, and shops.

#include "local_data/shop_store_helpers.h"

#include "core/repositories/shop_transaction_metadata.h"
#include "core/repositories/sql_clients_repository.h"

using namespace kiv;
using namespace kiv::test;

namespace {

// Follows shop transactions and shops into the database and back: metadata as JSON text, amounts
// rounded on saving, and damaged rows read without losing the rest. The first two tests use
// ShopTransactionMetadata without a database. The others open an AppDatabase, add the shop that
// the transactions refer to, write through the repository or by raw SQL, and compare the stored
// row text or what the watched lists deliver. entry() fills in id, shop and date where a case
// leaves them out.
ShopTransaction entry(ShopTransaction::Args args)
{
    if (!args.id)
        args.id = QStringLiteral("t1");
    if (args.shopId.isEmpty())
        args.shopId = QStringLiteral("S1");
    if (!args.date)
        args.date = fromEpochSeconds(1'700'000'000);
    return ShopTransaction(std::move(args));
}

// Every stored entry, read back through the watched list.
std::vector<ShopTransaction> readBack(SqlClientsRepository& repository)
{
    // The list gets its first value some time after the call, hence the wait. The entries are
    // returned by value because the query ends with this function; if nothing arrives, the check
    // fails and the result is empty.
    std::unique_ptr<WatchedQuery<SharedShopLedger>> list(repository.watchTransactions());
    EXPECT_TRUE(waitUntil([&] { return list->latest().has_value(); }));
    return list->latest() ? (*list->latest())->transactions() : std::vector<ShopTransaction>{};
}

}  // namespace

TEST(ClientsRepository, MetadataIsWrittenInItsKeyOrder)
{
    struct Case {
        const char* name;
        ShopTransaction transaction;
        QString json;
    };
    // Absent values are not all written alike: missing proposedCardCounts are left out, while
    // missing proposed amounts appear as null. Empty kivCounts are left out too, but empty
    // proposedKivCounts are written as {}. Counts keep the order they were given in, so 500 comes
    // before -1, and 12.345 is rounded to 12.35.
    const std::vector<Case> cases{
        {"no adjustment, no per-type counts",
         entry({.cardCounts = {{500, 3}, {-1, 1}}, .kivCounts = KivCounts{}}),
         QStringLiteral("{\"cardCounts\":{\"500\":3,\"-1\":1},\"proposedTotalAmount\":null,"
                        "\"proposedAmountReceived\":null,\"adjustmentStatus\":\"none\"}")},
        {"a pending adjustment",
         entry({.proposedCardCounts = CardCounts{{100, 2}},
                .proposedTotalAmount = 12.345,
                .proposedAmountReceived = 1500.0,
                .adjustmentStatus = QStringLiteral("pending"),
                .proposedKivCounts = KivCounts{},
                .kivCounts = KivCounts{{QStringLiteral("Gold"), 3}, {QStringLiteral("Day"), -1}}}),
         QStringLiteral("{\"cardCounts\":{},\"proposedCardCounts\":{\"100\":2},\"proposedTotalAmount\":12.35,"
                        "\"proposedAmountReceived\":1500.0,\"adjustmentStatus\":\"pending\",\"kivCounts\":{\"Gold\":3,"
                        "\"Day\":-1},\"proposedKivCounts\":{}}")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShopTransactionMetadata::of(c.transaction).toJsonText(), c.json) << c.name;
    // A card move writes its per-type counts even when there are none.
    EXPECT_EQ(ShopTransactionMetadata::forCardMove({}, KivCounts{}),
              QStringLiteral("{\"cardCounts\":{},\"proposedTotalAmount\":null,\"proposedAmountReceived\":null,"
                             "\"adjustmentStatus\":\"none\",\"kivCounts\":{}}"));
}

TEST(ClientsRepository, TheReaderToleratesDamagedMetadataFieldByField)
{
    struct Case {
        const char* text;
        CardCounts cardCounts;
        std::optional<KivCounts> kivCounts;
        QString status;
        std::optional<double> proposedTotal;
        // The fields that must be reported as damaged, in the reader's fixed order and not in the
        // order of the text.
        QStringList malformed;
    };
    // Text that is no JSON object, and fields that are null, give the defaults without any report.
    // Within cardCounts a bad entry is skipped quietly, so "x":2 and "100":"2" vanish and 500
    // stays, but one text value in kivCounts makes that whole field malformed. Fractions are cut
    // towards zero: 2.9 becomes 2 and -1.5 becomes -1.
    const std::vector<Case> cases{
        {"not json", {}, std::nullopt, QStringLiteral("none"), std::nullopt, {}},
        {"[1,2]", {}, std::nullopt, QStringLiteral("none"), std::nullopt, {}},
        {"{\"cardCounts\":null,\"adjustmentStatus\":null}", {}, std::nullopt, QStringLiteral("none"), std::nullopt, {}},
        {"{\"cardCounts\":{\"500\":3,\"x\":2,\"100\":\"2\"}}", {{500, 3}}, std::nullopt, QStringLiteral("none"), std::nullopt, {}},
        {"{\"kivCounts\":{\"Gold\":2.9,\"Day\":-1.5},\"proposedTotalAmount\":7}", {}, KivCounts{{QStringLiteral("Gold"), 2}, {QStringLiteral("Day"), -1}},
         QStringLiteral("none"), 7.0, {}},
        // A field of the wrong kind takes its default; the others are read.
        {"{\"cardCounts\":\"oops\",\"kivCounts\":{\"Gold\":\"2\"},\"adjustmentStatus\":5,\"proposedTotalAmount\":\"1\","
         "\"proposedCardCounts\":[1]}",
         {}, std::nullopt, QStringLiteral("none"), std::nullopt,
         {QStringLiteral("cardCounts"), QStringLiteral("proposedCardCounts"), QStringLiteral("proposedTotalAmount"),
          QStringLiteral("adjustmentStatus"), QStringLiteral("kivCounts")}},
        {"{\"cardCounts\":{\"5\":1},\"adjustmentStatus\":\"pending\",\"kivCounts\":[]}", {{5, 1}}, std::nullopt,
         QStringLiteral("pending"), std::nullopt, {QStringLiteral("kivCounts")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QStringList malformed;
        const ShopTransactionMetadata m = ShopTransactionMetadata::fromJsonText(QString::fromUtf8(c.text), &malformed);
        EXPECT_EQ(m.cardCounts, c.cardCounts);
        EXPECT_EQ(m.kivCounts, c.kivCounts);
        EXPECT_EQ(m.adjustmentStatus, c.status);
        EXPECT_EQ(m.proposedTotalAmount, c.proposedTotal);
        // Holds for every case: the only text that has this field gives it as a list, which is
        // rejected.
        EXPECT_FALSE(m.proposedCardCounts);
        EXPECT_EQ(malformed, c.malformed);
    }
}

TEST(ClientsRepository, SavedTransactionsAreRoundedAndReadBackWhole)
{
    AppDatabase db(dbFolder());
    addShop(db, QStringLiteral("S1"));
    SqlClientsRepository repository(db);
    // The amounts sit halfway between two cents to show that rounding goes away from zero for both
    // signs: 2.125 becomes 2.13 and -2.125 becomes -2.13.
    const ShopTransaction pending = entry({.id = QStringLiteral("t1"),
                                           .cardCounts = {{500, 3}, {-1, 1}},
                                           .totalAmount = 2.125,
                                           .amountReceived = -2.125,
                                           .costOfGoodsSold = 0.005,
                                           .type = TransactionType::promotion,
                                           .proposedCardCounts = CardCounts{{500, 2}},
                                           .proposedTotalAmount = 1.0,
                                           .adjustmentStatus = QStringLiteral("pending"),
                                           .proposedKivCounts = KivCounts{},
                                           .kivCounts = KivCounts{{QStringLiteral("Gold"), 3}}});
    sync(repository.saveTransaction(pending));
    EXPECT_EQ(rowTexts(db, QStringLiteral("SELECT type, total_amount, amount_received, cost_of_goods_sold FROM shop_transactions_table")),
              QStringList{QStringLiteral("promotion|2.13|-2.13|0.01")});

    std::vector<ShopTransaction> back = readBack(repository);
    ASSERT_EQ(back.size(), 1u);
    // Apart from the three rounded amounts nothing may differ from what was saved, the pending
    // proposal included.
    ShopTransaction expected = pending;
    expected.totalAmount = 2.13;
    expected.amountReceived = -2.13;
    expected.costOfGoodsSold = 0.01;
    EXPECT_EQ(back[0], expected);

    // Saving the same id again replaces the row whole.
    sync(repository.saveTransaction(pending.copyWith({.adjustmentStatus = QStringLiteral("rejected")})));
    // The copy names just the new status, yet the proposals are gone from the stored text: both
    // proposed count fields are missing and proposedTotalAmount is null instead of 1.0.
    EXPECT_EQ(rowTexts(db, QStringLiteral("SELECT metadata FROM shop_transactions_table")),
              QStringList{QStringLiteral("{\"cardCounts\":{\"500\":3,\"-1\":1},\"proposedTotalAmount\":null,"
                                         "\"proposedAmountReceived\":null,\"adjustmentStatus\":\"rejected\",\"kivCounts\":{\"Gold\":3}}")});

    // NaN cannot be rounded to cents, so the save must fail instead of storing it.
    EXPECT_THROW(sync(repository.saveTransaction(entry({.id = QStringLiteral("t2"), .totalAmount = std::nan("")}))),
                 std::invalid_argument);
    EXPECT_THROW(sync(repository.saveTransaction(entry({.id = QStringLiteral("t3"), .shopId = QStringLiteral("NOPE")}))),
                 std::exception);  // the shop must exist
    // Neither refused save may leave a row, so t1 is still the only one.
    EXPECT_EQ(countRows(db, QStringLiteral("shop_transactions_table")), 1);
}

TEST(ClientsRepository, StoredKindsAndDamagedRowsReadWithoutFailingTheList)
{
    AppDatabase db(dbFolder());
    addShop(db, QStringLiteral("S1"));
    // Written by raw SQL to get kinds and metadata that the repository would not store itself. The
    // list is newest first, so the dates 3, 2 and 1 make back[0] to back[2] the rows a, b and c.
    runJob(db, [](DbSession& s) {
        s.customStatement(QStringLiteral(
            "INSERT INTO shop_transactions_table (id, shop_id, type, total_amount, amount_received, date, metadata) "
            "VALUES ('a', 'S1', 'credit_sale', 1, 0, 3, '{}'), ('b', 'S1', 'refund', 1, 0, 2, 'not json'), "
            "('c', 'S1', 'sale', 1, 0, 1, '{\"kivCounts\":{\"Gold\":\"many\"},\"cardCounts\":{\"5\":2}}')"));
    });
    SqlClientsRepository repository(db);
    // Must exist before the rows are read, because the warning about row c is logged during that
    // read.
    LogCapture log;
    const std::vector<ShopTransaction> back = readBack(repository);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0].type, TransactionType::creditSale);
    // The stored kind "refund" is not known to the reader and falls back to a plain sale.
    EXPECT_EQ(back[1].type, TransactionType::sale);
    EXPECT_EQ(back[1].adjustmentStatus, QStringLiteral("none"));
    // The damage in row c costs it kivCounts alone; the card counts beside them are still read.
    EXPECT_EQ(back[2].cardCounts, (CardCounts{{5, 2}}));
    EXPECT_FALSE(back[2].kivCounts);
    EXPECT_TRUE(log.contains(QStringLiteral("[ClientsRepository] Transaction c: malformed metadata (kivCounts)")));

    // A credit sale is written back under its own name.
    sync(repository.saveTransaction(back[0]));
    EXPECT_EQ(rowTexts(db, QStringLiteral("SELECT type FROM shop_transactions_table WHERE id = 'a'")),
              QStringList{QStringLiteral("creditSale")});
}

TEST(ClientsRepository, SavingAShopUpdatesItsDetailsAndKeepsItsArchivedFlag)
{
    AppDatabase db(dbFolder());
    addShop(db, QStringLiteral("old"), QStringLiteral("Old"), true);
    // Gives the old row a last transaction date and a NULL address, to show what saving does to
    // columns that already hold something.
    runJob(db, [](DbSession& s) {
        s.customStatement(QStringLiteral("UPDATE shops SET last_transaction_date = 5, address = NULL WHERE id = 'old'"));
    });
    SqlClientsRepository repository(db);
    const auto shop = [](const char* id, const char* name) {
        return Shop({.id = QString::fromLatin1(id), .name = QString::fromLatin1(name), .address = {},
                     .location = QStringLiteral("North"), .ownerName = QStringLiteral("Sam"), .ownerPhone = {},
                     .openingBalance = 10.0});
    };
    sync(repository.saveShop(shop("old", "Renamed")));
    sync(repository.saveShop(shop("new", "Fresh")));
    // Saving replaces the details whole: the date 5 becomes null because the saved shop carries
    // none, and the NULL address becomes empty text. The last column, the archived flag, is left
    // at 1 for the old shop and starts at 0 for the new one.
    EXPECT_EQ(rowTexts(db, QStringLiteral("SELECT * FROM shops ORDER BY id")),
              (QStringList{QStringLiteral("new|Fresh||North|Sam||null|10.0|0"),
                           QStringLiteral("old|Renamed||North|Sam||null|10.0|1")}));

    runJob(db, [](DbSession& s) { s.customStatement(QStringLiteral("UPDATE shops SET owner_phone = NULL")); });
    std::unique_ptr<WatchedQuery<std::vector<Shop>>> shops(repository.watchAllShops());
    ASSERT_TRUE(waitUntil([&] { return shops->latest().has_value(); }));
    ASSERT_EQ(shops->latest()->size(), 1u);  // the archived shop is not listed
    const Shop& read = shops->latest()->front();
    // A NULL phone in the database must read as an empty string and not fail the list.
    EXPECT_EQ(read.ownerPhone, QString());
    // Derived from the id: "new" in upper case, filled up with zeros to eight characters.
    EXPECT_EQ(read.serialNo, QStringLiteral("KIV-NEW00000"));
    EXPECT_EQ(read.openingBalance, 10.0);
}
