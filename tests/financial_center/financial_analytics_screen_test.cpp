// The financial analytics over the real holders: the money fixture's database and clock (15 June
// 2026 at noon), the registry holder and the language holder. The screen reads the year's ledger
// and rows once per turn and hands them to the tab shown, which updates in place; a hidden tab
// takes the newest read when it is shown.

#include "financial_screen_fixture.h"

#include "core/locale/app_strings.h"
#include "core/utils/kiv_format.h"
#include "features/financial_center/models/detailed_transactions_model.h"
#include "features/financial_center/screens/financial_analytics_screen.h"
#include "features/financial_center/screens/tabs/analysis_ratios_tab.h"
#include "features/financial_center/screens/tabs/detailed_transactions_tab.h"
#include "features/financial_center/screens/tabs/general_performance_tab.h"
#include "features/financial_center/widgets/financial_line_chart.h"
#include "features/financial_center/widgets/general_performance_matrix_view.h"
#include "features/financial_center/widgets/ratios_matrix_view.h"
#include "features/financial_center/widgets/transaction_summary_strip.h"
#include "support/test_helpers.h"
#include "widgets/export_dropdown_button.h"
#include "widgets/kiv_tab_controller_slicer.h"
#include "widgets/ui_font.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTableView>
#include <QTest>

namespace kiv::test {
namespace {

// Amounts begin with this invisible left-to-right mark, so an expected text without it would not
// match although it looks the same.
const QString kLrm = QString(QChar(0x200E));

// Adds the analytics screen to the money fixture. The helpers open it, bring the detailed tab
// forward and read a model's column as texts; each lets pending work settle first where the screen
// is involved, so a test can check right after the call.
class FinancialAnalyticsScreenTest : public FinancialScreenFixture {
protected:
    void TearDown() override
    {
        // The screen works on the fixture's provider and registry, so it has to be gone before the
        // base class takes those down.
        analytics.reset();
        FinancialScreenFixture::TearDown();
    }
    // The screen at this size, shown, on its first tab, with its first refresh done.
    FinancialAnalyticsScreen* openAnalytics(QSize size = {1280, 800})
    {
        provider();
        registry();
        analytics = std::make_unique<FinancialAnalyticsScreen>(
            FinancialAnalyticsScreen::Services{provider(), registry(), locale, navigator, {}});
        analytics->resize(size);
        analytics->show();
        // Reads arrive later through the event loop, so the first one is waited for. Exactly one
        // refresh is asked for, which also shows that opening does not refresh twice. The check is
        // not fatal, because a function with a return value cannot use ASSERT.
        EXPECT_TRUE(waitUntil([&] { return analytics->refreshesDone() == 1 && analytics->readsDelivered() >= 1; }));
        settle();
        return analytics.get();
    }
    DetailedTransactionsTab* detailed()
    {
        // Tabs are numbered 0 for the general figures, 1 for the ratios and 2 for the detailed
        // list. The screen owns the tab, so the pointer is good only as long as the screen lives.
        analytics->showTab(2);
        settle();
        return analytics->detailedTab();
    }
    static QStringList column(const DetailedTransactionsModel& model, int column)
    {
        // The texts come through the model's display role, so they are what the table shows, with
        // signs and marks included.
        QStringList out;
        for (int r = 0; r < model.rowCount(); ++r)
            out << model.index(r, column).data().toString();
        return out;
    }

