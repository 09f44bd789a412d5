// The period figures, the balance before an instant, the annual ledger, the analytics rows and
// the expense split of the money holder.

#include "finance_fixture.h"

#include "core/config/preferences.h"

using namespace kiv;
using namespace kiv::test;

namespace {

const auto sale_ = TransactionType::sale;
const auto promotion = TransactionType::promotion;

class FinancialProviderFigures : public FinanceFixture {};

}  // namespace

TEST_F(FinancialProviderFigures, CountReceivedSalesAndDues)
{
    // The two amounts of a sale are its total and what was received. Income follows the received
    // one, so t1 with 100 sold and 0 received adds no income, only dues.
    addSales({
        sale(QStringLiteral("t1"), QStringLiteral("S1"), at(2025, 3, 5), 100.0, 0.0),           // nothing received
        sale(QStringLiteral("t2"), QStringLiteral("S1"), at(2025, 3, 6), 0.0, 40.0),            // a collection
        sale(QStringLiteral("t3"), QStringLiteral("S1"), at(2025, 3, 7), -10.0, -15.0),         // cash paid back
        sale(QStringLiteral("t4"), QStringLiteral("S1"), at(2025, 3, 8), 0.0, 0.0, promotion, 30.0),
        sale(QStringLiteral("t5"), QStringLiteral("S1"), at(2025, 3, 9), 50.0, 50.0, TransactionType::creditSale),
    });
    addIncomes({{QStringLiteral("i1"), at(2025, 3, 7, 9), 5.0, QStringLiteral("Tips"), std::nullopt}});
    addExpenses({{QStringLiteral("e1"), at(2025, 3, 7, 18), ExpenseType::rent, 12.0, std::nullopt}});

    FinancialProvider& p = provider();
    // The sum is 30: the collection, the cash paid back and the manual income. The 50 received on
    // the credit sale t5 is left out, and the promotion's 30 shows up neither here nor in the
    // expenses below.
    EXPECT_EQ(p.getMonthlyIncome(2025, 3), 40.0 - 15.0 + 5.0);
    EXPECT_EQ(p.getAnnualIncome(2025), 30.0);
    EXPECT_EQ(p.getMonthlyIncome(2025, 4), 0.0);
    // Only the date of the argument matters. Asking at 23:00 finds the income of 09:00, and asking
    // at 00:00 on the next line finds the expense of 18:00.
    EXPECT_EQ(p.getDailyIncome(at(2025, 3, 7, 23)), -15.0 + 5.0);
    EXPECT_EQ(p.getDailyExpenses(at(2025, 3, 7, 0)), 12.0);
    EXPECT_EQ(p.getMonthlyExpenses(2025, 3), 12.0);
    EXPECT_EQ(p.getAnnualExpenses(2025), 12.0);
    EXPECT_EQ(p.getAnnualIncome(2024), 0.0);

    // Rows are indexed by month minus one, so March is ledger[2].
    const std::vector<AnnualLedgerRow> ledger = p.getAnnualLedger(2025);
    ASSERT_EQ(ledger.size(), 12u);
    // Dues: 100 of the unpaid sale, -40 of the collection, +5 of the return; promotions and
    // credit sales take no part.
    EXPECT_EQ(ledger[2], (AnnualLedgerRow{3, 0.0, 30.0, 12.0, 65.0, 18.0, false}));
    // Closing is opening plus income minus expenses, 0 + 30 - 12 = 18, and dues stay out of it.
    // Months without records pass that 18 on to December.
    EXPECT_EQ(ledger[3].opening, 18.0);
    EXPECT_EQ(ledger[11].closing, 18.0);
}

