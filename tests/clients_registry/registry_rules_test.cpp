// The registry screen's rules without widgets: the inventory panel's grid and low stock, a shop
// row's figures and colours, today's collections, the shop list's search and zone, the shop
// table's rows and the stock check before the sale dialog.

#include "clients_fixture.h"

#include "core/data/local/tables/vouchers_table.h"
#include "core/data/local/vouchers_database.h"
#include "core/theme/app_colors.h"
#include "core/utils/state_error.h"
#include "features/clients_registry/models/shop_table_model.h"
#include "features/clients_registry/services/transact_stock_check.h"
#include "features/clients_registry/utils/inventory_grid.h"
#include "features/clients_registry/utils/opening_balance_text.h"
#include "features/clients_registry/utils/shop_list_filter.h"
#include "features/clients_registry/utils/shop_row_figures.h"

#include <QAbstractItemModelTester>

#include <cmath>

using namespace kiv;
using namespace kiv::test;

namespace {

// The address and phone are the same for every shop built here, so a search that looked at them
// would match all the shops of a list at once. Without further arguments the shop lies in North,
// has never traded and opens at 0.
Shop shopNamed(const QString& id, const QString& name, const QString& owner = QStringLiteral("Owner"),
               const QString& zone = QStringLiteral("North"), std::optional<QDateTime> last = std::nullopt, double balance = 0)
{
    return Shop({.id = id,
                 .name = name,
                 .address = QStringLiteral("Main St"),
                 .location = zone,
                 .ownerName = owner,
                 .ownerPhone = QStringLiteral("0555"),
                 .lastTransactionDate = last,
                 .openingBalance = balance});
}

// Sets just the two totals that the rate and the due are worked out from; the other fields keep
// their defaults.
ShopFinancials soldReceived(double sold, double received)
{
    ShopFinancials f;
    f.totalSales = sold;
    f.totalCollected = received;
    return f;
}

}  // namespace

TEST(InventoryGrid, FollowsWidthCountAndPhone)
{
    // The last three numbers of a grid fit together as gap, columns and tile width: 1200 px with 4
    // columns and gaps of 20 leaves (1200 - 3 x 20) / 4 = 285. Fractions are dropped, so 13
    // profiles give (1200 - 7 x 12) / 8 = 139.5 and the tile is 139. At 1600 px an equal share
    // would be 385, but the tile stays at 340. Between 8 and 9 profiles at 1200 px the grid
    // changes to the smaller gap and more columns.
    const struct {
        double width;
        int count;
        bool phoneLandscape;
        InventoryGrid grid;
    } cases[] = {
        {1200, 8, false, {false, false, 20, 4, 285}},
        {1200, 9, false, {false, true, 12, 6, 190}},
        {1200, 13, false, {false, true, 12, 8, 139}},
        {1600, 4, false, {false, false, 20, 4, 340}},
        {600, 2, false, {false, false, 20, 2, 290}},
        {500, 5, false, {true, false, 8, 3, 161}},
        {900, 5, true, {true, false, 8, 7, 121}},
        {1400, 5, true, {true, false, 8, 8, 168}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " px, " << c.count << " profiles");
        EXPECT_EQ(inventoryGridFor(c.width, c.count, c.phoneLandscape), c.grid);
    }
}

TEST(InventoryGrid, LowStockIsAtOrBelowTheShare)
{
    // The arguments are all cards, cards left and the share in percent. 20 % of 100 is 20, so 20
    // left is already low and 21 is not.
    EXPECT_TRUE(isLowStock(100, 20, 20));
    EXPECT_FALSE(isLowStock(100, 21, 20));
    EXPECT_TRUE(isLowStock(40, 0, 20));   // every card used or with shops
    // 0 left is not above 20 % of 0, so a plain comparison would call this low; a total of 0 has
    // to be ruled out first.
    EXPECT_FALSE(isLowStock(0, 0, 20));   // a profile without cards
    EXPECT_EQ(stockFill(40, 0), 0.0);
    EXPECT_EQ(stockFill(100, 25), 0.25);
    // With no cards the share would be 0 / 0, which is NaN and equals nothing, so a total of 0
    // must give 0 before any division.
    EXPECT_EQ(stockFill(0, 0), 0.0);
}

