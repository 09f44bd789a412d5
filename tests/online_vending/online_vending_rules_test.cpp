// The rules of the online vending page without widgets: the pricing dialog's reading and checks,
// the generation quantity, the inventory row of a template, the wallet colours and feed texts,
// the figures of the metrics row and the income strip, and the digest of the sales read on the
// database thread.

#include "online_vending_fixture.h"

#include "core/locale/app_strings.h"
#include "core/theme/app_colors.h"
#include "features/vending/models/online_inventory_model.h"
#include "features/vending/models/online_sales_digest.h"
#include "features/vending/models/online_sales_feed_model.h"
#include "features/vending/utils/online_vending_rules.h"

#include <QAbstractItemModelTester>

#include <cmath>
#include <limits>

using namespace kiv;
using namespace kiv::test;

namespace {

// Checks the rules behind the online vending page by giving small hand-built records to
// OnlineVendingRules, the two row models and OnlineSalesDigest, and comparing the figures and
// texts that come out. The builders fill in just the fields these tests read, and a test changes
// or resets a field where its case needs it. The plain tests work in memory with fixed dates. The
// digest tests store sales through storeSale() under a fake clock and read them back on the
// database thread; the last one also gives the same records to the in-memory calculators, so both
// ways of summing must agree.
OnlinePackageConfigRecord config(const QString& templateId, double price, bool enabled = true, std::int64_t threshold = 10)
{
    OnlinePackageConfigRecord c;
    c.templateId = templateId;
    c.profileName = templateId + QStringLiteral("-profile");
    c.posPrice = price;
    c.onlinePrice = price;
    c.isOnlineEnabled = enabled;
    c.lowStockThreshold = threshold;
    return c;
}

// A template without a sale price leaves the optional empty, which is how the price of 0 is
// reached below. The 5 GB and 3 Days appear in the type column's second line.
CardTemplate blueprint(const QString& id, const QString& cardName, std::optional<double> salePrice = std::nullopt)
{
    CardTemplate t;
    t.id = id;
    t.cardName = cardName;
    t.salePrice = salePrice;
    t.dataLimit = 5;
    t.dataUnit = QStringLiteral("GB");
    t.activePeriod = 3;
    t.activePeriodUnit = QStringLiteral("Days");
    return t;
}

// The reference is derived from the id, so sales with different ids never share one; "S1" gives
// "RS1". Phone and voucher stay unset, as in a sale where neither is known.
OnlineVendingSaleRecord sale(const QString& id, const QDateTime& at, double amount, const QString& profile = QStringLiteral("Day"))
{
    OnlineVendingSaleRecord s;
    s.id = id;
    s.walletName = QStringLiteral("Jaib");
    s.walletReference = QStringLiteral("R") + id;
    s.amountPaid = amount;
    s.profileName = profile;
    s.createdAt = at;
    return s;
}

// Inserts the row directly instead of selling through the engine, so a test can choose the
// creation time and leave the profile empty. It waits for the insert, so calls store their rows in
// call order.
void storeSale(AppDatabase& db, const OnlineVendingSaleRecord& s)
{
    OnlineVendingSalesCompanion row = OnlineVendingSalesCompanion::insert(s.id, s.walletName, s.walletReference, s.amountPaid);
    row.profileName = s.profileName;
    row.customerPhone = s.customerPhone;
    row.voucherUsername = s.voucherUsername;
    row.createdAt = s.createdAt;
    sync(db.run([row](DbSession& session) { session.insert(row); }));
}

}  // namespace

