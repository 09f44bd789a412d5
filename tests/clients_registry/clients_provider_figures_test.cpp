// The shops holder's figures, card types and prices, new shops and the promotion expense.

#include "clients_fixture.h"

#include "core/data/local/tables/ledger_entries_table.h"

using namespace kiv;
using namespace kiv::test;

using ClientsProviderFigures = ClientsFixture;
using ClientsProviderPromo = ClientsFixture;

// The year's figures cover the current calendar year, here 2026, while the totals cover the whole
// ledger. The March sale counts in both; the November 2025 sale adds 50 to the totals but appears
// in no year or month figure.
TEST_F(ClientsProviderFigures, YearMonthsAndDueFollowTheLedger)
{
    saveShop(QStringLiteral("S1"), 25.0);
    // A shop without entries has default figures, yet its due is already 25: the balance given to
    // saveShop is added by shopDue and is no part of the financials. An id that is not listed
    // answers 0 rather than failing.
    EXPECT_EQ(registry().getShopFinancials(QStringLiteral("S1")), ShopFinancials{});
    EXPECT_EQ(registry().shopDue(QStringLiteral("S1")), 25.0);
    EXPECT_EQ(registry().shopDue(QStringLiteral("unlisted")), 0.0);

    save({sale(QStringLiteral("a"), QStringLiteral("S1"), at(2026, 3, 3), 100, 60),
          sale(QStringLiteral("b"), QStringLiteral("S1"), at(2025, 11, 20), 50, 50)});
    const ShopFinancials f = registry().getShopFinancials(QStringLiteral("S1"));
    EXPECT_EQ(f.totalSales, 150);
    EXPECT_EQ(f.totalCollected, 110);
    EXPECT_EQ(f.yearSales, 100);
    EXPECT_EQ(f.yearCollected, 60);
    EXPECT_EQ(f.monthlySales, (std::map<int, double>{{3, 100.0}}));
    EXPECT_EQ(f.monthlyCollected, (std::map<int, double>{{3, 60.0}}));
    // One active month although two entries exist, because the months are those of the current
    // year. activeMonthsSales sums the same months, so it gives 100 and not 150.
    EXPECT_EQ(f.activeMonths, 1);
    EXPECT_EQ(f.activeMonthsSales, 100);
    // Sales 150 less collected 110 leave 40, and the shop's own balance of 25 comes on top.
    EXPECT_EQ(registry().shopDue(QStringLiteral("S1")), 40 + 25);
}

// A return is an entry with negative amounts, so it cancels the sale in the sums. A promotion adds
// its cost alone, and a credit sale is left out of these figures altogether.
TEST_F(ClientsProviderFigures, ReturnsPromotionsAndCreditSales)
{
    // Sales net to 100 - 100 = 0 and cards to 4 - 4 = 0. The return gave no money back, so 100
    // stays collected. The credit sale's 900, 300 and 7 must show up nowhere below.
    save({typedSale(QStringLiteral("sale"), QStringLiteral("S1"), at(2026, 6, 2), 100, 100, {{QStringLiteral("Gold"), 4}}),
          typedSale(QStringLiteral("return"), QStringLiteral("S1"), at(2026, 6, 9), -100, 0, {{QStringLiteral("Gold"), -4}}),
          sale(QStringLiteral("promo"), QStringLiteral("S1"), at(2026, 6, 10), 0, 0, TransactionType::promotion, 25),
          sale(QStringLiteral("credit"), QStringLiteral("S1"), at(2026, 6, 11), 900, 300, TransactionType::creditSale, 7)});
    const ShopFinancials f = registry().getShopFinancials(QStringLiteral("S1"));
    // June stays in the map with 0 because it has entries, but a month whose sales net to zero is
    // not counted as active.
    EXPECT_EQ(f.monthlySales, (std::map<int, double>{{6, 0.0}}));
    EXPECT_EQ(f.activeMonths, 0);
    EXPECT_EQ(f.activeMonthsSales, 0);
    EXPECT_EQ(f.totalSales, 0);
    EXPECT_EQ(f.totalCollected, 100);
    EXPECT_EQ(f.yearCardCount, 0);
    EXPECT_EQ(f.freeCardsCost, 25);
}