TEST(ShopRowFigures, RatesDueStarAndColours)
{
    const QDateTime now = at(2026, 6, 15);
    const struct {
        const char* name;
        double sold, received, balance;
        QString rate;
        QColor rateColour;
        QString due;
        QColor dueColour;
        bool star;
    } cases[] = {
        {"no ledger", 0, 0, 75, "0.0%", AppColors::ratePoor, "75", AppColors::dueOwed, false},
        {"pays 96 %", 1000, 960, 0, "96.0%", AppColors::rateGood, "40", AppColors::dueOwed, true},
        {"owes 155", 1000, 900, 55, "90.0%", AppColors::rateGood, "155", AppColors::dueOwed, false},
        {"balance in credit", 1000, 890, -70, "89.0%", AppColors::rateFair, "40", AppColors::dueOwed, true},
        {"overpaid", 100, 150, 0, "100.0%", AppColors::rateGood, "\u200E-50", AppColors::dueCredit, true},
        {"residue", 0.3, 0.1 + 0.2, 0, "100.0%", AppColors::rateGood, "0", AppColors::dueSettled, true},
        {"residue below", 0.1 + 0.2, 0.3 + 0.001, -0.001, "100.0%", AppColors::rateGood, "0", AppColors::dueSettled, true},
        {"poor", 1000, 500, 0, "50.0%", AppColors::ratePoor, "500", AppColors::dueOwed, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The last trade is set to now, so no idle time plays into these rows. In the residue rows
        // the due is a tiny negative number, about -0.002 in the second, and must still read "0"
        // without a minus and count as settled.
        const ShopRowFigures f = shopRowFigures(shopNamed("s", "S", "O", "North", now, c.balance),
                                                soldReceived(c.sold, c.received), now);
        EXPECT_EQ(collectRateText(f.collectRate), c.rate);
        EXPECT_EQ(rateColour(f.rateTone), c.rateColour);
        EXPECT_EQ(dueText(f.due), c.due);
        EXPECT_EQ(dueColour(f.dueClass), c.dueColour);
        EXPECT_EQ(f.star, c.star);
    }
    // A shop that never traded is idle; the mark needs more than 20 whole days.
    const Shop never = shopNamed("n", "N");
    // Without a last transaction there are no days to count, so a marker value stands in for them,
    // and inactive() has to treat it as idle.
    EXPECT_EQ(shopRowFigures(never, {}, now).idleDays, ShopRowFigures::kNeverTraded);
    EXPECT_TRUE(shopRowFigures(never, {}, now).inactive());
    // 20 days and 23 hours count as 20 whole days; the started day is dropped, not rounded up. The
    // mark needs 21, so this shop stays active although it is just an hour short.
    const Shop almost = shopNamed("a", "A", "O", "North", now.addDays(-20).addSecs(-23 * 3600));
    EXPECT_EQ(shopRowFigures(almost, {}, now).idleDays, 20);
    EXPECT_FALSE(shopRowFigures(almost, {}, now).inactive());
    const Shop idle = shopNamed("i", "I", "O", "North", now.addDays(-21));
    EXPECT_TRUE(shopRowFigures(idle, {}, now).inactive());
}

TEST(ShopRowFigures, TodaysCollections)
{
    const QDateTime now = at(2026, 6, 15, 18);
    // The list and its index give the same sums.
    const auto collected = [&](const std::vector<ShopTransaction>& entries) {
        // Both overloads are compared exactly, not within a tolerance, so they have to agree down
        // to the rounding of the sum.
        const double fromList = todaysCollections(entries, now);
        EXPECT_EQ(todaysCollections(ShopLedgerIndex(entries), now), fromList);
        return fromList;
    };
    // The last two numbers are the sale's amount and the money received. They differ on purpose
    // here: the refund must count as -40, the cash that moved, not as -100.
    const auto refund = sale(QStringLiteral("r"), QStringLiteral("s"), at(2026, 6, 15, 9), -100, -40);
    // Goods taken back against the debt move no cash, so this entry adds 0 although its amount is
    // -100.
    const auto setOff = sale(QStringLiteral("o"), QStringLiteral("s"), at(2026, 6, 15, 10), -100, 0);
    const auto yesterday = sale(QStringLiteral("y"), QStringLiteral("s"), at(2026, 6, 14, 23, 59), 500, 500);
    // The first instant of the next day is already outside, while midnight of the day itself,
    // below, is inside: the day includes its start and excludes its end.
    const auto tomorrow = sale(QStringLiteral("t"), QStringLiteral("s"), at(2026, 6, 16, 0, 0), 500, 500);
    // A credit sale is left out by its type, even though it carries 300 as received; otherwise the
    // second sum below would be 300 instead of 0.
    const auto credit = sale(QStringLiteral("c"), QStringLiteral("s"), at(2026, 6, 15, 11), 300, 300, TransactionType::creditSale);
    const auto midnight = sale(QStringLiteral("m"), QStringLiteral("s"), at(2026, 6, 15, 0, 0), 7, 7);
    EXPECT_EQ(collected({refund, yesterday}), -40);
    EXPECT_EQ(todaysCollectionsColour(-40), AppColors::todayBelow);
    EXPECT_EQ(collected({setOff, yesterday, credit, tomorrow}), 0);
    EXPECT_EQ(collected({midnight, tomorrow}), 7);
    EXPECT_EQ(todaysCollectionsColour(0), AppColors::todayZero);
    const auto a = sale(QStringLiteral("a"), QStringLiteral("s"), at(2026, 6, 15, 8), 1, 0.1);
    const auto b = sale(QStringLiteral("b"), QStringLiteral("s"), at(2026, 6, 15, 8), 1, 0.2);
    const auto c = sale(QStringLiteral("c"), QStringLiteral("s"), at(2026, 6, 15, 8), 1, -0.3);
    // In doubles 0.1 + 0.2 - 0.3 leaves about 5.6e-17, not 0. The colour must allow for such a
    // residue, or a day that nets to nothing would show as above zero.
    EXPECT_EQ(todaysCollectionsColour(collected({a, b, c})), AppColors::todayZero);
    EXPECT_EQ(todaysCollectionsColour(12.5), AppColors::todayAbove);
}

TEST(ShopListFilter, NameOrOwnerZoneAndOrder)
{
    // The shops are given out of name order, so the expected 2, 3, 1 (Alpha, beta, zeta) shows
    // that the filter sorts as well as selects. The third has no zone.
    const std::vector<Shop> shops{shopNamed("1", "zeta Phones", "Karim", "North"),
                                  shopNamed("2", "Alpha", "Samir", "South"),
                                  shopNamed("3", "beta", "Laila", ClientsProvider::kNoLocation)};
    auto ids = [](const std::vector<Shop>& listed) {
        QStringList out;
        for (const Shop& s : listed)
            out << s.id;
        return out;
    };
    // An empty search and no zone let all the shops through.
    EXPECT_EQ(ids(filterShops(shops, {}, std::nullopt)), (QStringList{"2", "3", "1"}));
    // The search ignores case and matches inside the name: "PHONE" finds "zeta Phones".
    EXPECT_EQ(ids(filterShops(shops, QStringLiteral("PHONE"), std::nullopt)), QStringList{"1"});
    EXPECT_EQ(ids(filterShops(shops, QStringLiteral("sam"), std::nullopt)), QStringList{"2"});  // the owner
    // Phone, address and serial are not searched.
    EXPECT_TRUE(filterShops(shops, QStringLiteral("0555"), std::nullopt).empty());
    EXPECT_TRUE(filterShops(shops, QStringLiteral("main"), std::nullopt).empty());
    EXPECT_TRUE(filterShops(shops, shops[0].serialNo, std::nullopt).empty());
    EXPECT_EQ(ids(filterShops(shops, {}, QStringLiteral("South"))), QStringList{"2"});

    const QStringList zones{QStringLiteral("North"), QStringLiteral("South")};
    // A remembered zone is used as long as the list still has it. Any other value becomes nullopt,
    // which filterShops takes as no zone filter, so a vanished zone cannot leave the user with an
    // empty list.
    EXPECT_EQ(effectiveZone(QStringLiteral("South"), zones), QStringLiteral("South"));
    EXPECT_EQ(effectiveZone(QStringLiteral("East"), zones), std::nullopt);  // deleted meanwhile
    EXPECT_EQ(effectiveZone(ClientsProvider::kNoLocation, zones), std::nullopt);
    EXPECT_EQ(effectiveZone(std::nullopt, zones), std::nullopt);
}

TEST(ShopTableModel, RowsAreDiffedByShopAndShowTheFirstTenTypes)
{
    ShopTableModel model;
    // The tester checks the model's signals and indexes on each change and aborts on a breach. It
    // is attached while the model is still empty, so it follows the first fill too.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // A reset would make an attached view lose its selection and current row, so the model has to
    // insert, remove and change rows instead. The count is checked at the end, over all three
    // setRows calls.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    const QDateTime now = at(2026, 6, 15);
    ShopHoldingsByShop holdings;
    // Eleven types, A to K, holding 0 to 10 cards. K is the one cut off by the limit of ten, and A
    // shows that a type with a count of 0 still takes a place.
    for (int i = 0; i < 11; ++i)
        holdings[QStringLiteral("a")][QStringLiteral("Type %1").arg(QChar(char16_t('A' + i)))] = i;
    const std::vector<Shop> shops{shopNamed("a", "Alpha", "O", "North", now.addDays(-2)), shopNamed("b", "Beta")};
    const ShopFinancials first = soldReceived(1000, 960), later = soldReceived(1500, 960);
    // Returns null for a shop without ledger figures, which rowsFor must accept. The pointers lead
    // to the locals above, which outlive the calls.
    auto figures = [&](const QString& id) { return id == QLatin1String("a") ? &first : nullptr; };
    model.setRows(ShopTableModel::rowsFor(shops, figures, holdings, now, true));
    ASSERT_EQ(model.keys(), (QStringList{"a", "b"}));

    const QModelIndex pills = model.index(0, ShopTableModel::liveInventory);
    const QVariantList shown = pills.data(ShopTableModel::PillsRole).toList();
    ASSERT_EQ(shown.size(), 10);
    EXPECT_EQ(shown.front().toMap().value("type").toString(), QStringLiteral("Type A"));
    EXPECT_EQ(shown.back().toMap().value("type").toString(), QStringLiteral("Type J"));
    EXPECT_TRUE(model.index(1, ShopTableModel::liveInventory).data(ShopTableModel::PillsRole).toList().isEmpty());
    EXPECT_EQ(model.index(0, ShopTableModel::dueAmount).data().toString(), QStringLiteral("40"));
    // Sorting needs the number, not the text: as text "155" would come before "40".
    EXPECT_EQ(model.index(0, ShopTableModel::dueAmount).data(ShopTableModel::SortRole).toDouble(), 40.0);
    EXPECT_TRUE(model.index(0, 0).data(ShopTableModel::StarRole).toBool());
    EXPECT_FALSE(model.index(0, 0).data(ShopTableModel::InactiveRole).toBool());
    EXPECT_TRUE(model.index(1, 0).data(ShopTableModel::InactiveRole).toBool());
    EXPECT_EQ(model.index(1, ShopTableModel::collectRate).data(Qt::ForegroundRole).value<QColor>(), AppColors::ratePoor);

    // A sale of one shop changes its row only.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    auto afterSale = [&](const QString& id) { return id == QLatin1String("a") ? &later : nullptr; };
    // Sales of 1500 raise the due of shop a from 40 to 540, while the row built for b equals the
    // old one and must send no signal.
    model.setRows(ShopTableModel::rowsFor(shops, afterSale, holdings, now, true));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.first().at(0).value<QModelIndex>().row(), 0);
    // Rights taken away: every button, still no reset.
    model.setRows(ShopTableModel::rowsFor({shops[1]}, afterSale, holdings, now, false));
    EXPECT_EQ(model.keys(), QStringList{"b"});
    EXPECT_FALSE(model.index(0, ShopTableModel::action).data(ShopTableModel::EnabledRole).toBool());
    EXPECT_EQ(resets.count(), 0);
}

