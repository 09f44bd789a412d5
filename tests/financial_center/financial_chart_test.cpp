// The expense breakdown card: the categories above 0 in the map's order with their shares of the
// total, "No expense data" without any, and a donut that repaints only for new entries or a new
// total. Also the KPI tile's alert look, whatever its accent.

#include "core/theme/app_colors.h"
#include "core/utils/kiv_format.h"
#include "features/financial_center/widgets/financial_kpi_tile.h"
#include "features/financial_center/widgets/shared_expense_pie_chart.h"

#include <gtest/gtest.h>

namespace kiv {
namespace {

TEST(FinancialTilesChart, LegendSharesAndTheEmptyCard)
{
    SharedExpensePieChart chart;
    OrderedMap<ExpenseType, double> distribution;
    distribution.set(ExpenseType::rent, 2000);
    distribution.set(ExpenseType::salaries, 0);
    distribution.set(ExpenseType::cardProduction, 3000);
    distribution.set(ExpenseType::other, -10);
    chart.setData(distribution, 5000, &KivFormat::money, AppStrings(QStringLiteral("en")));
    EXPECT_FALSE(chart.showsNoData());
    EXPECT_EQ(chart.legendTexts(), (QStringList{"Rent  40.0%  (2,000)", "Cards Printing  60.0%  (3,000)"}));
    EXPECT_EQ(chart.donut()->height(), 260);
    const int repaints = chart.donut()->repaintsAsked();
    chart.setData(distribution, 5000, &KivFormat::money, AppStrings(QStringLiteral("en")));
    EXPECT_EQ(chart.donut()->repaintsAsked(), repaints);
    chart.setData(distribution, 6000, &KivFormat::money, AppStrings(QStringLiteral("en")));
    EXPECT_EQ(chart.donut()->repaintsAsked(), repaints + 1);
    // A total of 0 reads 0.0 %.
    chart.setData(distribution, 0, &KivFormat::money, AppStrings(QStringLiteral("en")));
    EXPECT_EQ(chart.legendTexts().front(), QStringLiteral("Rent  0.0%  (2,000)"));

    OrderedMap<ExpenseType, double> none;
    none.set(ExpenseType::rent, 0);
    chart.setData(none, 0, &KivFormat::money, AppStrings(QStringLiteral("ar")));
    EXPECT_TRUE(chart.showsNoData());
    EXPECT_TRUE(chart.legendTexts().isEmpty());
}

TEST(FinancialTilesChart, AnAlertTileIsRedWhateverItsAccent)
{
    FinancialKpiTile tile;
    tile.setData({.label = QStringLiteral("Closing Balance"), .value = QStringLiteral("-600"),
                  .icon = QStringLiteral("account_balance_wallet"), .accent = AppColors::financeClosing});
    EXPECT_EQ(tile.effectiveAccent(), AppColors::financeClosing);
    tile.setData({.label = QStringLiteral("Closing Balance"), .value = QStringLiteral("-600"),
                  .icon = QStringLiteral("account_balance_wallet"), .accent = AppColors::financeClosing,
                  .alertText = QStringLiteral("Deficit")});
    EXPECT_EQ(tile.effectiveAccent(), AppColors::financeAlert);
    // A subtitle makes the tile taller; a narrow tile wraps its caption.
    const int plain = tile.heightForWidth(400);
    tile.setData({.label = QStringLiteral("Closing Balance"), .value = QStringLiteral("-600"), .accent = AppColors::financeClosing,
                  .subtitle = QStringLiteral("Live budget")});
    EXPECT_GT(tile.heightForWidth(400), plain);
    EXPECT_GT(tile.heightForWidth(110), tile.heightForWidth(400));
}

}  // namespace
}  // namespace kiv
