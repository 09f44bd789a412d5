// The General Dashboard tab and a shop's dashboard offscreen over the real registry holder and
// the seeded business: the figures drawn, the zone and card filter dialogs, what a registry
// change resets and what it keeps, and the shop's header, charts and ledger.

#include "reports_fixture.h"

#include "features/clients_registry/screens/tabs/clients_general_dashboard_tab.h"
#include "features/clients_registry/widgets/reports/chart_card_container.h"
#include "features/clients_registry/widgets/reports/dashboard_charts.h"
#include "features/clients_registry/widgets/reports/monthly_performance_matrix_widget.h"
#include "features/clients_registry/widgets/reports/shared_segmented_toggle.h"
#include "features/clients_registry/widgets/shops_performance/individual_shop_dashboard.h"
#include "features/clients_registry/widgets/shops_performance/unified_transaction_ledger.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/utils/kiv_format.h"
#include "support/seeded_business.h"
#include "widgets/monthly_chart_view.h"

#include <QApplication>
#include <QChart>
#include <QImage>
#include <QTimer>
#include <QToolButton>

#include <cmath>
#include <functional>

using namespace kiv;
using namespace kiv::test;

namespace {

// Seeds the business as of 15 June 2026 and builds either the general tab or one shop's dashboard
// over the registry. general() and dashboard() return only after a first refresh, so a test may
// read figures at once. For a later change it notes refreshCount() first and waits for it to grow,
// since figures arrive some time after the change.
class ReportsDashboard : public ReportsFixture {
protected:
    void SetUp() override
    {
        ReportsFixture::SetUp();
        business = seedBusiness(db(), clients(), prefs(), at(2026, 6, 15));
    }
    void TearDown() override
    {
        // Both screens refer to the registry and the locale of the base fixture, so they go before
        // it is torn down.
        tab.reset();
        shop.reset();
        ReportsFixture::TearDown();
    }

    ClientsGeneralDashboardTab& general(bool phone = false)
    {
        registry();
        tab = std::make_unique<ClientsGeneralDashboardTab>(registry(), locale, phone);
        tab->resize(1280, 900);
        tab->show();
        // The first refresh has filled the figures once the count reaches 1. EXPECT stands here
        // because the function returns a reference.
        EXPECT_TRUE(waitUntil([&] { return tab->refreshCount() >= 1; }));
        return *tab;
    }

    IndividualShopDashboard& dashboard(const QString& id, bool phone = false)
    {
        registry();
        // The shop must exist, as the result of findShop() is dereferenced. A second call destroys
        // the dashboard made by the first, and references to it with it.
        shop = std::make_unique<IndividualShopDashboard>(registry(), locale, *findShop(id), phone, false, [this] { ++backs; });
        shop->resize(1280, 900);
        shop->show();
        EXPECT_TRUE(waitUntil([&] { return shop->refreshCount() >= 1; }));
        return *shop;
    }

    // The year's sales drawn on the Trend chart.
    static double trendSales(const DashboardCharts& charts)
    {
        double sum = 0;
        for (const QPointF& p : charts.trendChart()->linePoints(0))
            sum += p.y();
        return sum;
    }

    SeededBusiness business;
    std::unique_ptr<ClientsGeneralDashboardTab> tab;
    std::unique_ptr<IndividualShopDashboard> shop;
    // Raised by the callback that the dashboard calls for its back button.
    int backs = 0;
};

// Calls `seen` with the widget each time one of `widgets` is shown.
class ShowWatch : public QObject {
public:
    ShowWatch(std::vector<QWidget*> widgets, std::function<void(QWidget*)> seen) : m_seen(std::move(seen))
    {
        // Qt drops an event filter by itself when the filter object is destroyed, so nothing has
        // to be removed.
        for (QWidget* w : widgets)
            w->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A child told to show inside a hidden window gets this event only when it really appears.
        // The cast holds because the filter is installed on widgets alone.
        if (event->type() == QEvent::Show)
            m_seen(static_cast<QWidget*>(watched));
        // False lets the event go on to the widget, so watching changes nothing in what is shown.
        return false;
    }

private:
    std::function<void(QWidget*)> m_seen;
};

}  // namespace

