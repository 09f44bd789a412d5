/*
 * Turns a series of numbers into rectangles and texts in two steps that the caller joins.
 * trendYAxis rounds the largest value up to a tidy top, and passing that top on as the layout's
 * scale makes bars and tick labels agree. trendChartLayout first fixes the bar width, font and
 * label stride for the whole chart, then walks the buckets once. Non-finite values count as zero
 * in both steps. Nothing is kept between calls, and text sizes come only from the measure
 * callback.
 */
#include "trend_chart_layout.h"

#include "core/utils/dart_format.h"

#include <algorithm>
#include <cmath>

namespace kiv {

namespace {

// x clamped to [lo, hi]; lo when the range is empty (a label wider than the chart).
double clampStart(double x, double lo, double hi)
{
    // std::clamp is undefined when hi is below lo, so the empty range has to be tested first.
    return hi < lo ? lo : std::clamp(x, lo, hi);
}

double finiteOrZero(double v)
{
    // One NaN or infinity would otherwise spread into the scale and from there into the
    // rectangles.
    return std::isfinite(v) ? v : 0.0;
}

}  // namespace

std::optional<QString> trendBucketLabel(GdSlicer slicer, int i)
{
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (i < 0)
        return std::nullopt;
    switch (slicer) {
    case GdSlicer::day: {
        if (i >= 24)
            return std::nullopt;
        // Hours 0 and 12 both read 12; hour 13 leaves 1 and is padded to "01:00".
        const int h = i % 12 == 0 ? 12 : i % 12;
        return QStringLiteral("%1:00").arg(h, 2, 10, QLatin1Char('0'));
    }
    case GdSlicer::week:
        return i < 7 ? std::optional<QString>(QString::fromLatin1(days[i])) : std::nullopt;
    case GdSlicer::month:
        return i < 4 ? std::optional<QString>(QStringLiteral("W%1").arg(i + 1)) : std::nullopt;
    case GdSlicer::year:
        return i < 12 ? std::optional<QString>(QString::fromLatin1(months[i])) : std::nullopt;
    }
    return std::nullopt;
}

QString trendValueLabel(double v, bool isUsers)
{
    if (v == 0)
        return {};
    if (isUsers)
        return QString::number(DartFormat::round(v));
    if (v >= 1)
        return DartFormat::toStringAsFixed(v, 1) + QLatin1Char('G');
    // Data values are in GB: 0.5 becomes 512 and reads "512M", while 0.0005 is 0.512 MB and falls
    // through to "<1M".
    if (v * 1024 >= 1)
        return QString::number(DartFormat::round(v * 1024)) + QLatin1Char('M');
    return QStringLiteral("<1M");
}

TrendChartLayout trendChartLayout(const TrendChartInput& in, const TrendTextMeasure& measure)
{
    TrendChartLayout out;
    const int n = int(in.values.size());
    const double w = in.width;
    out.width = w;
    out.baseline = kTrendTopBand + in.chartHeight;
    if (n == 0)
        return out;
    double maxValue = 0;
    for (double v : in.values)
        maxValue = std::max(maxValue, finiteOrZero(v));
    // An all-zero series without a given scale gets 1, so the division by the scale below stays
    // defined.
    out.scaleTop = in.scaleTop > 0 ? in.scaleTop : (maxValue > 0 ? maxValue : 1.0);
    out.barGap = n < 8 ? 3.0 : (n < 16 ? 2.0 : 1.2);
    if (w <= 0)
        return out;
    // n bars and n - 1 gaps fill the width exactly: 7 bars in 298 px have gaps of 3, a width of 40
    // and a pitch of 43.
    out.barWidth = (w - out.barGap * (n - 1)) / n;
    if (out.barWidth <= 0)
        return out;
    out.drawsNothing = false;
    out.pitch = out.barWidth + out.barGap;
    out.fontSize = n > 20 ? 9.0 : (n < 8 ? 12.5 : 10.5);
    const double k = in.slicer == GdSlicer::day ? 3.4 : 2.4;
    // Below 320 px a label needs its estimated text width plus 4 px. A day of 24 bars in 240 px
    // has a pitch of 10.05 and needs 34.6, so every 4th label stays.
    out.stride = w >= 320 ? 1 : std::max(1, int(std::ceil((out.fontSize * k + 4) / out.pitch)));

    const double base = out.baseline;
    out.buckets.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        TrendChartBucket b;
        const double x = i * out.pitch;
        b.gap = i < int(in.gaps.size()) && in.gaps[std::size_t(i)];
        // A gap overrides its value, so the bucket gets a stub but neither a bar nor a value
        // label.
        const double v = b.gap ? 0.0 : finiteOrZero(in.values[std::size_t(i)]);
        if (b.gap)
            b.stub = QRectF(x, base - 3, out.barWidth, 3);
        double barTop = base;
        if (v != 0) {
            const double f = std::clamp(v / out.scaleTop, 0.02, 1.0);
            barTop = base - in.chartHeight * f;
            b.bar = QRectF(x, barTop, out.barWidth, base - barTop);
        }
        const QString top = trendValueLabel(v, in.isUsers);
        if (!top.isEmpty()) {
            const QSizeF size = measure(top, out.fontSize, 700);
            const double lx = clampStart(x + out.barWidth / 2 - size.width() / 2, 0, w - size.width());
            // The upper limit holds labels in the top band even over short bars: 14 px text starts
            // at 5 over a full bar and at 6 over lower ones.
            const double ly = clampStart(barTop - size.height() - 1, 0, kTrendTopBand - size.height());
            b.valueLabel = TrendChartLabel{top, QRectF(QPointF(lx, ly), size)};
        }
        const std::optional<QString> label = trendBucketLabel(in.slicer, i);
        if (label && (out.stride <= 1 || i % out.stride == 0)) {
            const QSizeF size = measure(*label, out.fontSize, 600);
            const double lx = clampStart(x + out.barWidth / 2 - size.width() / 2, 0, w - size.width());
            // Day labels stay close to the baseline because the AM/PM pills begin 20 px below it.
            const double ly = in.slicer == GdSlicer::day ? base + 2 : base + (kTrendBottomBand - size.height()) / 2;
            b.bucketLabel = TrendChartLabel{*label, QRectF(QPointF(lx, ly), size)};
        }
        out.buckets.push_back(std::move(b));
    }
    if (in.slicer == GdSlicer::day && n == 24) {
        // Twelve bars span 11 pitches plus one bar width.
        out.amPill = QRectF(0, base + 20, 11 * out.pitch + out.barWidth, 18);
        out.pmPill = QRectF(12 * out.pitch, base + 20, 11 * out.pitch + out.barWidth, 18);
    }
    return out;
}