// Computations are counted through metricsComputations, so the test can tell a stored result from
// a recomputed one that happens to be equal.
TEST_F(ClientsProviderFigures, FiguresAreComputedOncePerDelivery)
{
    // The holder is asked for before the save, so that the entry reaches one that already exists
    // and its computation is part of the count taken below.
    registry();
    save({sale(QStringLiteral("a"), QStringLiteral("S1"), at(2026, 6, 1), 100, 60)});
    const int before = registry().metricsComputations();
    // S2 and S3 have no entries. Asking for a shop without figures must not set off a computation
    // either.
    registry().getShopFinancials(QStringLiteral("S1"));
    registry().shopDue(QStringLiteral("S2"));
    registry().getShopFinancials(QStringLiteral("S3"));
    EXPECT_EQ(registry().metricsComputations(), before);  // reads compute nothing

    // The new ledger is listed with its figures, computed once before it was shown.
    save({sale(QStringLiteral("b"), QStringLiteral("S1"), at(2026, 6, 2), 10, 0)});
    EXPECT_EQ(registry().metricsComputations(), before + 1);
    EXPECT_EQ(registry().getShopFinancials(QStringLiteral("S1")).totalSales, 110);
    registry().getShopFinancials(QStringLiteral("S1"));
    EXPECT_EQ(registry().metricsComputations(), before + 1);

    // A new calendar year: the next read counts the year's figures afresh.
    m_clock.setMs(at(2027, 1, 2).toMSecsSinceEpoch());
    // Two reads follow the change of year but the counter rises by one, so the first read stores
    // what it computed. Without new entries the total stays 110, while the sales of 2026 leave the
    // year's figure.
    EXPECT_EQ(registry().getShopFinancials(QStringLiteral("S1")).yearSales, 0);
    EXPECT_EQ(registry().getShopFinancials(QStringLiteral("S1")).totalSales, 110);
    EXPECT_EQ(registry().metricsComputations(), before + 2);
}

// Guards against figures ending up under the wrong shop when the order in which shops appear in
// the ledger changes between deliveries. First S1 precedes S2; after the second save the order is
// S2, S3, S1.
TEST_F(ClientsProviderFigures, EachShopKeepsItsFiguresWhenANewerEntryReordersTheLedger)
{
    save({typedSale(QStringLiteral("a"), QStringLiteral("S1"), at(2026, 2, 1), 300, 100,
                    {{QStringLiteral("Gold"), 2}, {QStringLiteral("Card 500"), 3}}),
          sale(QStringLiteral("b"), QStringLiteral("S2"), at(2024, 5, 1), 40, 0)});
    // 2 Gold and 3 Card 500: cards are counted over the types, whether or not a name holds a
    // number.
    EXPECT_EQ(registry().getShopFinancials(QStringLiteral("S1")).yearCardCount, 5);

    // S3 and then S2 come first in the newest-first ledger now.
    save({typedSale(QStringLiteral("c"), QStringLiteral("S3"), at(2026, 6, 3), 70, 70, {{QStringLiteral("Gold"), 1}}),
          sale(QStringLiteral("d"), QStringLiteral("S2"), at(2026, 6, 4), 20, 5)});
    const ShopFinancials s1 = registry().getShopFinancials(QStringLiteral("S1"));
    EXPECT_EQ(s1.yearSales, 300);
    EXPECT_EQ(s1.yearCardCount, 5);
    EXPECT_EQ(s1.monthlySales, (std::map<int, double>{{2, 300.0}}));
    const ShopFinancials s2 = registry().getShopFinancials(QStringLiteral("S2"));
    EXPECT_EQ(s2.totalSales, 60);
    EXPECT_EQ(s2.yearSales, 20);
    EXPECT_EQ(s2.monthlyCollected, (std::map<int, double>{{6, 5.0}}));
    EXPECT_EQ(registry().getShopFinancials(QStringLiteral("S3")).yearCardCount, 1);
    // Both S2 entries count towards the due, whatever their year: 40 + 20 sold less 5 collected is
    // 55.
    EXPECT_EQ(registry().shopDue(QStringLiteral("S2")), 55);
}

// The types are numbers, merged from the breakdown by name and the one by number, without
// duplicates and in ascending order. Gold holds no number, the twenty-digit name does not fit 64
// bits and -1 is not positive, so none of them is listed.
TEST_F(ClientsProviderFigures, CardTypesComeFromBothBreakdowns)
{
    save({typedSale(QStringLiteral("a"), QStringLiteral("S1"), at(2026, 6, 1), 1000, 0,
                    {{QStringLiteral("Card 1000"), 1}, {QStringLiteral("Gold"), 2}}),
          typedSale(QStringLiteral("b"), QStringLiteral("S1"), at(2026, 6, 2), 1000, 0,
                    {{QStringLiteral("99999999999999999999"), 1}}, {{-1, 1}, {500, 2}})});
    EXPECT_EQ(registry().availableCardTypes(), (std::vector<std::int64_t>{500, 1000}));
}

// Templates are searched in order and those without a positive price are passed over, so Gold gets
// 750 from its second entry. A type that has no price or no template gives 0.
TEST_F(ClientsProviderFigures, ProfilePriceIsTheFirstPricedTemplate)
{
    EXPECT_EQ(registry().getProfilePrice(QStringLiteral("Gold")), 0);  // no voucher holder yet
    EXPECT_TRUE(registry().getDetailedInventory().empty());
    useTemplates({{QStringLiteral("Gold"), 0.0}, {QStringLiteral("Gold"), 750.0}, {QStringLiteral("Silver"), std::nullopt}});
    EXPECT_EQ(registry().getProfilePrice(QStringLiteral("Gold")), 750);
    EXPECT_EQ(registry().getProfilePrice(QStringLiteral("Silver")), 0);
    EXPECT_EQ(registry().getProfilePrice(QStringLiteral("Bronze")), 0);
    // Once the voucher holder is gone the price falls back to 0, so it is looked up on each call
    // and the holder's absence has to be tolerated.
    m_vouchers.reset();
    EXPECT_EQ(registry().getProfilePrice(QStringLiteral("Gold")), 0);
}