TEST(OnlineVendingRules, PricingReadsTheCostAndKeepsTheOpeningValueOfUnreadableText)
{
    // The opening value is what the dialog showed before editing; cost is the number expected back
    // from reading the text.
    struct Case {
        const char* text;
        double opening;
        bool valid;
        double cost;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A text that parses is used even when it is not a valid price: "0" gives 0 and is refused,
    // and does not fall back to the opening 10. Text that does not parse gives the opening value,
    // so "abc" with 95 is valid and an empty field with 0 is not. A valid cost is finite, whole
    // and above zero.
    for (const Case& c : std::vector<Case>{{"95", 10, true, 95},
                                           {" 200 ", 10, true, 200},
                                           {"95.5", 10, false, 95.5},
                                           {"0", 10, false, 0},
                                           {"-5", 10, false, -5},
                                           {"inf", 10, false, INFINITY},
                                           {"nan", 10, false, nan},
                                           {"", 95, true, 95},
                                           {"abc", 95, true, 95},
                                           {"", 0, false, 0}}) {
        const double cost = OnlineVendingRules::readSellingCost(QString::fromUtf8(c.text), c.opening);
        EXPECT_EQ(OnlineVendingRules::isValidSellingCost(cost), c.valid) << c.text;
        // NaN is unequal to itself, so that case is covered by the validity check alone.
        if (!std::isnan(c.cost))
            EXPECT_EQ(cost, c.cost) << c.text;
    }
    EXPECT_EQ(OnlineVendingRules::readThreshold(QStringLiteral("25"), 10), 25);
    EXPECT_EQ(OnlineVendingRules::readThreshold(QStringLiteral("-3"), 10), -3);  // no range check
    // A fraction is not an integer, so the opening threshold 10 is kept instead of cutting the
    // text down to 2.
    EXPECT_EQ(OnlineVendingRules::readThreshold(QStringLiteral("2.5"), 10), 10);
    EXPECT_EQ(OnlineVendingRules::readThreshold(QString(), 7), 7);
    // The field starts at the price rounded half away from zero.
    EXPECT_EQ(OnlineVendingRules::costFieldText(95.5), QStringLiteral("96"));
    EXPECT_EQ(OnlineVendingRules::costFieldText(0), QStringLiteral("0"));
}

TEST(OnlineVendingRules, OnlyAnotherEnabledPackageCollides)
{
    const std::vector<OnlinePackageConfigRecord> configs{config(QStringLiteral("a"), 95), config(QStringLiteral("b"), 200, false)};
    // The second argument is the template being edited. Its own package is left out of the search,
    // or saving it again at an unchanged price would be refused.
    EXPECT_TRUE(OnlineVendingRules::priceCollides(configs, QStringLiteral("c"), 95));
    EXPECT_FALSE(OnlineVendingRules::priceCollides(configs, QStringLiteral("a"), 95));  // its own price
    EXPECT_FALSE(OnlineVendingRules::priceCollides(configs, QStringLiteral("c"), 200));  // disabled
    EXPECT_FALSE(OnlineVendingRules::priceCollides(configs, QStringLiteral("c"), 96));
}

TEST(OnlineVendingRules, QuantityIsAPositiveIntWithoutWrapping)
{
    // 3000000000 fits 64 bits but not an int, where it would wrap to -1294967296; the twenty-digit
    // number does not fit 64 bits either. Both have to be refused, not shortened.
    for (const char* bad : {"0", "-3", "abc", "", "1.5", "3000000000", "99999999999999999999"})
        EXPECT_FALSE(OnlineVendingRules::readQuantity(QString::fromUtf8(bad))) << bad;
    EXPECT_EQ(OnlineVendingRules::readQuantity(QStringLiteral("100")), 100);
    EXPECT_EQ(OnlineVendingRules::readQuantity(QStringLiteral(" 7 ")), 7);
    // The largest int is itself still accepted.
    EXPECT_EQ(OnlineVendingRules::readQuantity(QStringLiteral("2147483647")), std::numeric_limits<int>::max());
}

TEST(OnlineVendingRules, InventoryRowFollowsConfigurationStockAndSales)
{
    OnlineSalesDigest digest;
    // Sales are keyed by the profile name "Gold", and so is the stock below. The last pair, 4
    // cards for 380, holds the totals shown in the total column.
    digest.breakdown = {{QStringLiteral("Gold"), ProfileSalesBreakdown{1, 95, 2, 190, 3, 285, 4, 380}}};
    std::map<QString, std::int64_t> stock{{QStringLiteral("Gold"), 10}};

    // No configuration: the sale price (or 0), threshold 10, so 10 cards are low.
    OnlineInventoryRow bare = OnlineInventoryRow::of(blueprint(QStringLiteral("t1"), QStringLiteral("Gold"), 120.0), nullptr, stock, digest);
    EXPECT_FALSE(bare.configured);
    EXPECT_EQ(bare.price, 120.0);
    EXPECT_EQ(bare.threshold, 10);
    EXPECT_EQ(bare.stock, 10);
    EXPECT_TRUE(bare.lowStock);
    EXPECT_EQ(bare.sales.totalCount, 4);
    // With neither a configuration nor a sale price the price is 0. "None" is in neither the stock
    // nor the sales, and the row is built all the same.
    EXPECT_EQ(OnlineInventoryRow::of(blueprint(QStringLiteral("t9"), QStringLiteral("None")), nullptr, stock, digest).price, 0.0);

    struct Case {
        std::int64_t stock;
        std::int64_t threshold;
        bool low;
    };
    // Stock is low when it is at or below the threshold: 5 of 5 is low and 6 of 5 is not. With a
    // threshold of 0, only an empty pool is low.
    for (const Case& c : std::vector<Case>{{5, 5, true}, {6, 5, false}, {0, 5, true}, {0, 0, true}, {1, 0, false}}) {
        const OnlinePackageConfigRecord cfg = config(QStringLiteral("t1"), 95, true, c.threshold);
        // An empty pool is given as a missing key, not as a stored 0, so the row has to read an
        // absent profile as no stock.
        const std::map<QString, std::int64_t> counts = c.stock ? std::map<QString, std::int64_t>{{QStringLiteral("Gold"), c.stock}}
                                                               : std::map<QString, std::int64_t>{};
        // The configuration's profile name is "t1-profile", yet the stock is found: it is looked
        // up by the template's card name, "Gold". The configured price 95 also wins over the
        // template's 120.
        const OnlineInventoryRow row = OnlineInventoryRow::of(blueprint(QStringLiteral("t1"), QStringLiteral("Gold"), 120.0), &cfg, counts, digest);
        EXPECT_TRUE(row.configured);
        EXPECT_EQ(row.price, 95.0);
        EXPECT_EQ(row.lowStock, c.low) << c.stock << " of " << c.threshold;
    }

    // Two templates of one profile show the same figures; the model keys rows by template.
    OnlineInventoryModel model;
    // Checks the model's signals and indexes on each change and aborts the run on a broken
    // contract. It is declared after the model, so it is destroyed first.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const OnlinePackageConfigRecord cfg = config(QStringLiteral("t2"), 95.5);
    model.setRows({bare, OnlineInventoryRow::of(blueprint(QStringLiteral("t2"), QStringLiteral("Gold")), &cfg, stock, digest)});
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.index(1, OnlineInventoryModel::TotalColumn).data().toString(), QStringLiteral("4 Cards"));
    EXPECT_EQ(model.index(1, OnlineInventoryModel::TotalColumn).data(OnlineInventoryModel::SecondLineRole).toString(),
              QStringLiteral("380 YER"));
    // The price 95.5 is rounded for display, as in the price field.
    EXPECT_EQ(model.index(1, OnlineInventoryModel::CostColumn).data().toString(), QStringLiteral("96 YER"));
    EXPECT_EQ(model.index(0, OnlineInventoryModel::CostColumn).data(OnlineInventoryModel::SecondLineRole).toString(),
              QStringLiteral("Not active — edit & save"));
    EXPECT_EQ(model.index(0, OnlineInventoryModel::TypeColumn).data(OnlineInventoryModel::SecondLineRole).toString(),
              QStringLiteral("5 GB • 3 Days"));
    // Both rows have the card name Gold, so a key taken from the profile would be the same for two
    // rows.
    EXPECT_EQ(model.index(1, 0).data(KeyedRowsModel::KeyRole).toString(), QStringLiteral("t2"));
    model.setLanguage(QStringLiteral("ar"));
    // The isolate characters U+2066 and U+2069 keep "5 GB" and the number 3 in left-to-right order
    // inside the Arabic line.
    EXPECT_EQ(model.index(0, OnlineInventoryModel::TypeColumn).data(OnlineInventoryModel::SecondLineRole).toString(),
              QStringLiteral("\u20665 GB\u2069 • \u20663\u2069 أيام"));
}