TrendYAxis trendYAxis(const std::vector<double>& series, bool isUsers)
{
    double m = 0;
    for (double v : series)
        m = std::max(m, finiteOrZero(v));
    TrendYAxis axis;
    double top = 0;
    if (m == 0) {
        top = isUsers ? 4 : 1;
    } else if (isUsers) {
        // Users round up to a whole number, then to fives, then to tens: 3.2 gives 4, 7 gives 10
        // and 43 gives 50.
        top = m <= 5 ? std::ceil(m) : (m <= 20 ? std::ceil(m / 5) * 5 : std::ceil(m / 10) * 10);
    } else {
        static const double steps[] = {0.1, 0.25, 0.5, 1, 1.5, 2, 2.5, 3, 4, 5};
        // The multiple of five stands only when no step reaches the maximum: 7 gives 10, while 3.4
        // is replaced by the step 4.
        top = std::ceil(m / 5) * 5;
        for (double step : steps) {
            if (step >= m) {
                top = step;
                break;
            }
        }
    }
    axis.ticks = {0, top / 4, top / 2, 3 * top / 4, top};
    axis.scaleTop = top;
    // Walking backwards puts the top label first. A data top of 1 gives "1.0G", "768M", "512M",
    // "256M" and "0".
    for (auto it = axis.ticks.rbegin(); it != axis.ticks.rend(); ++it) {
        const double t = *it;
        if (isUsers)
            axis.labelsTopDown.push_back(QString::number(DartFormat::round(t)));
        else if (t == 0)
            axis.labelsTopDown.push_back(QStringLiteral("0"));
        else if (t >= 1)
            axis.labelsTopDown.push_back(DartFormat::toStringAsFixed(t, 1) + QLatin1Char('G'));
        else
            axis.labelsTopDown.push_back(QString::number(DartFormat::round(t * 1024)) + QLatin1Char('M'));
    }
    return axis;
}

double trendChartHeight(bool phoneLayout, double screenHeight)
{
    if (!phoneLayout)
        return 200;
    return screenHeight >= 600 ? 170 : 130;
}

}  // namespace kiv
