// The bar chart's geometry and texts over fixed font metrics (every character 6 px wide per 10 px
// of font size, 12 px high), and the dashboard cards' y axis.

#include "features/network_analytics/utils/trend_chart_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kiv {
namespace {

// Checks a bar chart's layout and a y axis's ticks as plain numbers, without painting anything.
// layoutOf packs values, gaps and sizes into one input and passes it to trendChartLayout with this
// measuring function, so label sizes do not depend on installed fonts. The tests then read bars,
// stubs, labels and pills back as rectangles. With a chart height of 200 the baseline lies at 220,
// which leaves 20 px above the bars for value labels. The last tests call the text and axis
// functions directly.
QSizeF fixedMetrics(const QString& text, double fontSize, int)
{
    // Three characters at 12.5 px measure 3 × 0.6 × 12.5 = 22.5 px. The unnamed third argument
    // does not change the size.
    return {text.size() * 0.6 * fontSize, 12};
}

// A scaleTop of 0 leaves the scale to the layout, and an empty gap mask marks no bucket as a gap.
TrendChartLayout layoutOf(std::vector<double> values, double width = 400, GdSlicer slicer = GdSlicer::week, bool isUsers = true,
                          std::vector<bool> gaps = {}, double scaleTop = 0)
{
    TrendChartInput in;
    in.values = std::move(values);
    in.gaps = std::move(gaps);
    in.width = width;
    in.chartHeight = 200;
    in.scaleTop = scaleTop;
    in.slicer = slicer;
    in.isUsers = isUsers;
    return trendChartLayout(in, fixedMetrics);
}

TEST(TrendChartLayout, AllZerosDrawOnlyTheBaselineAndBucketLabels)
{
    const TrendChartLayout l = layoutOf(std::vector<double>(7, 0.0));
    ASSERT_FALSE(l.drawsNothing);
    EXPECT_EQ(l.baseline, 220);
    EXPECT_EQ(l.barGap, 3);
    // Seven bars have six gaps between them, so each bar gets (400 − 18) / 7, about 54.57 px.
    EXPECT_DOUBLE_EQ(l.barWidth, (400 - 3 * 6) / 7.0);
    EXPECT_EQ(l.fontSize, 12.5);
    ASSERT_EQ(l.buckets.size(), 7u);
    for (const TrendChartBucket& b : l.buckets) {
        EXPECT_FALSE(b.bar || b.stub || b.valueLabel);
        ASSERT_TRUE(b.bucketLabel);
        // Centred in the 40 px band under the baseline.
        EXPECT_EQ(b.bucketLabel->rect.top(), 220 + (40 - 12) / 2.0);
    }
    EXPECT_EQ(l.buckets[0].bucketLabel->text, QStringLiteral("Sun"));
    EXPECT_FALSE(l.amPill || l.pmPill);
}

TEST(TrendChartLayout, BarHeightsFloorAndCeiling)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The scale top of 100 makes each unit 2 px high: 50 gives 100 px, 150 is cut to 200, and
    // 0.001 would give 0.002 px but is raised to 4.
    const TrendChartLayout l = layoutOf({0.001, 150, 50, nan, inf, 0, 100}, 400, GdSlicer::week, true, {}, 100);
    EXPECT_DOUBLE_EQ(l.buckets[0].bar->height(), 200 * 0.02);  // a tiny value shows 2 %
    EXPECT_DOUBLE_EQ(l.buckets[1].bar->height(), 200);           // above the scale top: full height
    EXPECT_DOUBLE_EQ(l.buckets[2].bar->height(), 100);
    EXPECT_EQ(l.buckets[2].bar->bottom(), l.baseline);
    for (int i : {3, 4, 5}) {  // NaN and ∞ draw as 0
        EXPECT_FALSE(l.buckets[std::size_t(i)].bar) << i;
        EXPECT_FALSE(l.buckets[std::size_t(i)].valueLabel) << i;
    }
    EXPECT_EQ(l.buckets[1].valueLabel->text, QStringLiteral("150"));
    // Labels sit in the top band along its lower edge: 1 px over a full bar, else clamped to 20 − 12.
    EXPECT_EQ(l.buckets[1].valueLabel->rect.top(), 7);
    EXPECT_EQ(l.buckets[2].valueLabel->rect.top(), 8);
    // Without a scale top the largest finite value is it.
    EXPECT_DOUBLE_EQ(layoutOf({1, 2, 4}).scaleTop, 4);
    // With no value above zero the scale top becomes 1, so dividing by it stays defined.
    EXPECT_DOUBLE_EQ(layoutOf({0, 0}).scaleTop, 1);
}