TEST(OnlineVendingRules, WalletColoursAndFeedTexts)
{
    // Names match without regard to case, and M-Floos with or without its hyphen. A name that is
    // not known gets the common colour instead of failing.
    for (const auto& [name, colour] : std::vector<std::pair<QString, QColor>>{{QStringLiteral("jaib"), AppColors::walletJaib},
                                                                              {QStringLiteral("Jaib"), AppColors::walletJaib},
                                                                              {QStringLiteral("Jawali"), AppColors::walletJawali},
                                                                              {QStringLiteral("M-FLOOS"), AppColors::walletMFloos},
                                                                              {QStringLiteral("mfloos"), AppColors::walletMFloos},
                                                                              {QStringLiteral("Kuraimi"), AppColors::walletKuraimi},
                                                                              {QStringLiteral("OneCash"), AppColors::walletOther},
                                                                              {QStringLiteral("Generic"), AppColors::walletOther}})
        EXPECT_EQ(OnlineVendingRules::walletColor(name), colour) << name.toStdString();
    // The pairs above compare against the same constants the code uses, so a changed constant
    // would go unnoticed there; these two lines fix the real values.
    EXPECT_EQ(AppColors::walletJaib, QColor(0x7C, 0x3A, 0xED));
    EXPECT_EQ(AppColors::walletOther, QColor(0x80, 0x00, 0x20));

    OnlineSalesFeedModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The seconds and the half are there on purpose: 09:05:40 is shown as 09:05 with its leading
    // zero, and 95.5 as 96.
    OnlineVendingSaleRecord bare = sale(QStringLiteral("S1"), QDateTime(QDate(2025, 3, 4), QTime(9, 5, 40)), 95.5);
    // Without a profile the feed shows the general word "Voucher" instead of a blank.
    bare.profileName.reset();
    OnlineVendingSaleRecord full = sale(QStringLiteral("S2"), QDateTime(QDate(2025, 3, 4), QTime(23, 59)), 200);
    full.customerPhone = QStringLiteral("771234567");
    full.voucherUsername = QStringLiteral("K7Q2X91");
    model.setSales({bare});
    // A plain index is not kept up to date when rows are inserted, so it is read before the next
    // setSales().
    const QModelIndex b = model.index(0, 0);
    EXPECT_EQ(b.data(OnlineSalesFeedModel::PhoneTimeRole).toString(), QStringLiteral("Phone: Not detected • 09:05"));
    EXPECT_EQ(b.data(OnlineSalesFeedModel::PackageRole).toString(), QStringLiteral("Voucher"));
    EXPECT_EQ(b.data(OnlineSalesFeedModel::PinRole).toString(), QStringLiteral("PIN: N/A"));
    EXPECT_EQ(b.data(OnlineSalesFeedModel::AmountRole).toString(), QStringLiteral("96 YER"));
    EXPECT_EQ(b.data(OnlineSalesFeedModel::ReferenceRole).toString(), QStringLiteral("Ref: RS1"));

    // A new sale is one insertion at the top; the older row stays.
    int inserted = -1;
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&](const QModelIndex&, int first, int) { inserted = first; });
    model.setSales({full, bare});
    EXPECT_EQ(inserted, 0);
    EXPECT_EQ(model.index(0, 0).data(OnlineSalesFeedModel::PinRole).toString(), QStringLiteral("PIN: K7Q2X91"));
    EXPECT_EQ(model.index(0, 0).data(OnlineSalesFeedModel::PhoneTimeRole).toString(), QStringLiteral("Phone: 771234567 • 23:59"));
    model.setLanguage(QStringLiteral("ar"));
    // The older sale has moved to row 1. Its missing profile is put into words when the data is
    // read, so it follows the new language without another setSales().
    const QString arabic = model.index(1, 0).data(OnlineSalesFeedModel::PackageRole).toString();
    EXPECT_EQ(arabic, AppStrings::forCode(QStringLiteral("ar")).ovVoucher());
}