// The arguments begin with the address, then the location, and the name comes third. The checks
// below pin that order, since swapped strings would still compile.
TEST_F(ClientsProviderFigures, AddedShopArrivesThroughTheWatchedList)
{
    QSignalSpy changed(&registry(), &ClientsProvider::changed);
    sync(registry().addShop(QStringLiteral("Souk 3"), QStringLiteral("North"), QStringLiteral("Nour"), 120.5,
                            QStringLiteral("Sami"), QStringLiteral("0999")));
    // The end of addShop does not promise that the list already shows the shop; the row comes back
    // through the watch on the database, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return registry().shops()->size() == 1; }));
    const Shop shop = registry().shops()->front();
    EXPECT_FALSE(QUuid::fromString(shop.id).isNull());
    EXPECT_EQ(shop.name, QStringLiteral("Nour"));
    EXPECT_EQ(shop.location, QStringLiteral("North"));
    EXPECT_EQ(shop.address, QStringLiteral("Souk 3"));
    EXPECT_EQ(shop.ownerPhone, QStringLiteral("0999"));
    EXPECT_EQ(registry().shopDue(shop.id), 120.5);
    EXPECT_EQ(changed.count(), 1);
}

namespace {

QStringList expenseRows(AppDatabase& db)
{
    // Sorting by rowid gives the rows in the order of their insertion, which the comparison of
    // whole lists below relies on. Columns are joined with a bar.
    return rowTexts(db, QStringLiteral("SELECT id, category, amount, note, operator_hash FROM ledger_entries ORDER BY rowid"));
}

}  // namespace

// An amount of 0 books no expense even though cards are named, but listeners are still told once.
TEST_F(ClientsProviderPromo, NothingToBookStillNotifies)
{
    QSignalSpy changed(&registry(), &ClientsProvider::changed);
    sync(registry().recordPromoExpense({{QStringLiteral("Gold"), 3}}, at(2026, 6, 15), 0, QStringLiteral("Visitors")));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(expenseRows(db()).isEmpty());
}

// Ids are built from the clock's microseconds. The test clock stands still, so the second expense
// must take the next number, or it would collide with the first.
TEST_F(ClientsProviderPromo, TwoExpensesInOneFrozenMicrosecondGetTwoIds)
{
    QSignalSpy changed(&registry(), &ClientsProvider::changed);
    const KivCounts counts{{QStringLiteral("Gold"), 3}, {QStringLiteral("Card 500"), 2}};
    sync(registry().recordPromoExpense(counts, at(2026, 6, 14), 2500, QStringLiteral("Fair")));
    sync(registry().recordPromoExpense(counts, at(2026, 6, 14), 10, QStringLiteral("Fair")));
    // Reading the clock after the saves gives the number they used, as it has not moved since.
    const QString us = QString::number(m_clock.nowUs());
    const QString next = QString::number(m_clock.nowUs() + 1);
    EXPECT_EQ(expenseRows(db()),
              (QStringList{"PROMO_ANON_" + us + "|promotion|2500.0|Free Distribution to Fair — 3× Gold, 2× Card 500|SYSTEM_AUTO",
                           "PROMO_ANON_" + next + "|promotion|10.0|Free Distribution to Fair — 3× Gold, 2× Card 500|SYSTEM_AUTO"}));
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(ClientsProviderPromo, AFailedSaveReachesTheCallerWithoutNotifying)
{
    // The id the holder will take is in use already.
    sync(finances().saveExpense(Expense{QStringLiteral("PROMO_ANON_") + QString::number(m_clock.nowUs()), at(2026, 6, 1),
                                        ExpenseType::other, 5, std::nullopt},
                                QStringLiteral("SYSTEM_AUTO")));
    // The id source is put back so that it hands out the current microsecond again, the very one
    // just stored. A number moved on by one would not collide and the save would succeed.
    ClockIdSource::instance().reset();
    QSignalSpy changed(&registry(), &ClientsProvider::changed);
    EXPECT_ANY_THROW(sync(registry().recordPromoExpense({{QStringLiteral("Gold"), 1}}, at(2026, 6, 15), 40, QStringLiteral("X"))));
    EXPECT_EQ(changed.count(), 0);
    // The row left is the one stored above; the failed promotion adds nothing.
    EXPECT_EQ(expenseRows(db()).size(), 1);
}