TEST_F(ReportsDashboard, ShowsTheMatrixThenEachChartInTurnsOfTheirOwnThenTheFigures)
{
    registry();
    // Built by hand and not by general(), because the watch has to be in place before show().
    tab = std::make_unique<ClientsGeneralDashboardTab>(registry(), locale, false);
    DashboardCharts& charts = *tab->charts();
    const std::vector<QWidget*> parts{tab->matrix(), charts.trendCard(), charts.typeCard()};
    std::vector<QWidget*> order;
    std::vector<int> refreshesAtShow;
    // Each part shows in a turn after the one before it: a turn mark set by a posted call.
    int turns = 0;
    std::vector<int> turnAtShow;
    ShowWatch watch(parts, [&](QWidget* w) {
        order.push_back(w);
        refreshesAtShow.push_back(tab->refreshCount());
        turnAtShow.push_back(turns);
    });
    QTimer ticker;
    // A timer of 0 ms fires as the event loop goes round, so parts shown within one turn would
    // record the same number and fail the strict comparisons below.
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++turns; });
    ticker.start();
    tab->resize(1280, 900);
    tab->show();
    // Right after show() only the frame stands; no part has been shown yet.
    for (QWidget* w : parts)
        EXPECT_FALSE(w->isVisible());

    ASSERT_TRUE(waitUntil([&] { return tab->refreshCount() >= 1; }));
    EXPECT_EQ(order, parts);
    // All three parts appeared before the first refresh was counted.
    EXPECT_EQ(refreshesAtShow, (std::vector<int>{0, 0, 0}));
    ASSERT_EQ(turnAtShow.size(), 3u);
    EXPECT_LT(turnAtShow[0], turnAtShow[1]);
    EXPECT_LT(turnAtShow[1], turnAtShow[2]);
    for (QWidget* w : parts)
        EXPECT_TRUE(w->isVisible());
    EXPECT_GT(trendSales(charts), 0);
    // One refresh serves the matrix and both charts, not one for each part.
    EXPECT_EQ(tab->refreshCount(), 1);
}

TEST_F(ReportsDashboard, TheMatrixCardKeepsItsHeightWhenItsFirstFiguresArrive)
{
    // Titled before its figures: a card growing by its title's line would move the page below.
    MonthlyPerformanceMatrixWidget matrix(registry(), locale, false);
    // Given the height it asks for while still empty, which is the height a page would lay out.
    matrix.resize(1200, matrix.sizeHint().height());
    matrix.show();
    settle();
    const int before = matrix.sizeHint().height();
    matrix.refresh();
    settle();
    // Proves that the figures did arrive; an empty matrix would keep its height without showing
    // anything.
    EXPECT_EQ(matrix.table().rows.size(), 4u);
    EXPECT_EQ(matrix.sizeHint().height(), before);
}

TEST_F(ReportsDashboard, TheMatrixTablePaintsAsANewOneAfterItsFiguresWidthOrFontChange)
{
    // Each cell's fitted font is kept between paints: it must follow the text, the column's width
    // and the application's font (the language's), cell by cell.
    const auto table = [](const QString& wide) {
        // Fifteen columns: the metric's label, twelve months, the total and the average.
        MatrixTable t;
        t.heading << QStringLiteral("METRIC");
        for (int m = 1; m <= 12; ++m)
            t.heading << QStringLiteral("M%1").arg(m);
        t.heading << QStringLiteral("TOTAL") << QStringLiteral("MONTHLY AVG");
        for (const MatrixRowKind kind : {MatrixRowKind::sales, MatrixRowKind::collected, MatrixRowKind::balance,
                                         MatrixRowKind::rate}) {
            MatrixRow row{.kind = kind, .label = QStringLiteral("Outstanding Balance"), .cells = {}};
            // Long and short figures alternate, so neighbouring cells need different fonts and one
            // kept for the wrong cell would show.
            for (std::size_t c = 0; c < row.cells.size(); ++c)
                row.cells[c].text = c % 2 ? wide : QStringLiteral("1,000");
            t.rows.push_back(row);
        }
        return t;
    };
    const auto picture = [](MonthlyMatrixTableView& view) {
        QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
        view.render(&image);
        return image;
    };
    AppTheme::registerFonts();
    // Remembered because the last change replaces the font of the whole application; it is put
    // back at the end for the tests that follow.
    const QFont appFont = QApplication::font();
    MonthlyMatrixTableView kept(false);
    kept.resize(1116, kept.height());
    kept.setTable(table(QStringLiteral("123,456,789")));
    // Painted once only to fill the kept fonts; without this the first change would find nothing
    // out of date.
    picture(kept);
    const struct {
        const char* change;
        std::function<void()> apply;
    } changes[] = {
        {"a wider figure", [&] { kept.setTable(table(QStringLiteral("123,456,789,012"))); }},
        {"figures that fit", [&] { kept.setTable(table(QStringLiteral("12"))); }},
        {"a wider table", [&] {
             // The long figures are painted at the old width first, so that the fonts kept from it
             // are wrong once the table widens.
             kept.setTable(table(QStringLiteral("123,456,789")));
             picture(kept);
             kept.resize(1400, kept.height());
         }},
        {"the Arabic font", [&] {
             QApplication::setFont(AppTheme::font(true));
             // What a running application sends each window with a new font (not sent here).
             QEvent changed(QEvent::ApplicationFontChange);
             QApplication::sendEvent(&kept, &changed);
         }},
    };
    // The changes build on one another: the same view goes through all of them, and each time a
    // new view of the same size and table gives the picture to match.
    for (const auto& c : changes) {
        SCOPED_TRACE(c.change);
        c.apply();
        MonthlyMatrixTableView fresh(false);
        fresh.resize(kept.size());
        fresh.setTable(kept.table());
        EXPECT_EQ(picture(kept), picture(fresh));
    }
    QApplication::setFont(appFont);
}