TEST(OnlineVendingRules, PeriodsOfSalesAndIncomes)
{
    // The date is passed in, so the result does not depend on the day the test runs.
    const QDate today(2025, 3, 1);  // the 1st: yesterday is last month
    const std::vector<OnlineVendingSaleRecord> sales{
        sale(QStringLiteral("a"), QDateTime(today, QTime(0, 0)), 95.5),
        sale(QStringLiteral("b"), QDateTime(today, QTime(23, 59, 59)), 100),
        sale(QStringLiteral("c"), QDateTime(today.addDays(-1), QTime(23, 59)), 50),
        sale(QStringLiteral("d"), QDateTime(QDate(2025, 3, 20), QTime(12, 0)), 10),
        sale(QStringLiteral("e"), QDateTime(QDate(2024, 3, 1), QTime(12, 0)), 1)};
    // a and b fall on today: 95.5 + 100 = 195.5. d is later in the same month and counts for the
    // month: 205.5. c is from 28 February and e from March of another year, so they count for the
    // total alone: 256.5. Comparing the month number without the year would wrongly take in e.
    const OnlinePeriodFigures f = OnlineVendingRules::salesFigures(sales, today);
    EXPECT_EQ(f, (OnlinePeriodFigures{2, 195.5, 3, 205.5, 5, 256.5}));
    // The 195.5 is rounded when it is put into text; the figures themselves keep the half.
    EXPECT_EQ(AppStrings::forCode(QStringLiteral("en")).ovCardsYer(f.todayCount, f.todayAmount), QStringLiteral("2 Cards • 196 YER"));
    EXPECT_EQ(AppStrings::forCode(QStringLiteral("en")).ovCardsYer(0, 0), QStringLiteral("0 Cards • 0 YER"));

    const auto income = [](const QString& description, const QDateTime& at, double amount) {
        return ManualIncome{QStringLiteral("I") + description, at, amount, description, std::nullopt};
    };
    // Online and card sale incomes both count; the other two amounts are large so that including
    // one by mistake would show at once.
    const std::vector<ManualIncome> incomes{
        income(OnlineVendingRules::kOnlineIncome, QDateTime(today, QTime(9, 0)), 95),
        income(OnlineVendingRules::kCardsSaleIncome, QDateTime(QDate(2025, 3, 15), QTime(9, 0)), 100),
        income(QStringLiteral("Income from online selling"), QDateTime(today, QTime(9, 0)), 1000),  // not exact
        income(QStringLiteral("Rent"), QDateTime(today, QTime(9, 0)), 5000),
        income(OnlineVendingRules::kOnlineIncome, QDateTime(QDate(2025, 2, 28), QTime(23, 59)), 60)};
    // The stamps run parallel to the incomes, one at the same index for each, so both lists must
    // keep the same order and length.
    std::vector<LocalStamp> stamps;
    for (const ManualIncome& i : incomes)
        stamps.push_back(LocalStamp::of(i.date));
    const OnlineIncomeFigures strip = OnlineVendingRules::incomeFigures(incomes, stamps, today);
    // 95 today, 95 + 100 = 195 this month, and 60 from February makes 255 in total. The average is
    // the total over its count: 255 / 3 = 85.
    EXPECT_EQ(strip.periods, (OnlinePeriodFigures{1, 95, 2, 195, 3, 255}));
    EXPECT_EQ(strip.average, 85.0);
    // No incomes gives the default figures. An average taken as 0 / 0 would be NaN and would not
    // compare equal.
    EXPECT_EQ(OnlineVendingRules::incomeFigures({}, {}, today), OnlineIncomeFigures{});
}