using StockCheck = ClientsFixture;

// The check tries to pick one card per type, in the order of the templates, and keeps a type when
// a card comes back. The real store answers the picks, so the meaning of "in stock" is the store's
// own.
TEST_F(StockCheck, OffersTypesWithACardInStockOnceEach)
{
    // T-500 in stock; T-1000 all sold or used; Pool only in the online vending pool.
    std::vector<VouchersCompanion> cards;
    auto card = [&](const QString& profile, int n, std::int64_t status, std::optional<QString> shop = std::nullopt) {
        VouchersCompanion c = VouchersCompanion::insert(QStringLiteral("b1"), profile + QString::number(n), QStringLiteral("h"), profile);
        c.status = status;
        c.assignedShopId = shop;
        cards.push_back(c);
    };
    card(QStringLiteral("T-500"), 1, 0);
    card(QStringLiteral("T-1000"), 1, 1, QStringLiteral("S1"));
    card(QStringLiteral("T-1000"), 2, 2);
    // Status 0 alone is not enough: this card is unsold but assigned, so the store must not hand
    // it out for a shop.
    card(QStringLiteral("Pool"), 1, 0, QStringLiteral("SYS_ONLINE_HUB"));
    sync(db().run([cards](DbSession& s) { s.insertAll(cards); }));

    VouchersDatabase vouchers(db());
    QStringList asked;
    // Records each question before passing it on. The parameters are taken by value so that the
    // coroutine keeps its own copies across a suspension, while the captures are reached through
    // the closure, which must outlive the tasks it starts.
    CardPicker pick = [&](QString type, int count) -> QCoro::Task<std::vector<std::int64_t>> {
        asked << type;
        EXPECT_EQ(count, 1);
        co_return co_await vouchers.pickVouchersForShop(type, count);
    };
    // T-500 appears twice with different prices; the first one wins, so the price kept is 500, not
    // 550.
    const std::vector<CardInventorySummary> templates{{QStringLiteral("T-1000"), 1000}, {QStringLiteral("T-500"), 500},
                                                      {QStringLiteral("Pool"), 50}, {QStringLiteral("T-500"), 550}};
    const auto kept = sync(cardTypesInStock(templates, pick, [] { return true; }));
    ASSERT_TRUE(kept.has_value());
    ASSERT_EQ(kept->size(), 1u);
    EXPECT_EQ(kept->front().cardType, QStringLiteral("T-500"));
    EXPECT_EQ(kept->front().price, 500);
    // Three questions for four templates: the second T-500 is recognised without asking the store
    // again.
    EXPECT_EQ(asked, (QStringList{"T-1000", "T-500", "Pool"}));

    // Closed after the first answer: nothing more is asked, nothing offered.
    asked.clear();
    int answers = 0;
    // The third argument tells whether the result is still wanted. Its first call raises the
    // counter to 1, and 1 < 1 is false, so it reports closed at once; one type was asked by then,
    // so the check comes after a pick.
    const auto closed = sync(cardTypesInStock(templates, pick, [&] { return ++answers < 1; }));
    // No value means the check was abandoned, which the caller can tell apart from an empty list,
    // where nothing is in stock.
    EXPECT_FALSE(closed.has_value());
    EXPECT_EQ(asked, QStringList{"T-1000"});
}