TEST_F(FinancialProviderFigures, OpeningBalanceCountsFromItsDate)
{
    addIncomes({{QStringLiteral("i1"), at(2025, 1, 1, 0), 10.0, QStringLiteral("New year"), std::nullopt},
                {QStringLiteral("i2"), at(2024, 12, 31, 23, 59), 1.0, QStringLiteral("Eve"), std::nullopt}});
    FinancialProvider& p = provider();
    // Without a date it counts everywhere.
    sync(p.setInitialOpeningBalance(1000.0, at(2025, 1, 1, 0)));
    // Removing the key goes around the provider, so it must reload before it can see that the date
    // is gone.
    Preferences::instance().remove(FinancialProvider::kOpeningBalanceDateKey);
    sync(p.reloadFromPrefs());
    EXPECT_EQ(p.getPreMonthBalance(1990, 1), 1000.0);

    sync(p.setInitialOpeningBalance(1000.0, at(2025, 1, 1, 0)));
    // The record at 00:00 on the 1st belongs to January, not to the balance before it.
    EXPECT_EQ(p.getPreMonthBalance(2024, 12), 0.0);
    // This is the opening 1000 plus the 1 from the last minute of 2024. An opening balance dated
    // exactly at the start of January is already in the balance before January, while an income at
    // that same instant is not; it arrives a month later, giving 1011.
    EXPECT_EQ(p.getPreMonthBalance(2025, 1), 1001.0);
    EXPECT_EQ(p.getPreMonthBalance(2025, 2), 1011.0);
    EXPECT_EQ(p.getMonthlyIncome(2025, 1), 10.0);
    EXPECT_EQ(p.getAnnualLedger(2025).front().opening, 1001.0);
    // The opening balance enters between the two years, so 2024 closes at 1 although 2025 opens at
    // 1001.
    EXPECT_EQ(p.getAnnualLedger(2024).back().closing, 1.0);
}

TEST_F(FinancialProviderFigures, LedgerCarriesBetweenYears)
{
    FinancialProvider& p = provider();
    // An empty year: twelve rows that carry the undated opening balance unchanged.
    sync(p.setInitialOpeningBalance(300.0, at(2025, 1, 1, 0)));
    Preferences::instance().remove(FinancialProvider::kOpeningBalanceDateKey);
    sync(p.reloadFromPrefs());
    const std::vector<AnnualLedgerRow> empty = p.getAnnualLedger(2023);
    ASSERT_EQ(empty.size(), 12u);
    for (int m = 1; m <= 12; ++m)
        EXPECT_EQ(empty[std::size_t(m - 1)], (AnnualLedgerRow{m, 300.0, 0.0, 0.0, 0.0, 300.0, false})) << m;

    // The provider is already in use at this point, so its figures have to take in records added
    // later.
    addSales({sale(QStringLiteral("t1"), QStringLiteral("S1"), at(2025, 5, 1), 80.0, 60.0)});
    addExpenses({{QStringLiteral("e1"), at(2025, 11, 30), ExpenseType::rent, 25.0, std::nullopt}});
    EXPECT_EQ(p.getAnnualLedger(2025).back().closing, p.getAnnualLedger(2026).front().opening);
    // 300 + 60 received - 25 spent; the 20 still owed on the sale is not counted.
    EXPECT_EQ(p.getAnnualLedger(2025).back().closing, 335.0);

    // Dated inside 2025, the opening balance enters at the next January only.
    sync(p.setInitialOpeningBalance(300.0, at(2025, 3, 1, 0)));
    // Only 60 - 25 remains, because on 1 January the balance dated 1 March did not count yet and
    // the ledger does not add it midyear. The 2026 opening is therefore 300 above this closing.
    EXPECT_EQ(p.getAnnualLedger(2025).back().closing, 35.0);
    EXPECT_EQ(p.getAnnualLedger(2026).front().opening, 335.0);
    // The balance before a single month does take it in midyear: 1 March lies before April, and
    // there are no records until May.
    EXPECT_EQ(p.getPreMonthBalance(2025, 4), 300.0);
}