TEST(TrendChartLayout, GapBucketGetsAStubAndNoBarOrLabel)
{
    const TrendChartLayout l = layoutOf({5, 9, 2}, 300, GdSlicer::week, true, {false, true});
    const TrendChartBucket& gap = l.buckets[1];
    EXPECT_TRUE(gap.gap);
    ASSERT_TRUE(gap.stub);
    EXPECT_EQ(gap.stub->height(), 3);
    EXPECT_EQ(gap.stub->bottom(), l.baseline);
    EXPECT_EQ(gap.stub->width(), l.barWidth);
    EXPECT_FALSE(gap.bar || gap.valueLabel);
    EXPECT_TRUE(gap.bucketLabel);  // the bucket keeps its name
    EXPECT_TRUE(l.buckets[0].bar && !l.buckets[0].stub);
    EXPECT_TRUE(l.buckets[2].bar);  // a mask shorter than the values leaves the rest alone
}

TEST(TrendChartLayout, NarrowDayThinsHourLabelsButNotValues)
{
    std::vector<double> hours(24, 3.0);
    const TrendChartLayout wide = layoutOf(hours, 320, GdSlicer::day);
    EXPECT_EQ(wide.stride, 1);
    const TrendChartLayout l = layoutOf(hours, 300, GdSlicer::day);
    EXPECT_EQ(l.fontSize, 9);
    EXPECT_EQ(l.barGap, 1.2);
    const double pitch = (300 - 1.2 * 23) / 24 + 1.2;
    // A bar of 11.35 px and its gap make a pitch of 12.55 px, while a label needs 9 × 3.4 + 4 =
    // 34.6 px. The ceiling of 2.76 is 3, so hours 0, 3, 6 and on to 21 keep their labels.
    EXPECT_EQ(l.stride, int(std::ceil((9 * 3.4 + 4) / pitch)));
    ASSERT_GT(l.stride, 1);
    for (int i = 0; i < 24; ++i) {
        EXPECT_EQ(bool(l.buckets[std::size_t(i)].bucketLabel), i % l.stride == 0) << i;
        EXPECT_TRUE(l.buckets[std::size_t(i)].valueLabel) << i;
    }
    // Day labels hang 2 px under the baseline; the AM and PM pills fill the band below.
    EXPECT_EQ(l.buckets[0].bucketLabel->rect.top(), l.baseline + 2);
    EXPECT_EQ(l.buckets[0].bucketLabel->text, QStringLiteral("12:00"));
    ASSERT_TRUE(l.amPill && l.pmPill);
    // A pill spans twelve bars and the eleven gaps between them: AM runs from 0 to 149.4 and PM
    // from 150.6 to 300, one bar gap apart.
    EXPECT_EQ(*l.amPill, QRectF(0, l.baseline + 20, 11 * l.pitch + l.barWidth, 18));
    EXPECT_EQ(*l.pmPill, QRectF(12 * l.pitch, l.baseline + 20, 11 * l.pitch + l.barWidth, 18));
    // Only a full day shows them.
    EXPECT_FALSE(layoutOf(std::vector<double>(23, 1.0), 300, GdSlicer::day).amPill);
    EXPECT_FALSE(layoutOf(std::vector<double>(24, 1.0), 300, GdSlicer::year).amPill);
}

TEST(TrendChartLayout, NothingDrawnWithoutRoom)
{
    EXPECT_TRUE(layoutOf({}).drawsNothing);
    EXPECT_TRUE(layoutOf({1, 2}, 0).drawsNothing);
    EXPECT_TRUE(layoutOf(std::vector<double>(24, 1.0), 20).drawsNothing);  // the gaps eat the width
}