using NewShop = ClientsFixture;

TEST_F(NewShop, NonFiniteOpeningBalanceIsRefused)
{
    registry();
    for (double balance : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()}) {
        // Getting past the call counts as a failure, since the balance was accepted. An exception
        // of another type is not caught here and fails the test as well.
        try {
            sync(registry().addShop({}, ClientsProvider::kNoLocation, QStringLiteral("Nour"), balance, {}, {}));
            ADD_FAILURE() << "stored " << balance;
        } catch (const StateError& e) {
            EXPECT_EQ(e.message(), ClientsProvider::kNotFinite);
        }
    }
    // The refusal has to come before anything is written, so after all three attempts the table is
    // still empty.
    EXPECT_EQ(countRows(db(), QStringLiteral("shops")), 0);
}

TEST(OpeningBalanceText, ReadsDecimalsOnly)
{
    // Spaces around the number are ignored, and text that is no number gives 0. A thousands comma
    // makes the whole text unreadable: "1,500" is 0, neither 1 nor 1500.
    const struct {
        const char* text;
        double value;
    } cases[] = {{"1500.5", 1500.5}, {" -200 ", -200}, {"", 0}, {"abc", 0}, {"1,500", 0}, {"0", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(openingBalanceFromText(QString::fromUtf8(c.text)), c.value) << c.text;
    // Infinite and out-of-range input must not turn into 0, which would be stored as a real
    // balance. It stays infinite, so addShop can refuse it.
    for (const char* text : {"inf", "-Infinity", "1e999", "-1e999"})
        EXPECT_TRUE(std::isinf(openingBalanceFromText(QString::fromUtf8(text)))) << text;
    // NaN is unequal even to itself, so it cannot stand in the table above, which compares with
    // EXPECT_EQ.
    EXPECT_TRUE(std::isnan(openingBalanceFromText(QStringLiteral("nan"))));
}