TEST_F(ReportsDashboard, OpensWithEverythingSelectedAndFiltersByTheZonesPicked)
{
    ClientsGeneralDashboardTab& t = general();
    EXPECT_EQ(t.zones(), SeededBusiness::kZones);
    EXPECT_EQ(t.selectedLocations().size(), 3);
    EXPECT_EQ(t.cardTypes(), (std::vector<std::int64_t>{250, 500, 1000, 2000}));
    DashboardCharts& charts = *t.charts();
    EXPECT_TRUE(charts.amountMode());
    EXPECT_EQ(charts.legendLabels(), (QStringList{"T-250", "T-500", "T-1000", "T-2000"}));
    // One line for each card type offered.
    EXPECT_EQ(charts.typeChart()->lineCount(), 4);
    const double all = trendSales(charts);
    EXPECT_GT(all, 0);
    EXPECT_TRUE(charts.rateText().startsWith(QStringLiteral("Annual Collection Rate: ")));
    EXPECT_EQ(t.matrix()->table().rows.size(), 4u);

    // Cancel changes nothing.
    QTest::mouseClick(t.locationsButton(), Qt::LeftButton);
    ReportFilterDialog* dialog = dialogOf(&t);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), "Filter Locations");
    EXPECT_EQ(rowsOf(*dialog), (QStringList{"[x] Deselect All", "[x] North", "[x] South", "[x] East"}));
    // Row 0 is the line that ticks or clears everything, so row 2 is South. With one zone
    // unticked, row 0 turns back to Select All.
    clickRow(*dialog, 2);
    EXPECT_EQ(rowsOf(*dialog)[0], "[ ] Select All");
    press(dialog->cancelButton());
    EXPECT_EQ(t.selectedLocations().size(), 3);

    // Only North: South and East drop out; the shop without a zone still counts.
    QTest::mouseClick(t.locationsButton(), Qt::LeftButton);
    dialog = dialogOf(&t);
    clickRow(*dialog, 0);  // Deselect All
    EXPECT_EQ(rowsOf(*dialog), (QStringList{"[ ] Select All", "[ ] North", "[ ] South", "[ ] East"}));
    clickRow(*dialog, 1);
    // Read before Done is pressed; taken later, it might already include the refresh awaited.
    int shown = t.refreshCount();
    press(dialog->doneButton());
    EXPECT_EQ(t.selectedLocations(), QSet<QString>{"North"});
    ASSERT_TRUE(waitUntil([&] { return t.refreshCount() > shown; }));
    const double north = trendSales(charts);
    EXPECT_GT(north, 0);
    EXPECT_LT(north, all);
    // The matrix follows the same zones (no sale lies after this month).
    EXPECT_EQ(t.matrix()->table().rows[0].cells[12].text, KivFormat::money(north));

    // Done with nothing ticked removes the filter.
    QTest::mouseClick(t.locationsButton(), Qt::LeftButton);
    dialog = dialogOf(&t);
    // Unticks North, the only zone left.
    clickRow(*dialog, 1);
    shown = t.refreshCount();
    press(dialog->doneButton());
    EXPECT_TRUE(t.selectedLocations().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return t.refreshCount() > shown; }));
    // An empty selection means no filter, so the figures equal those with every zone ticked.
    EXPECT_DOUBLE_EQ(trendSales(charts), all);
}