TEST(TrendChartLayout, LabelWiderThanTheChartStartsAtZero)
{
    const TrendChartLayout l = layoutOf({12345678}, 30, GdSlicer::month);
    ASSERT_TRUE(l.buckets[0].valueLabel);
    // Centring this label over its bar would give it a negative left edge, so the overflow goes to
    // the right instead.
    EXPECT_GT(l.buckets[0].valueLabel->rect.width(), 30);
    EXPECT_EQ(l.buckets[0].valueLabel->rect.left(), 0);
    // Labels never leave the chart at its ends either.
    const TrendChartLayout edges = layoutOf({99999, 0, 0, 99999}, 120, GdSlicer::month);
    EXPECT_EQ(edges.buckets[0].valueLabel->rect.left(), 0);
    EXPECT_DOUBLE_EQ(edges.buckets[3].valueLabel->rect.right(), 120);
}

TEST(TrendChartLayout, LabelTexts)
{
    // Traffic is counted in G of 1024 M: 0.0005 is 0.512 M and reads <1M, 0.5 reads 512M, and zero
    // has an empty text.
    for (const auto& [v, text] : std::vector<std::pair<double, const char*>>{
             {0.0005, "<1M"}, {0.5, "512M"}, {2.345, "2.3G"}, {1.0, "1.0G"}, {0.0, ""}})
        EXPECT_EQ(trendValueLabel(v, false), QString::fromUtf8(text)) << v;
    EXPECT_EQ(trendValueLabel(2.5, true), QStringLiteral("3"));
    // Hours follow a twelve-hour clock without a suffix, so hour 1 and hour 13 share a text; the
    // pills tell them apart.
    EXPECT_EQ(*trendBucketLabel(GdSlicer::day, 13), QStringLiteral("01:00"));
    EXPECT_EQ(*trendBucketLabel(GdSlicer::day, 12), QStringLiteral("12:00"));
    EXPECT_EQ(*trendBucketLabel(GdSlicer::month, 3), QStringLiteral("W4"));
    EXPECT_EQ(*trendBucketLabel(GdSlicer::year, 11), QStringLiteral("Dec"));
    // An index past the last bucket gives no label: a week ends at 6, a month at 3.
    EXPECT_FALSE(trendBucketLabel(GdSlicer::week, 7));
    EXPECT_FALSE(trendBucketLabel(GdSlicer::month, 4));
    EXPECT_EQ(gdSlicerName(GdSlicer::month), QStringLiteral("GdSlicer.month"));
}

TEST(TrendChartLayout, YAxisTicks)
{
    struct Case {
        std::vector<double> series;
        bool users;
        double top;
        std::vector<QString> labels;
    };
    const auto q = [](const char* s) { return QString::fromUtf8(s); };
    // Ticks stand at 100, 75, 50, 25 and 0 % of the rounded top. A top of 30 users gives 22.5 and
    // 7.5, shown as 23 and 8; a traffic top of 1.5 gives 1.125 as 1.1G and 0.75 as 768M. Empty or
    // all-zero series still get a positive top.
    for (const Case& c : {Case{{0.3, 0.1}, false, 0.5, {q("512M"), q("384M"), q("256M"), q("128M"), q("0")}},
                          Case{{}, false, 1, {q("1.0G"), q("768M"), q("512M"), q("256M"), q("0")}},
                          Case{{0, 0}, true, 4, {q("4"), q("3"), q("2"), q("1"), q("0")}},
                          Case{{3.2}, true, 4, {q("4"), q("3"), q("2"), q("1"), q("0")}},
                          Case{{17}, true, 20, {q("20"), q("15"), q("10"), q("5"), q("0")}},
                          Case{{21}, true, 30, {q("30"), q("23"), q("15"), q("8"), q("0")}},
                          Case{{5.01}, false, 10, {q("10.0G"), q("7.5G"), q("5.0G"), q("2.5G"), q("0")}},
                          Case{{1.2}, false, 1.5, {q("1.5G"), q("1.1G"), q("768M"), q("384M"), q("0")}}}) {
        const TrendYAxis axis = trendYAxis(c.series, c.users);
        EXPECT_DOUBLE_EQ(axis.scaleTop, c.top);
        EXPECT_EQ(axis.labelsTopDown, c.labels) << c.top;
    }
    EXPECT_EQ(trendChartHeight(false, 300), 200);
    // In the compact case a second argument of 600 already counts as wide; 599 does not.
    EXPECT_EQ(trendChartHeight(true, 600), 170);
    EXPECT_EQ(trendChartHeight(true, 599), 130);
}

}  // namespace
}  // namespace kiv