TEST_F(FinancialProviderFigures, AnalyticsRows)
{
    // Three of these give no row: t5 is a promotion worth 0, t6 received nothing, and t7 falls in
    // another year. The shop GONE is missing from the names passed in below, which tests the
    // fallback for sales and promotions separately.
    addSales({
        sale(QStringLiteral("t1"), QStringLiteral("S1"), at(2025, 2, 1, 9, 5), 100.0, 60.0),
        sale(QStringLiteral("t2"), QStringLiteral("GONE"), at(2025, 2, 2), 10.0, 10.0),
        sale(QStringLiteral("t3"), QStringLiteral("S1"), at(2025, 2, 3), 0.0, 0.0, promotion, 25.0),
        sale(QStringLiteral("t4"), QStringLiteral("GONE"), at(2025, 2, 4), 0.0, 0.0, promotion, 5.0),
        sale(QStringLiteral("t5"), QStringLiteral("S1"), at(2025, 2, 5), 0.0, 0.0, promotion, 0.0),
        sale(QStringLiteral("t6"), QStringLiteral("S1"), at(2025, 2, 6), 70.0, 0.0, sale_),
        sale(QStringLiteral("t7"), QStringLiteral("S1"), at(2024, 2, 6), 70.0, 70.0),
    });
    addIncomes({{QStringLiteral("i1"), at(2025, 2, 7), 8.0, QStringLiteral("Tips"), QStringLiteral("cash")}});
    addExpenses({
        {QStringLiteral("PROMO_ANON_1"), at(2025, 2, 8), ExpenseType::promotion, 4.0, QStringLiteral("Giveaway")},
        {QStringLiteral("PROMO_EXP_1"), at(2025, 2, 9), ExpenseType::promotion, 25.0, QStringLiteral("For S1")},
        {QStringLiteral("e1"), at(2025, 2, 10), ExpenseType::cardProduction, 3.0, QStringLiteral("")},
        {QStringLiteral("e2"), at(2025, 2, 11), ExpenseType::rent, 2.0, std::nullopt},
    });
    FinancialProvider& p = provider();
    // 4 + 25 + 3 + 2. The promotion transactions t3 and t4 are not added, although they appear as
    // expense rows below.
    EXPECT_EQ(p.getAnnualExpenses(2025), 34.0);  // both promotion expenses count

    const std::vector<AnalyticsRow> rows = p.getAnalyticsTransactions(2025, {{QStringLiteral("S1"), QStringLiteral("Corner")}});
    QStringList ids;
    for (const AnalyticsRow& r : rows)
        ids << r.id;
    // Newest first. PROMO_EXP_1 has no row although it counts in the total above; the 25 appears
    // once, through t3. PROMO_ANON_1 keeps its own row.
    EXPECT_EQ(ids, (QStringList{"e2", "e1", "PROMO_ANON_1", "i1", "t4", "t3", "t2", "t1"}));
    auto row = [&](const char* id) {
        return *std::find_if(rows.begin(), rows.end(), [&](const AnalyticsRow& r) { return r.id == QLatin1String(id); });
    };
    // The amount is the 60 received, not the total of 100.
    EXPECT_EQ(row("t1"), (AnalyticsRow{"t1", at(2025, 2, 1, 9, 5), "09:05", "income", "Shop Sale", "Corner", std::nullopt, 60.0, true}));
    // A sale to an unknown shop shows the shop's id and stays linked, while the promotion t4 to
    // the same shop becomes "Other" and is not linked.
    EXPECT_EQ(row("t2").description, QStringLiteral("GONE"));
    EXPECT_TRUE(row("t2").shopLinked);
    EXPECT_EQ(row("t3"), (AnalyticsRow{"t3", at(2025, 2, 3), "12:00", "expense", "Cards Promotion", "Corner", std::nullopt, 25.0, true}));
    EXPECT_EQ(row("t4").description, QStringLiteral("Other"));
    EXPECT_FALSE(row("t4").shopLinked);
    EXPECT_EQ(row("i1"), (AnalyticsRow{"i1", at(2025, 2, 7), "12:00", "income", "Manual Income", "Tips", QStringLiteral("cash"), 8.0, false}));
    EXPECT_EQ(row("PROMO_ANON_1").category, QStringLiteral("Cards Promotion"));
    EXPECT_EQ(row("e1"), (AnalyticsRow{"e1", at(2025, 2, 10), "12:00", "expense", "Cards Printing", "Other", std::nullopt, 3.0, false}));
    EXPECT_EQ(row("e2").description, QStringLiteral("Other"));

    // Entries keep the order in which the types first occur, and amounts of one type add up:
    // promotion is 4 + 25 = 29, so PROMO_EXP_1 counts here too.
    const OrderedMap<ExpenseType, double> split = p.getExpenseDistribution(2025);
    std::vector<std::pair<ExpenseType, double>> entries(split.begin(), split.end());
    // The stored list is newest first, so rent occurs first.
    EXPECT_EQ(entries, (std::vector<std::pair<ExpenseType, double>>{
                           {ExpenseType::rent, 2.0}, {ExpenseType::cardProduction, 3.0}, {ExpenseType::promotion, 29.0}}));
    EXPECT_TRUE(p.getExpenseDistribution(2024).begin() == p.getExpenseDistribution(2024).end());
}