TEST_F(ReportsDashboard, CardFilterAndModeRedrawTheTypesOnly)
{
    ClientsGeneralDashboardTab& t = general();
    DashboardCharts& charts = *t.charts();
    const QString amountTotal = charts.totalText();
    // The second segment switches the types from amounts to counts of another measure, so the
    // total's text has to change.
    QTest::mouseClick(charts.toggle(), Qt::LeftButton, {}, charts.toggle()->segmentRect(1).center());
    EXPECT_FALSE(charts.amountMode());
    EXPECT_NE(charts.totalText(), amountTotal);
    // The selected segment emits nothing.
    QSignalSpy taps(charts.toggle(), &SharedSegmentedToggle::changed);
    QTest::mouseClick(charts.toggle(), Qt::LeftButton, {}, charts.toggle()->segmentRect(1).center());
    EXPECT_EQ(taps.count(), 0);

    QTest::mouseClick(charts.filterButton(), Qt::LeftButton);
    ReportFilterDialog* dialog = dialogOf(&t);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), "Select Card Types");
    EXPECT_EQ(rowsOf(*dialog)[1], "[x] 250 Card");
    clickRow(*dialog, 0);
    press(dialog->doneButton());
    // Unlike the zones, no card type ticked means nothing drawn, not everything.
    EXPECT_EQ(charts.typeChart()->lineCount(), 0);
    EXPECT_EQ(charts.totalText(), "0");
    EXPECT_TRUE(charts.legendLabels().isEmpty());
}

TEST_F(ReportsDashboard, AChartRedrawnRepaintsItselfOnlyOnItsCardsColour)
{
    ClientsGeneralDashboardTab& t = general();
    DashboardCharts& charts = *t.charts();
    MonthlyChartView* chart = charts.trendChart();
    // Two counters, one on the card and one on the chart's own surface, tell whether a redraw of
    // the chart spreads to the card behind it.
    PaintCounter card(charts.trendCard());
    PaintCounter view(chart->viewport());

    std::vector<QPointF> points;
    for (int m = 0; m < 12; ++m)
        points.emplace_back(m, 1000.0 * m);
    chart->setLines({MonthlyChartView::buildLine(AppColors::reportsSales, points)});
    // Whatever else waits to be drawn is drawn first.
    charts.trendCard()->window()->repaint();
    card.count = 0;
    view.count = 0;
    chart->viewport()->repaint();
    EXPECT_EQ(view.count, 1);
    // Opaque: the card behind is not drawn again for each change (or frame) of its chart.
    EXPECT_EQ(card.count, 0);
    // And drawn in the card's own colour, so no box shows around the plot.
    const QImage picture = charts.trendCard()->grab().toImage();
    const QPoint corner = chart->mapTo(charts.trendCard(), QPoint(1, 1));
    EXPECT_EQ(picture.pixelColor(corner * picture.devicePixelRatio()), AppColors::surface);
    // The months' grid is still drawn: a column at each month, between them the card.
    const QRectF plot = chart->chart()->plotArea();
    for (const int month : {0, 5, 11}) {
        // Twelve months span eleven gaps, so month 5 lies at 5/11 of the plot's width. Rounding
        // gives the whole pixel on which the column is expected.
        const int x = int(std::lround(plot.left() + plot.width() * month / 11.0));
        const QPoint at = chart->mapTo(charts.trendCard(), chart->mapFromScene(QPointF(x, plot.top() + 3)));
        SCOPED_TRACE(month);
        EXPECT_NE(picture.pixelColor(at * picture.devicePixelRatio()), AppColors::surface);
        // A 22nd of the width is half a gap, midway between two columns. Month 11 has no column to
        // its right and is left out.
        if (month < 11)
            EXPECT_EQ(picture.pixelColor((at + QPoint(int(plot.width() / 22), 0)) * picture.devicePixelRatio()),
                      AppColors::surface);
    }
    // And the values' grid: a row at each label, between them the card.
    const int labels = int(chart->valueAxisLabels().size());
    // Also keeps labels - 1 above 0 in the division further down.
    ASSERT_GE(labels, 3);
    // Midway between months 0 and 1, so that no column of the months' grid is taken for a row.
    const double x = plot.left() + plot.width() * 0.5 / 11.0;
    for (int k = 0; k < labels; ++k) {
        const double value = chart->axisBottom() + k * chart->valueStep();
        // Screen heights grow downwards: the lowest value lies on plot.bottom() and the highest on
        // plot.top().
        const double y = plot.bottom() - plot.height() * (value - chart->axisBottom()) / (chart->axisTop() - chart->axisBottom());
        const QPoint at = chart->mapTo(charts.trendCard(), chart->mapFromScene(QPointF(x, std::lround(y))));
        SCOPED_TRACE(value);
        EXPECT_NE(picture.pixelColor(at * picture.devicePixelRatio()), AppColors::surface);
        // Half the distance between two rows, measured upwards; the top label has no row above it.
        if (k + 1 < labels)
            EXPECT_EQ(picture.pixelColor((at - QPoint(0, int(plot.height() / (2 * (labels - 1))))) * picture.devicePixelRatio()),
                      AppColors::surface);
    }
}