    std::unique_ptr<FinancialAnalyticsScreen> analytics;
};

TEST_F(FinancialAnalyticsScreenTest, EveryTabShowsTheHoldersYearEvenAfterTheTurnOfTheYear)
{
    seedSmallBusiness();
    openAnalytics();
    // The year is wrapped in the invisible characters U+2066 and U+2069, which isolate it as
    // left-to-right text so that the label around it cannot reorder it.
    EXPECT_EQ(analytics->badge()->text(), QStringLiteral("Fiscal Year: \u20662026\u2069"));
    EXPECT_EQ(analytics->title()->text(), QStringLiteral("Reports & Analytics"));
    EXPECT_EQ(analytics->strip()->slicer()->selectedIndex(), 0);

    // General: April's rent of 600 in the rent column, other years' rent left out.
    GeneralPerformanceTab* general = analytics->generalTab();
    ASSERT_TRUE(general);
    const GeneralPerformanceMatrix& m = general->matrixView()->matrix();
    // Row 3 is April, and the rent column is 3 plus the enum value.
    EXPECT_EQ(m.months[3][3 + int(ExpenseType::rent)].text, QStringLiteral("600"));
    EXPECT_EQ(m.months[11][3 + int(ExpenseType::rent)].text, QStringLiteral("-"));
    // Income, expenses, profit and dues, each with a point for every month even where nothing
    // happened.
    EXPECT_EQ(general->chart()->lineCount(), 4);
    EXPECT_EQ(general->chart()->linePoints(0).size(), 12u);

    analytics->showTab(1);
    settle();
    ASSERT_TRUE(analytics->ratiosTab());
    // 2026 is a common year: February has 28 days, the year 365.
    const std::vector<RatioRow>& ratios = analytics->ratiosTab()->matrixView()->rows();
    ASSERT_EQ(ratios.size(), 17u);
    EXPECT_EQ(ratios[1].days, 28);
    EXPECT_EQ(ratios.back().days, 365);

    DetailedTransactionsTab* tab = detailed();
    ASSERT_TRUE(tab);
    // The list opens on the month of the fixture's clock, which is June.
    EXPECT_EQ(tab->stepper(), (MonthStepper{6, 2026}));
    EXPECT_EQ(tab->monthLabel()->text(), QStringLiteral("Jun 2026"));

    // A new year on the clock: the holder's year stays.
    m_clock.setMs(at(2027, 1, 2).toMSecsSinceEpoch());
    // The count is taken before the notice, so an earlier read cannot satisfy the wait below. The
    // clock already stands in 2027 when this new read runs.
    const int reads = analytics->readsDelivered();
    provider().notifyLedgerWritten();
    ASSERT_TRUE(waitUntil([&] { return analytics->readsDelivered() > reads; }));
    settle();
    EXPECT_EQ(analytics->selectedYear(), 2026);
    EXPECT_EQ(analytics->badge()->text(), QStringLiteral("Fiscal Year: \u20662026\u2069"));
    EXPECT_EQ(analytics->ledger().size(), 12u);
    EXPECT_EQ(general->matrixView()->matrix().months[3][3 + int(ExpenseType::rent)].text, QStringLiteral("600"));
}

TEST_F(FinancialAnalyticsScreenTest, AnEmptyYearGivesTwelveZeroMonthsAndNoRows)
{
    // An opening balance is no income. It has to pass through all twelve months as opening and
    // closing alike, without a row in the list or a point on the chart.
    sync(provider().setInitialOpeningBalance(250, at(2026, 1, 1, 0)));
    openAnalytics();
    ASSERT_EQ(analytics->ledger().size(), 12u);
    for (const AnnualLedgerRow& row : analytics->ledger()) {
        EXPECT_EQ(row.income, 0);
        EXPECT_EQ(row.expense, 0);
        EXPECT_EQ(row.opening, 250);
        EXPECT_EQ(row.closing, 250);
    }
    EXPECT_TRUE(analytics->rows().empty());
    // The balance of 250 is not among the plotted lines, so the chart sees only zeros and takes
    // its default axis.
    EXPECT_EQ(analytics->generalTab()->chart()->axis(), (ChartAxis{5, 0, 1}));
    DetailedTransactionsTab* tab = detailed();
    EXPECT_TRUE(tab->showsEmptyState());
    EXPECT_EQ(tab->emptyText()->text(), QStringLiteral("No transactions in \u2068Jun 2026\u2069"));
    // Clearing the type filter could not bring up any rows here, since no type was chosen. The
    // button would lead nowhere and stays hidden.
    EXPECT_FALSE(tab->clearTypeButton()->isVisibleTo(tab));
}

TEST_F(FinancialAnalyticsScreenTest, AShopGoneFromTheRegistryShowsItsId)
{
    seedSmallBusiness();
    // A sale of a shop that was removed since (LAN sync can leave one behind).
    addSales({sale(QStringLiteral("t9"), QStringLiteral("S9"), at(2026, 6, 14), 80, 80)});
    // The sale still refers to the shop, so SQLite would refuse the delete or carry it on to the
    // sale while foreign keys are enforced. They are switched off for this one statement and on
    // again straight after.
    runJob(db(), [](DbSession& s) {
        s.customStatement(QStringLiteral("PRAGMA foreign_keys = OFF"));
        s.customStatement(QStringLiteral("DELETE FROM shops WHERE id = 'S9'"));
        s.customStatement(QStringLiteral("PRAGMA foreign_keys = ON"));
    });
    openAnalytics();
    // The list of shops is loaded separately from the ledger. Waiting until only one is left makes
    // sure that the names are looked up without S9.
    ASSERT_TRUE(waitUntil([&] { return registry().shops()->size() == 1; }));
    provider().notifyLedgerWritten();
    const int delivered = analytics->readsDelivered();
    ASSERT_TRUE(waitUntil([&] { return analytics->readsDelivered() > delivered; }));
    QStringList descriptions;
    // Manual incomes and expenses carry descriptions of their own, so only rows tied to a shop are
    // collected.
    for (const AnalyticsRow& row : analytics->rows())
        if (row.shopLinked)
            descriptions << row.description;
    EXPECT_TRUE(descriptions.contains(QStringLiteral("S9"))) << descriptions.join(',').toStdString();
    EXPECT_TRUE(descriptions.contains(QStringLiteral("Shop S1"))) << descriptions.join(',').toStdString();
    // The same id must also reach the table, past the model's own handling of descriptions.
    EXPECT_TRUE(column(*detailed()->model(), DetailedTransactionsModel::description).contains(QStringLiteral("S9")));
}

TEST_F(FinancialAnalyticsScreenTest, AnIncomeAddedWhileOpenReachesEveryTabInPlaceOncePerTurnAndHiddenTabsWhenShown)
{
    seedSmallBusiness();
    openAnalytics();
    // Each tab is visited once so that all three exist, and the round ends on the general tab,
    // which stays in view for the first half of the test.
    for (int t : {1, 2, 0}) {
        analytics->showTab(t);
        settle();
    }
    // Deliveries still under way would raise the counters later and spoil the exact comparisons
    // below.
    drainDeliveries();
    settle();
    GeneralPerformanceTab* general = analytics->generalTab();
    AnalysisRatiosTab* ratios = analytics->ratiosTab();
    DetailedTransactionsTab* tab = analytics->detailedTab();
    const int recomputes = analytics->recomputeCount();
    const int reads = analytics->readsDelivered();
    // Three notices within one turn of the event loop must be merged into one recompute and one
    // read.
    for (int i = 0; i < 3; ++i)
        provider().notifyLedgerWritten();
    settle();
    EXPECT_EQ(analytics->recomputeCount(), recomputes + 1);
    ASSERT_TRUE(waitUntil([&] { return analytics->readsDelivered() == reads + 1; }));

    const int rowsBefore = tab->model()->rowCount();
    // The month's income before the change is taken from the ledger, so the expectations do not
    // depend on what the seed put into June.
    const double juneBefore = analytics->ledger()[5].income;
    addIncomes({{QStringLiteral("i9"), at(2026, 6, 15, 11), 1000000.25, QStringLiteral("Grant"), std::nullopt}});
    // A quarter has an exact binary form, which keeps the sum exact and lets the wait compare with
    // ==.
    const double june = juneBefore + 1000000.25;
    // The tab in view takes it at once; the hidden ones when they are shown again, in place.
    ASSERT_TRUE(waitUntil([&] { return general->chart()->linePoints(0)[5].y() == june; }));
    settle();
    EXPECT_EQ(general->matrixView()->matrix().months[5][1].text, KivFormat::money(june));
    analytics->showTab(1);
    settle();
    // June stands at row 6 and not 5, because the first quarter's row comes before it. The divisor
    // is June's 30 days.
    EXPECT_EQ(ratios->matrixView()->rows()[6].incomePerDay.text, KivFormat::moneyFixed(june / 30));
    analytics->showTab(2);
    settle();
    EXPECT_EQ(tab->model()->rowCount(), rowsBefore + 1);
    EXPECT_TRUE(column(*tab->model(), DetailedTransactionsModel::amount)
                    .contains(kLrm + QStringLiteral("+1,000,000.25")));
    // The pointers are the same as before, so the tabs were updated and not built anew. A rebuilt
    // tab would lose its scroll position and its chosen filter.
    EXPECT_EQ(analytics->generalTab(), general);
    EXPECT_EQ(analytics->ratiosTab(), ratios);
    EXPECT_EQ(analytics->detailedTab(), tab);

    // Two changes while a tab is hidden: it shows the newest when it comes back.
    addIncomes({{QStringLiteral("i10"), at(2026, 6, 15, 12), 5, QStringLiteral("Tip"), std::nullopt}});
    // The detailed tab is in view now and shows when each change has arrived, while the general
    // tab is hidden and takes neither yet.
    ASSERT_TRUE(waitUntil([&] { return tab->model()->rowCount() == rowsBefore + 2; }));
    addIncomes({{QStringLiteral("i11"), at(2026, 6, 15, 13), 7, QStringLiteral("Tip"), std::nullopt}});
    ASSERT_TRUE(waitUntil([&] { return tab->model()->rowCount() == rowsBefore + 3; }));
    analytics->showTab(0);
    settle();
    // 5 + 7 = 12 on top of the earlier sum. Had the hidden tab kept just the first of the two
    // reads, it would stand at 5.
    EXPECT_DOUBLE_EQ(general->chart()->linePoints(0)[5].y(), june + 12);
    EXPECT_EQ(general->matrixView()->matrix().months[5][1].text, KivFormat::money(june + 12));
}

TEST_F(FinancialAnalyticsScreenTest, TheTypeBarEmptyStateAndClearTypeFilter)
{
    // June holds an income only.
    addIncomes({{QStringLiteral("i1"), at(2026, 6, 3), 40, QStringLiteral("Tips"), std::nullopt}});
    openAnalytics();
    DetailedTransactionsTab* tab = detailed();
    ASSERT_FALSE(tab->showsEmptyState());
    EXPECT_EQ(tab->model()->rowCount(), 1);

    // The strip follows the filter as the table does, so with incomes alone the net equals the
    // income.
    QTest::mouseClick(tab->typeButton(TransactionTypeFilter::income), Qt::LeftButton);
    EXPECT_EQ(tab->strip()->expensesText(), kLrm + QStringLiteral("0"));
    EXPECT_EQ(tab->strip()->netText(), kLrm + QStringLiteral("40"));
    EXPECT_EQ(tab->strip()->countText(), QStringLiteral("1 records"));

    // June has no expense, so the filter empties the list. This time the filter is the cause, and
    // the button to clear it has to appear.
    QTest::mouseClick(tab->typeButton(TransactionTypeFilter::expense), Qt::LeftButton);
    EXPECT_TRUE(tab->showsEmptyState());
    ASSERT_TRUE(tab->clearTypeButton()->isVisibleTo(tab));
    EXPECT_EQ(tab->clearTypeButton()->text(), QStringLiteral("Clear type filter"));
    EXPECT_EQ(tab->strip()->countText(), QStringLiteral("0 records"));

    // Clearing must also bring the type bar back to "all"; otherwise the checked button and the
    // rows shown would disagree.
    QTest::mouseClick(tab->clearTypeButton(), Qt::LeftButton);
    EXPECT_FALSE(tab->showsEmptyState());
    EXPECT_EQ(tab->typeFilter(), TransactionTypeFilter::all);
    EXPECT_TRUE(tab->typeButton(TransactionTypeFilter::all)->isChecked());
    EXPECT_EQ(tab->model()->rowCount(), 1);
}

TEST_F(FinancialAnalyticsScreenTest, TheStepperStopsAtJanuaryAndAtTodaysMonth)
{
    openAnalytics();
    DetailedTransactionsTab* tab = detailed();
    // June of the current year: the next chevron does nothing.
    QTest::mouseClick(tab->nextButton(), Qt::LeftButton);
    EXPECT_EQ(tab->stepper(), (MonthStepper{6, 2026}));
    // June to January takes five clicks, and the three more must leave it there.
    for (int i = 0; i < 8; ++i)
        QTest::mouseClick(tab->previousButton(), Qt::LeftButton);
    EXPECT_EQ(tab->stepper(), (MonthStepper{1, 2026}));
    EXPECT_EQ(tab->monthLabel()->text(), QStringLiteral("Jan 2026"));
}

TEST_F(FinancialAnalyticsScreenTest, APastYearStepsFromDecemberIntoTheNextJanuary)
{
    // The holder was made in 2025; today is March 2026.
    m_clock.setMs(at(2025, 11, 20).toMSecsSinceEpoch());
    addIncomes({{QStringLiteral("i1"), at(2025, 12, 5), 90, QStringLiteral("Tips"), std::nullopt}});
    ASSERT_EQ(provider().selectedYear(), 2025);
    m_clock.setMs(at(2026, 3, 10).toMSecsSinceEpoch());
    openAnalytics();
    DetailedTransactionsTab* tab = detailed();
    // The month comes from today and the year from the holder, which gives March 2025 although
    // today is in March 2026.
    EXPECT_EQ(tab->stepper(), (MonthStepper{3, 2025}));
    // Nine steps lead from March to December, where the one income of the year lies.
    for (int i = 0; i < 9; ++i)
        tab->stepForward();
    EXPECT_EQ(tab->stepper(), (MonthStepper{12, 2025}));
    EXPECT_FALSE(tab->showsEmptyState());
    tab->stepForward();
    // The step crosses into 2026, but the rows read are still those of 2025, so January has
    // nothing to show.
    EXPECT_EQ(tab->stepper(), (MonthStepper{1, 2026}));
    EXPECT_TRUE(tab->showsEmptyState());
    tab->stepBack();
    EXPECT_EQ(tab->stepper(), (MonthStepper{1, 2026}));
    // Two steps reach March 2026, the month of today, and the other three do nothing.
    for (int i = 0; i < 5; ++i)
        tab->stepForward();
    EXPECT_EQ(tab->stepper(), (MonthStepper{3, 2026}));
    EXPECT_EQ(tab->exportButton()->objectName(), QStringLiteral("dt_export"));
}

TEST_F(FinancialAnalyticsScreenTest, ChartsFollowTheirAxisRulesAndShowWholeValues)
{
    seedSmallBusiness();
    openAnalytics();
    FinancialLineChart* chart = analytics->generalTab()->chart();
    // The values are read back from the lines drawn, and the axis is worked out from them again. A
    // line that the chart shows but left out of its scale would make the two differ.
    std::vector<double> values;
    for (int i = 0; i < chart->lineCount(); ++i)
        for (const QPointF& p : chart->linePoints(i))
            values.push_back(p.y());
    const ChartAxis axis = FinancialUiUtils::niceChartAxis(values);
    EXPECT_EQ(chart->axis(), axis);
    EXPECT_LT(axis.bottom, 0);  // April's loss
    // One label for each interval and one more for the start: 0 to 120 in steps of 20 makes 7. The
    // quotient is rounded because dividing doubles can land just beside the whole number.
    EXPECT_EQ(chart->valueLabels().size(), int(std::lround((axis.top - axis.bottom) / axis.interval)) + 1);

    // The value is shown as a whole number, so 600.4 reads 600. The angle brackets belong to the
    // tooltip's rich text and make sure that the number stands alone.
    chart->showTooltip(1, QPointF(4, 600.4));
    EXPECT_TRUE(chart->tooltip()->isVisible());
    EXPECT_TRUE(chart->tooltip()->text().contains(QStringLiteral(">600<")));

    analytics->showTab(1);
    settle();
    FinancialLineChart* growth = analytics->ratiosTab()->chart();
    EXPECT_EQ(growth->lineCount(), 5);
    // The growth chart counts January as 0, so the last point is at 11, while the general chart
    // runs from 1 to 12.
    EXPECT_EQ(growth->linePoints(0).front().x(), 0);
    EXPECT_EQ(growth->linePoints(0).back().x(), 11);
    EXPECT_FALSE(growth->titles().rotate);
    // A narrow plot turns the names upwards.
    growth->setFixedWidth(240);
    settle();
    // Even if all 240 pixels were plot, a month would have less than 22 of them, names and the
    // spacing of 6 included.
    EXPECT_TRUE(growth->titles().rotate);
    EXPECT_EQ(growth->titles().titleAt(0), QStringLiteral("Jan"));
}

TEST_F(FinancialAnalyticsScreenTest, ArabicMirrorsTheFrameAndKeepsDigitsAndMonths)
{
    seedSmallBusiness();
    // The language is set before the screen is opened, so this covers a screen built in Arabic
    // from the start, not one that is switched over.
    locale.setLocale(QStringLiteral("ar"));
    openAnalytics();
    EXPECT_EQ(analytics->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(analytics->badge()->text(), QStringLiteral("السنة المالية: \u20662026\u2069"));
    // The chart keeps running from left to right inside the mirrored screen, so that January stays
    // at the left and the time axis is not reversed.
    EXPECT_EQ(analytics->generalTab()->chart()->layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(analytics->generalTab()->matrixView()->matrix().months[0][0].text, QStringLiteral("يناير"));
    DetailedTransactionsTab* tab = detailed();
    EXPECT_EQ(tab->monthLabel()->text(), QStringLiteral("يونيو 2026"));
    EXPECT_EQ(tab->typeButton(TransactionTypeFilter::expense)->text(), QStringLiteral("مصروف"));
}

// The summary rows' labels in the phone's 76-px month column: broken onto two lines rather than
// shrunk into an unreadable (and cut) single line; the desktop's column keeps them near full size.
TEST_F(FinancialAnalyticsScreenTest, SummaryLabelsFitTheMonthColumnInBothLanguages)
{
    // The size the labels have when nothing is shrunk, against which the fitted fonts are measured
    // below.
    const QFont full = uiFont(12.5, QFont::Bold);
    for (const char* code : {"en", "ar"}) {
        const AppStrings s = AppStrings::forCode(QLatin1String(code));
        for (const bool phone : {true, false}) {
            SCOPED_TRACE(std::string(code) + (phone ? " phone" : " desktop"));
            GeneralPerformanceMatrixView view(phone);
            // An available width of 0 leaves nothing to stretch, so the columns take their natural
            // widths: 76 for the phone's first column and 140 for the desktop's.
            view.setColumnWidths(GeneralPerformanceMatrix::columnWidths(phone, 0));
            view.setMatrix(GeneralPerformanceMatrix::build({}, std::make_shared<const std::vector<Expense>>(), 2026,
                                                           s.monthAbbreviations(), s.matrixTotal(), s.matrixAverage()),
                           {});
            // The cell's side padding is taken off, which leaves 68 on the phone and 124 on the
            // desktop for the text.
            const double inner = view.columnWidths().front() - (phone ? 8 : 16);
            for (int row : {0, 1}) {
                const GeneralPerformanceMatrixView::LabelFit fit = view.sumLabelFit(row);
                const QString text = row == 0 ? s.matrixTotal() : s.matrixAverage();
                // Joined again, the lines must give the whole label, so text that was cut or
                // elided to make it fit is caught here.
                EXPECT_EQ(fit.lines.join(QLatin1Char(' ')), text);
                // As a painter sets it (Arabic falls back to a taller font).
                QImage image(8, 8, QImage::Format_ARGB32);
                // The painter needs a device to measure on, but nothing is drawn, so a tiny image
                // is enough. The rectangle passed in is far larger than any label and does not
                // limit the result.
                QPainter painter(&image);
                painter.setFont(fit.font);
                const QRectF drawn = painter.boundingRect(QRectF(0, 0, 1000, 1000), Qt::AlignLeft | Qt::AlignTop,
                                                          fit.lines.join(QLatin1Char('\n')));
                EXPECT_LE(drawn.width(), inner) << text.toStdString();
                EXPECT_LE(drawn.height(), 34.0) << text.toStdString();
                if (phone) {
                    // Two lines are what keeps the phone's font readable. On a single line the
                    // label would have to shrink further to fit into 68 pixels.
                    EXPECT_EQ(fit.lines.size(), 2) << text.toStdString();
                    // Still readable: at least 70 % of the row's own size.
                    EXPECT_GE(fit.font.pointSizeF(), full.pointSizeF() * 0.7);
                } else {
                    EXPECT_GE(fit.font.pointSizeF(), full.pointSizeF() * 0.9);
                }
            }
        }
    }
}

TEST_F(FinancialAnalyticsScreenTest, PhoneFreezesTheMonthColumnAndStacksTheCharts)
{
    DevicePreview::configure({QStringLiteral("--device=phone")});
    seedSmallBusiness();
    // The phone setting is made before the screen exists, because the tabs choose their layout
    // from it while they are being built.
    openAnalytics({412, 860});
    EXPECT_EQ(analytics->width(), 412);
    GeneralPerformanceTab* general = analytics->generalTab();
    ASSERT_TRUE(general->frozenColumn());
    // The frozen column must be as wide as the matrix's own first column; any difference would
    // show as a gap or cover part of the next one.
    EXPECT_EQ(general->matrixView()->columnWidths().front(), 76);
    EXPECT_EQ(general->frozenColumn()->width(), 76);
    EXPECT_TRUE(general->isStacked());
    EXPECT_FALSE(analytics->isSingleRowHeader());

    analytics->showTab(1);
    settle();
    // Compact: the table keeps 620 and scrolls sideways.
    EXPECT_TRUE(analytics->ratiosTab()->matrixView()->isCompact());
    EXPECT_EQ(analytics->ratiosTab()->matrixView()->width(), 620);
    EXPECT_EQ(analytics->ratiosTab()->chartCard()->height(), 400);

    DetailedTransactionsTab* tab = detailed();
    int total = 0;
    for (int c = 0; c < DetailedTransactionsModel::columnCount_; ++c)
        total += tab->table()->horizontalHeader()->sectionSize(c);
    // The columns need 780 in all, more than the 412 of the window, so this table scrolls sideways
    // too instead of squeezing its texts.
    EXPECT_EQ(total, 780);
}

}  // namespace
}  // namespace kiv::test
