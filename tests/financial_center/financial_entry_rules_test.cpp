// What the financial dialogs accept and show: typed amounts, the stored amount in its fields,
// the correction's request text, the fiscal years and the month's expenses.

#include "features/financial_center/utils/financial_entry_rules.h"

#include <gtest/gtest.h>

#include <limits>

namespace kiv {
namespace {

using Rules = FinancialEntryRules;

// The two parsers part ways only at zero and below: "0" and "-5" are refused as positive amounts
// but read as 0.0 and -5.0 for an opening balance. Both ignore surrounding spaces, and both refuse
// a grouping comma, blanks, and anything that is not a finite number.
TEST(FinancialDialogsRules, TypedAmounts)
{
    struct Case {
        const char* text;
        std::optional<double> positive;  // adds and corrections
        std::optional<double> opening;   // the opening balance
    };
    const Case cases[] = {
        {" 250 ", 250.0, 250.0},
        {"12.5", 12.5, 12.5},
        {"0", std::nullopt, 0.0},
        {"-5", std::nullopt, -5.0},
        {"-250", std::nullopt, -250.0},
        {"1,000", std::nullopt, std::nullopt},
        {"abc", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"   ", std::nullopt, std::nullopt},
        {"inf", std::nullopt, std::nullopt},
        {"nan", std::nullopt, std::nullopt},
        {"1e400", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Rules::positiveAmount(QString::fromUtf8(c.text)), c.positive) << c.text;
        EXPECT_EQ(Rules::openingBalance(QString::fromUtf8(c.text)), c.opening) << c.text;
    }
}

TEST(FinancialDialogsRules, StoredAmountsShowExactly)
{
    EXPECT_EQ(Rules::exactAmount(12.5), QStringLiteral("12.5"));
    EXPECT_EQ(Rules::exactAmount(-1500.4), QStringLiteral("-1500.4"));
    EXPECT_EQ(Rules::exactAmount(4500), QStringLiteral("4500"));
    EXPECT_EQ(Rules::exactAmount(1234567.25), QStringLiteral("1234567.25"));
    // The sum 0.1 + 0.2 is not the double nearest to 0.3, so it takes 17 significant digits to
    // read back unchanged. Rounding to "0.3" would make the stored amount change when a dialog is
    // opened and saved.
    EXPECT_EQ(Rules::exactAmount(0.1 + 0.2), QStringLiteral("0.30000000000000004"));
    // Negative zero compares equal to zero but can print with a sign, so the text has to drop it.
    EXPECT_EQ(Rules::exactAmount(-0.0), QStringLiteral("0"));
    // What a field shows reads back as the same amount.
    for (double v : {12.5, -1500.4, 0.1 + 0.2, 99999999.99})
        EXPECT_EQ(Rules::openingBalance(Rules::exactAmount(v)), v);
    // The field shows nothing for a zero balance, whereas exactAmount gives "0". Other amounts
    // look the same through both.
    EXPECT_EQ(Rules::openingBalanceField(0), QString());
    EXPECT_EQ(Rules::openingBalanceField(-1500.4), QStringLiteral("-1500.4"));
}

TEST(FinancialDialogsRules, CorrectionDetailsNameTheCategoryAndBothAmounts)
{
    const Expense rent{QStringLiteral("e1"), {}, ExpenseType::rent, 5000, std::nullopt};
    EXPECT_EQ(Rules::adjustmentDetails(rent, 4500.4), QStringLiteral("rent: 5000 -> 4500.4"));
    const Expense cards{QStringLiteral("e2"), {}, ExpenseType::cardProduction, 12.5, std::nullopt};
    // Equal amounts still give the full text; an unchanged amount is not a special case here.
    EXPECT_EQ(Rules::adjustmentDetails(cards, 12.5), QStringLiteral("cardProduction: 12.5 -> 12.5"));
}

TEST(FinancialDialogsRules, FiscalYears)
{
    // The list runs newest first and covers at least the first argument's year and the five before
    // it. The second argument only widens it: 2021 is already inside, 2020 adds a year at the end,
    // and 2027 adds one at the front.
    EXPECT_EQ(Rules::fiscalYears(2026, 2026), (std::vector<int>{2026, 2025, 2024, 2023, 2022, 2021}));
    EXPECT_EQ(Rules::fiscalYears(2026, 2021), (std::vector<int>{2026, 2025, 2024, 2023, 2022, 2021}));
    EXPECT_EQ(Rules::fiscalYears(2026, 2020), (std::vector<int>{2026, 2025, 2024, 2023, 2022, 2021, 2020}));
    EXPECT_EQ(Rules::fiscalYears(2026, 2027), (std::vector<int>{2027, 2026, 2025, 2024, 2023, 2022, 2021}));
}

TEST(FinancialDialogsRules, TheMonthsExpensesOnTheFirst)
{
    auto expense = [](const char* id, QDate day, QTime time = QTime(12, 0)) {
        return Expense{QString::fromLatin1(id), QDateTime(day, time), ExpenseType::other, 1, std::nullopt};
    };
    // These sit at the edges of June 2026: one minute before it, its very first instant, and noon
    // on the 1st, which is later than the 08:00 passed in below and still counts. The last shares
    // the month but not the year.
    const std::vector<Expense> all{expense("may31", {2026, 5, 31}, {23, 59}), expense("jun1", {2026, 6, 1}, {0, 0}),
                                   expense("jun1b", {2026, 6, 1}), expense("jun2025", {2025, 6, 1})};
    std::vector<QString> ids;
    for (const Expense& e : Rules::expensesOfMonth(all, QDateTime(QDate(2026, 6, 1), QTime(8, 0))))
        ids.push_back(e.id);
    EXPECT_EQ(ids, (std::vector<QString>{"jun1", "jun1b"}));
}

}  // namespace
}  // namespace kiv