TEST_F(ReportsDashboard, ANewZoneResetsTheSelectionASaleKeepsIt)
{
    ClientsGeneralDashboardTab& t = general();
    QTest::mouseClick(t.locationsButton(), Qt::LeftButton);
    ReportFilterDialog* dialog = dialogOf(&t);
    clickRow(*dialog, 3);  // untick East
    press(dialog->doneButton());
    const QSet<QString> narrowed{"North", "South"};
    ASSERT_EQ(t.selectedLocations(), narrowed);

    int before = t.refreshCount();
    // The sale changes figures but no zones, so the refresh must leave the narrowed selection
    // alone.
    save({typedSale("new-sale", SeededBusiness::kSteady, at(2026, 6, 14), 500, 500, {{"T-500", 1}})});
    ASSERT_TRUE(waitUntil([&] { return t.refreshCount() > before; }));
    EXPECT_EQ(t.selectedLocations(), narrowed);

    before = t.refreshCount();
    registry().addCustomLocation(QStringLiteral("West"));
    ASSERT_TRUE(waitUntil([&] { return t.refreshCount() > before; }));
    EXPECT_EQ(t.zones(), (QStringList{"North", "South", "East", "West"}));
    // A changed list of zones ticks them all again, East included, though it was unticked before.
    EXPECT_EQ(t.selectedLocations().size(), 4);
}

TEST_F(ReportsDashboard, AShopDashboardShowsItsOwnFiguresAndOffersTheTypesOfItsOpening)
{
    IndividualShopDashboard& d = dashboard(SeededBusiness::kBehind);
    EXPECT_EQ(d.initialText(), "E");
    // The first line joins the serial number, the zone and the address with bullets.
    EXPECT_EQ(d.detailTexts()[0], QStringLiteral("ID: ") + findShop(SeededBusiness::kBehind)->serialNo +
                                      " \u2022 East \u2022 Gate 3, East Mall");
    ASSERT_TRUE(d.ledger());
    // The current month: the return, the old-balance collection is last month's.
    EXPECT_EQ(d.ledger()->monthLabel(), "June 2026");
    EXPECT_FALSE(d.ledger()->isEmptyMonth());
    EXPECT_EQ(d.cardTypes(), (std::vector<std::int64_t>{250, 500, 1000, 2000}));
    EXPECT_EQ(d.matrix()->table().rows[0].kind, MatrixRowKind::sales);

    // A new type sold meanwhile: drawn nowhere until the dashboard opens again.
    const int before = d.refreshCount();
    // Saved under a type that was not among the four read when this dashboard opened.
    save({typedSale("type-5000", SeededBusiness::kBehind, at(2026, 6, 14), 5000, 0, {{"T-5000", 1}})});
    ASSERT_TRUE(waitUntil([&] { return d.refreshCount() > before; }));
    EXPECT_EQ(d.cardTypes().size(), 4u);
    EXPECT_EQ(d.charts()->legendLabels().size(), 4);
    // A dashboard opened now reads the types afresh and finds five. This call also destroys the
    // one behind d, so the lines after it go through shop.
    EXPECT_EQ(dashboard(SeededBusiness::kBehind).cardTypes().size(), 5u);

    QTest::mouseClick(shop->backButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return backs == 1; }));
}

TEST_F(ReportsDashboard, AShopWithoutTradeDrawsFlatLinesAndThePhoneHasNoLedger)
{
    // A name of blanks only, with zone and address empty.
    putShop(QStringLiteral("blank"), QStringLiteral("  "), QString(), QString());
    IndividualShopDashboard& d = dashboard(QStringLiteral("blank"), true);
    // No letter can be taken from a blank name, so a question mark stands in.
    EXPECT_EQ(d.initialText(), "?");
    // The bullets stay even with nothing between them.
    EXPECT_TRUE(d.detailTexts()[0].endsWith(QStringLiteral(" \u2022  \u2022 ")));
    EXPECT_EQ(d.ledger(), nullptr);
    // With nothing sold the rate shows 0.0%, not the result of a division by zero.
    EXPECT_EQ(d.charts()->rateText(), "Annual Collection Rate: 0.0%");
    // The types come from the whole business, so a shop that sold none still gets its four lines.
    EXPECT_EQ(d.charts()->typeChart()->lineCount(), 4);
    EXPECT_EQ(d.charts()->totalText(), "0");
}
