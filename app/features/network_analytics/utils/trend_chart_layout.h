#pragma once
// The geometry of the dashboard's bar chart, computed from its values and the space it gets:
// bars with a 2 % floor, grey stubs where no data was recorded, value labels in the 20 px band
// above the plot, bucket labels in the 40 px band below it (thinned on narrow charts), and the
// AM/PM band of a 24-hour day. Always laid out left to right; a label wider than the chart starts
// at x 0. The painter only draws what this returns.

#include "features/network_analytics/utils/gd_slicer.h"

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace kiv {

constexpr double kTrendTopBand = 20;
constexpr double kTrendBottomBand = 40;

struct TrendChartInput {
    std::vector<double> values;
    std::vector<bool> gaps;  // may be shorter than values, or empty
    bool isUsers = true;
    GdSlicer slicer = GdSlicer::day;
    double width = 0;
    double chartHeight = 200;
    double scaleTop = 0;
};

// The size of a text at a font size and weight (700 for value labels, 600 for bucket labels).
using TrendTextMeasure = std::function<QSizeF(const QString& text, double fontSize, int weight)>;

struct TrendChartLabel {
    QString text;
    QRectF rect;
};

struct TrendChartBucket {
    bool gap = false;
    std::optional<QRectF> stub;  // 3 px high, on the baseline
    std::optional<QRectF> bar;   // none for a zero
    std::optional<TrendChartLabel> valueLabel;
    std::optional<TrendChartLabel> bucketLabel;
};

struct TrendChartLayout {
    bool drawsNothing = true;
    double baseline = 0;
    double width = 0;
    double scaleTop = 1;
    double barGap = 0;
    double barWidth = 0;
    double pitch = 0;
    double fontSize = 10.5;
    int stride = 1;
    std::vector<TrendChartBucket> buckets;
    std::optional<QRectF> amPill;
    std::optional<QRectF> pmPill;
};

TrendChartLayout trendChartLayout(const TrendChartInput& input, const TrendTextMeasure& measure);

// The label under bucket i: "12:00" … "11:00" twice for a day, "Sun" … "Sat", "W1" … "W4",
// "Jan" … "Dec"; none past the period's buckets.
std::optional<QString> trendBucketLabel(GdSlicer slicer, int index);
// The label over a bar: empty for 0; users as a whole number; data as "2.3G", "512M" or "<1M".
QString trendValueLabel(double value, bool isUsers);

// The y axis beside a chart: five ticks from 0 to a rounded top, their labels from the top down,
// and the top that the chart takes as its scale.
struct TrendYAxis {
    std::vector<double> ticks;  // 0, T/4, T/2, 3T/4, T
    std::vector<QString> labelsTopDown;
    double scaleTop = 0;
};
TrendYAxis trendYAxis(const std::vector<double>& series, bool isUsers);

// The plot height of a card's chart: 200; in the phone layout 170 on a screen at least 600 px
// tall, else 130.
double trendChartHeight(bool phoneLayout, double screenHeight);

}  // namespace kiv
