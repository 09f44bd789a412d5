// The pure rules of the financial centre's tiles: the figure and its alert, how a row of tiles
// takes a width, the primary buttons' sizes, and the expense donut's geometry.

#include "core/locale/app_strings.h"
#include "features/financial_center/utils/expense_donut_geometry.h"
#include "features/financial_center/utils/financial_tiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace kiv {
namespace {

const AppStrings en(QStringLiteral("en"));

TEST(FinancialTilesRule, ZeroNegativeZeroAndTheDeficitNote)
{
    struct Case {
        double amount;
        bool alerts;
        KpiTileValue shown;
    };
    const std::optional<QString> deficit = QStringLiteral("Deficit");
    const Case cases[] = {
        {0.0, true, {"0", std::nullopt}},
        {-0.0, true, {"0", std::nullopt}},
        {-0.001, true, {"0", deficit}},  // below 0, though it reads 0
        {1234.567, true, {"1,234.57", std::nullopt}},
        {-1500.4, true, {"-1,500.4", deficit}},
        {-1500.4, false, {"-1,500.4", std::nullopt}},  // dues never alert
    };
    for (const Case& c : cases)
        EXPECT_EQ(kpiTileValue(c.amount, c.alerts, en), c.shown) << c.amount << " " << c.alerts;
    EXPECT_EQ(kpiTileValue(-1, true, AppStrings(QStringLiteral("ar"))).alertText, QStringLiteral("عجز"));
}

TEST(FinancialTilesRow, ColumnsAndGapFollowTheWidth)
{
    struct Case {
        int width, maxCols, columns, gap;
    };
    for (const Case& c : {Case{699, 4, 2, 12}, Case{700, 4, 4, 12}, Case{520, 4, 2, 12}, Case{519, 4, 2, 10},
                          Case{519, 1, 1, 10}, Case{1200, 2, 2, 12}, Case{300, 0, 1, 10}}) {
        const FinancialTileRowLayout l = FinancialTileRowLayout::of(c.width, c.maxCols);
        EXPECT_EQ(l.columns, c.columns) << c.width << "/" << c.maxCols;
        EXPECT_EQ(l.gap, c.gap) << c.width;
    }
}

TEST(FinancialTilesRow, EightAndFiveTilesInLines)
{
    // Eight tiles at 699: four lines of two; at 700: two lines of four.
    const FinancialTileRowLayout narrow = FinancialTileRowLayout::of(699, 4);
    EXPECT_EQ(narrow.lines(8), 4);
    const std::vector<QRect> r8 = narrow.rects(8, 699, {50, 60, 50, 50});
    ASSERT_EQ(r8.size(), 8u);
    EXPECT_EQ(r8[0], QRect(0, 0, 343, 50));
    EXPECT_EQ(r8[1], QRect(355, 0, 344, 50));
    EXPECT_EQ(r8[2].top(), 62);  // line 1 after 50 + gap 12
    EXPECT_EQ(r8[4].top(), 62 + 60 + 12);
    EXPECT_EQ(r8[3].height(), 60);  // every tile of a line as tall as its tallest

    const FinancialTileRowLayout wide = FinancialTileRowLayout::of(700, 4);
    EXPECT_EQ(wide.lines(8), 2);
    // Five at 700: a line of four and one tile across the whole width.
    const std::vector<QRect> r5 = wide.rects(5, 700, {80, 80});
    ASSERT_EQ(r5.size(), 5u);
    EXPECT_EQ(r5[3].right(), 699);  // the line ends at the width
    EXPECT_EQ(r5[0].width() * 4 + 3 * 12, 700);
    EXPECT_EQ(r5[4], QRect(0, 92, 700, 80));
    EXPECT_EQ(wide.lines(0), 0);
}

TEST(FinancialTilesActions, SizesByLayoutClass)
{
    EXPECT_EQ(FinancialActionSizes::of(true, true, true), (FinancialActionSizes{44, 22, 15, 12}));
    EXPECT_EQ(FinancialActionSizes::of(true, true, false), (FinancialActionSizes{44, 22, 15, 20}));
    EXPECT_EQ(FinancialActionSizes::of(true, false, true), (FinancialActionSizes{52, 22, 15, 12}));
    EXPECT_EQ(FinancialActionSizes::of(false, false, true), (FinancialActionSizes{56, 24, 16, 12}));
    EXPECT_EQ(FinancialActionSizes::of(false, false, false), (FinancialActionSizes{68, 30, 20, 20}));
}

TEST(FinancialTilesColours, OnePerCategoryInOrder)
{
    EXPECT_EQ(expenseTypeColor(ExpenseType::salaries), QColor(0x63, 0x66, 0xF1));
    EXPECT_EQ(expenseTypeColor(ExpenseType::cardProduction), QColor(0x3B, 0x82, 0xF6));
    EXPECT_EQ(expenseTypeColor(ExpenseType::other), QColor(0x78, 0x71, 0x6C));
}

// Labels measured as 6 px per character and 12 px high.
QSizeF measure(const QString& text) { return QSizeF(6.0 * text.size(), 12.0); }

using Entries = std::vector<std::pair<ExpenseType, double>>;
constexpr double kPi = std::numbers::pi;

TEST(FinancialTilesDonut, RadiusAndRingWidthOnSmallAndLargeCanvases)
{
    struct Case {
        QSizeF canvas;
        double radius, ring;
    };
    for (const Case& c : {Case{{300, 190}, 40, 18}, Case{{199, 400}, 40, 18}, Case{{400, 260}, 70, 31.5},
                          Case{{900, 600}, 240, 36}}) {
        const ExpenseDonutGeometry g = ExpenseDonutGeometry::of({{ExpenseType::rent, 1}}, 1, c.canvas, measure);
        EXPECT_DOUBLE_EQ(g.radius, c.radius) << c.canvas.width();
        EXPECT_DOUBLE_EQ(g.ringWidth, c.ring) << c.canvas.width();
        EXPECT_DOUBLE_EQ(g.arcRadius, c.radius - c.ring / 2);
        EXPECT_EQ(g.centre, QPointF(c.canvas.width() / 2, c.canvas.height() / 2));
    }
}

TEST(FinancialTilesDonut, OneEntryIsAnAlmostClosedRingLabelledAtSixOclock)
{
    const ExpenseDonutGeometry g = ExpenseDonutGeometry::of({{ExpenseType::rent, 250}}, 250, {400, 260}, measure);
    ASSERT_TRUE(g.drawn);
    ASSERT_EQ(g.arcs.size(), 1u);
    EXPECT_DOUBLE_EQ(g.arcs[0].start, -kPi / 2);
    EXPECT_DOUBLE_EQ(g.arcs[0].sweep, 2 * kPi - 0.02);
    // drawArc: twelve o'clock is +90°, clockwise is negative.
    EXPECT_EQ(g.arcs[0].qtStart, 90 * 16);
    EXPECT_EQ(g.arcs[0].qtSpan, -int(std::lround((360 - 0.02 * 180 / kPi) * 16)));
    EXPECT_EQ(g.arcs[0].color, expenseTypeColor(ExpenseType::rent));
    ASSERT_EQ(g.labels.size(), 1u);
    const ExpenseDonutGeometry::Label& l = g.labels[0];
    EXPECT_EQ(l.text, QStringLiteral("100.0%"));
    EXPECT_TRUE(l.rightSide);
    EXPECT_NEAR(l.p1.x(), 200, 1e-9);
    EXPECT_NEAR(l.p1.y(), 130 + 74, 1e-9);
    EXPECT_NEAR(l.p3.x(), 214, 1e-9);
    EXPECT_NEAR(l.textRect.left(), 216, 1e-9);
    EXPECT_DOUBLE_EQ(l.textRect.top(), 130 + 88 - 6);
    EXPECT_EQ(g.centreLabelMiddle, QPointF(200, 121));
    EXPECT_EQ(g.centreAmountMiddle, QPointF(200, 139));
}

TEST(FinancialTilesDonut, LabelsFromThreePercentAndTheOpenRing)
{
    // 2.9 % has a slice but no label, 3.0 % has both; the total exceeds the sum by 20 %.
    const Entries entries{
        {ExpenseType::rent, 29}, {ExpenseType::salaries, 30}, {ExpenseType::internet, 500}, {ExpenseType::other, 241}};
    const ExpenseDonutGeometry g = ExpenseDonutGeometry::of(entries, 1000, {400, 300}, measure);
    ASSERT_EQ(g.arcs.size(), 4u);
    ASSERT_EQ(g.labels.size(), 3u);
    EXPECT_EQ(g.labels[0].type, ExpenseType::salaries);
    EXPECT_EQ(g.labels[0].text, QStringLiteral("3.0%"));
    EXPECT_EQ(g.labels[2].text, QStringLiteral("24.1%"));
    // Each arc starts where the last one's full sweep ended; the ring stays open after the last.
    EXPECT_NEAR(g.arcs[1].start, -kPi / 2 + 0.029 * 2 * kPi, 1e-12);
    const ExpenseDonutGeometry::Arc& last = g.arcs.back();
    EXPECT_NEAR(last.start + last.sweep + 0.02, -kPi / 2 + 0.8 * 2 * kPi, 1e-12);
    // A left-side label ends 2 before its elbow's end.
    const ExpenseDonutGeometry::Label& left = g.labels[2];
    EXPECT_FALSE(left.rightSide);
    EXPECT_NEAR(left.textRect.right(), left.p3.x() - 2, 1e-9);
}

TEST(FinancialTilesDonut, NothingDrawnWithoutATotalOrEntries)
{
    OrderedMap<ExpenseType, double> distribution;
    distribution.set(ExpenseType::rent, 0);
    distribution.set(ExpenseType::salaries, -5);
    distribution.set(ExpenseType::other, 10);
    const Entries entries = ExpenseDonutGeometry::entriesOf(distribution);
    ASSERT_EQ(entries, (Entries{{ExpenseType::other, 10}}));
    EXPECT_FALSE(ExpenseDonutGeometry::of(entries, 0, {400, 260}, measure).drawn);
    EXPECT_FALSE(ExpenseDonutGeometry::of({}, 10, {400, 260}, measure).drawn);
}

TEST(FinancialTilesDonut, LabelsStayInsideTheCanvas)
{
    // On a canvas narrower than the text plus 4, the text starts at 2.
    const ExpenseDonutGeometry tiny = ExpenseDonutGeometry::of({{ExpenseType::rent, 1}}, 1, {30, 10}, measure);
    ASSERT_EQ(tiny.labels.size(), 1u);
    EXPECT_EQ(tiny.labels[0].textRect.topLeft(), QPointF(2, 2));
    // A label at three o'clock on a narrow canvas is pulled back inside the right edge.
    const ExpenseDonutGeometry g =
        ExpenseDonutGeometry::of({{ExpenseType::rent, 1}, {ExpenseType::other, 3}}, 4, {200, 400}, measure);
    for (const ExpenseDonutGeometry::Label& l : g.labels) {
        EXPECT_GE(l.textRect.left(), 2);
        EXPECT_LE(l.textRect.right(), 200 - 2 + 1e-9);
        EXPECT_GE(l.textRect.top(), 2);
        EXPECT_LE(l.textRect.bottom(), 400 - 2 + 1e-9);
    }
}

}  // namespace
}  // namespace kiv