class OnlineVendingRulesDigest : public OnlineVendingFixture {};

TEST_F(OnlineVendingRulesDigest, ReadsTheNewestThirtyAndTheFiguresOfEverySale)
{
    const QDateTime now = m_clock.now().toLocalTime();
    // 31 sales a minute apart, the newest last; two in one second keep their stored order.
    for (int i = 0; i < 31; ++i)
        storeSale(*m_db, sale(QStringLiteral("S%1").arg(i, 2, 10, QLatin1Char('0')), now.addSecs(-60 * (30 - i)), 95,
                              i % 2 ? QStringLiteral("Day") : QStringLiteral("Week")));
    // T1 and T2 share one time, a minute after now, and have the default profile Day, which brings
    // Day to 17.
    storeSale(*m_db, sale(QStringLiteral("T1"), now.addSecs(60), 10));
    storeSale(*m_db, sale(QStringLiteral("T2"), now.addSecs(60), 20));
    const OnlineSalesDigest digest = sync(m_db->run([now](DbSession& s) { return OnlineSalesDigest::read(s, now); }));
    ASSERT_EQ(digest.newest.size(), 30u);
    // At equal times the sale stored later comes first.
    EXPECT_EQ(digest.newest[0].id, QStringLiteral("T2"));
    EXPECT_EQ(digest.newest[1].id, QStringLiteral("T1"));
    EXPECT_EQ(digest.newest[2].id, QStringLiteral("S30"));
    // Thirty places hold T2, T1 and the 28 sales from S30 down to S03; S02, S01 and S00 fall out
    // of the list.
    EXPECT_EQ(digest.newest.back().id, QStringLiteral("S03"));
    // The limit of thirty applies to the list alone: the figures still count 33 sales, worth 2945
    // + 30 = 2975.
    EXPECT_EQ(digest.figures.totalCount, 33);
    EXPECT_EQ(digest.figures.totalAmount, 31 * 95 + 30);
    EXPECT_EQ(digest.breakdownOf(QStringLiteral("Day")).totalCount, 17);
    EXPECT_EQ(digest.breakdownOf(QStringLiteral("Week")).totalCount, 16);
    // A profile without sales gives zeros, so callers need not check whether it exists.
    EXPECT_EQ(digest.breakdownOf(QStringLiteral("Month")), ProfileSalesBreakdown{});
}