TEST(FinancialProviderStamps, FieldsAndInstantsOfLocalTimes)
{
    // The values include a leap day at its last millisecond and an evening before 1970, which
    // gives a negative count in UTC. The last value is in UTC, and its fields are expected in UTC
    // as well, not converted to local time.
    for (const QDateTime& value : {QDateTime(QDate(2025, 1, 1), QTime(0, 0)), QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999)),
                                   QDateTime(QDate(1969, 12, 31), QTime(23, 0)),
                                   QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, Qt::UTC)}) {
        const LocalStamp stamp = LocalStamp::of(value);
        EXPECT_EQ(stamp.epochMs, value.toMSecsSinceEpoch()) << value.toString(Qt::ISODateWithMs).toStdString();
        EXPECT_EQ(stamp.year, value.date().year());
        EXPECT_EQ(stamp.month, value.date().month());
        EXPECT_EQ(stamp.day, value.date().day());
        EXPECT_EQ(stamp.hour, value.time().hour());
        EXPECT_EQ(stamp.minute, value.time().minute());
    }
}

TEST(FinancialProviderStamps, InstantsAroundChangesOfOffset)
{
    // TZ belongs to the whole process, so it is kept here and put back at the end; otherwise later
    // tests would run in the last zone of the loop.
    const QByteArray saved = qgetenv("TZ");
    // Berlin shifts by a full hour, St. John's has an offset that is not a whole number of hours,
    // and Lord Howe shifts by only 30 minutes, so code assuming whole hours would fail.
    for (const char* zone : {"Europe/Berlin", "America/St_Johns", "Australia/Lord_Howe"}) {
        qputenv("TZ", zone);
        // Makes the C library read the changed TZ before any local time is converted.
        tzset();
        // A step of 7 hours 13 minutes does not divide a day evenly, so the samples drift through
        // different times of day over the year.
        for (QDateTime value = QDateTime(QDate(2025, 1, 1), QTime(0, 17)); value.date().year() == 2025;
             value = value.addSecs(7 * 3600 + 13 * 60))
            ASSERT_EQ(LocalStamp::epochMsOf(value), value.toMSecsSinceEpoch()) << zone << " " << value.toString(Qt::ISODate).toStdString();
        // A missing and a doubled wall time of Berlin.
        for (const QTime time : {QTime(2, 30), QTime(2, 59, 59)})
            for (const QDate date : {QDate(2025, 3, 30), QDate(2025, 10, 26)}) {
                // In Berlin 02:30 does not exist on 30 March and happens twice on 26 October. The
                // expected instant is whichever one Qt picks, so both conversions must resolve
                // such times alike.
                const QDateTime value(date, time);
                EXPECT_EQ(LocalStamp::epochMsOf(value), value.toMSecsSinceEpoch()) << zone;
            }
    }
    if (saved.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", saved);
    tzset();
}