TEST_F(OnlineVendingRulesDigest, SumsEveryPeriodAsTheCalculatorsDoOverTheStoredSales)
{
    // Sales on the edges of today, this month and this year, one after now, halves, a sale without
    // a profile beside one named "Unknown", profiles first met in an order that is not the names'.
    const QDateTime now = m_clock.now().toLocalTime();
    const QDate today = now.date();
    const QDateTime midnight(today, QTime(0, 0));
    const QDateTime monthStart(QDate(today.year(), today.month(), 1), QTime(0, 0));
    const QDateTime yearStart(QDate(today.year(), 1, 1), QTime(0, 0));
    struct Stored {
        QDateTime at;
        double amount;
        std::optional<QString> profile;
    };
    // Each edge is met from both sides: midnight is today and one second earlier is not, and the
    // same goes for the month and the year. The halves are exact in binary, so the sums can be
    // compared for equality in whatever order they are added.
    const std::vector<Stored> stored{
        {midnight, 95.5, QStringLiteral("Week")},
        {midnight.addSecs(-1), 200, QStringLiteral("Day")},
        {midnight.addDays(1), 10, QStringLiteral("Week")},
        {monthStart, 300, std::nullopt},
        {monthStart.addSecs(-1), 40.5, QStringLiteral("Unknown")},
        {monthStart.addMonths(1), 7, QStringLiteral("Day")},
        {yearStart, 1000, QStringLiteral("Month")},
        {yearStart.addSecs(-1), 1, QStringLiteral("Month")},
        {now.addYears(-1), 60, std::nullopt},
        {now, 0.5, QStringLiteral("")},
    };
    // Used before and after the sales are stored. The time is copied into the inner function,
    // which runs on the database thread.
    const auto read = [this, now] { return sync(m_db->run([now](DbSession& s) { return OnlineSalesDigest::read(s, now); })); };
    const OnlineSalesDigest empty = read();
    // An empty table gives no profiles and zero figures.
    EXPECT_TRUE(empty.breakdown.empty());
    EXPECT_EQ(empty.figures, OnlinePeriodFigures{});

    std::vector<OnlineVendingSaleRecord> sales;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        OnlineVendingSaleRecord s = sale(QStringLiteral("S%1").arg(i), stored[i].at, stored[i].amount);
        // Overwrites the builder's default "Day" even with an empty optional, so that the sale
        // without a profile is really stored without one.
        s.profileName = stored[i].profile;
        storeSale(*m_db, s);
        // The in-memory list keeps the order of storing; the breakdown's order depends on it.
        sales.push_back(s);
    }
    const OnlineSalesDigest digest = read();
    // Compares the profile order too, not just the sums. A period rule changed in one of the two
    // places but not in the other fails here.
    EXPECT_EQ(digest.breakdown, SalesCalculator::computeSalesBreakdown(sales, now));
    EXPECT_EQ(digest.figures, OnlineVendingRules::salesFigures(sales, today));
    // Week, Day, Unknown, Month and the empty name. The empty name is a profile of its own and is
    // not merged with a missing one.
    ASSERT_EQ(digest.breakdown.size(), 5u);
    EXPECT_EQ(digest.breakdown[0].first, QStringLiteral("Week"));
    // Profiles stand in the order they are first met: Week, Day, then the sale without a profile.
    // Sorted by name, Unknown would not be at index 2.
    EXPECT_EQ(digest.breakdown[2].first, QStringLiteral("Unknown"));
    // Two sales without a profile and one named "Unknown" are counted together.
    EXPECT_EQ(digest.breakdownOf(QStringLiteral("Unknown")).totalCount, 3);
}
