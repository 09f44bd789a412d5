/*
 * Paints a bar chart from geometry worked out by trendChartLayout(): setData() stores the values
 * and fixes the widget's height, and paintEvent() asks currentLayout() for rectangles at the
 * present width and fills them in. The layout is computed afresh for each paint, so a resize
 * leaves no stale geometry behind. Measuring and drawing both go through labelFont(), so they
 * start from the same widget font and round sizes alike. With no values, only the empty text is
 * drawn.
 */
#include "trend_bar_chart.h"

#include "core/theme/app_colors.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace kiv {

namespace {

// Rounds to whole pixels and keeps the size at 1 or more, because QFont::setPixelSize() does not
// accept zero or less: 8.6 becomes 9, while 0.3 rounds to 0 and is raised to 1.
QFont labelFont(const QFont& base, double px, int weight)
{
    QFont f = base;
    f.setPixelSize(qMax(1, qRound(px)));
    f.setWeight(QFont::Weight(weight));
    return f;
}

// A rectangle with its top corners rounded.
QPainterPath topRounded(const QRectF& r, double radius)
{
    // Limits the radius so that the two corners neither overlap nor reach below the base. With
    // radius 2, a bar 3 wide and 40 high gets 1.5, and one 10 wide and 1 high gets 1.
    const double rad = std::min({radius, r.width() / 2, r.height()});
    QPainterPath path;
    path.moveTo(r.bottomLeft());
    path.lineTo(r.left(), r.top() + rad);
    path.quadTo(r.topLeft(), QPointF(r.left() + rad, r.top()));
    path.lineTo(r.right() - rad, r.top());
    path.quadTo(r.topRight(), QPointF(r.right(), r.top() + rad));
    path.lineTo(r.bottomRight());
    path.closeSubpath();
    return path;
}

}  // namespace

TrendBarChart::TrendBarChart(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Digits and hours read left to right in both languages.
    setLayoutDirection(Qt::LeftToRight);
}

void TrendBarChart::setData(Data data)
{
    const bool heightChanged = data.chartHeight != m_data.chartHeight;
    m_data = std::move(data);
    if (heightChanged)
        updateGeometry();
    // sizeHint() and minimumSizeHint() return this same sum of bands and bar height, so the three
    // must change together.
    setFixedHeight(int(kTrendTopBand + m_data.chartHeight + kTrendBottomBand));
    setAccessibleName(m_emptyText);
    update();
}

void TrendBarChart::setEmptyText(const QString& text)
{
    m_emptyText = text;
    update();
}

TrendChartLayout TrendBarChart::currentLayout() const
{
    TrendChartInput in;
    in.values = m_data.values;
    in.gaps = m_data.gaps;
    in.isUsers = m_data.isUsers;
    in.slicer = m_data.slicer;
    in.width = width();
    in.chartHeight = m_data.chartHeight;
    in.scaleTop = m_data.scaleTop;
    const QFont base = font();
    return trendChartLayout(in, [base](const QString& text, double px, int weight) {
        return QFontMetricsF(labelFont(base, px, weight)).size(Qt::TextSingleLine, text);
    });
}

QSize TrendBarChart::sizeHint() const
{
    return {320, int(kTrendTopBand + m_data.chartHeight + kTrendBottomBand)};
}

QSize TrendBarChart::minimumSizeHint() const
{
    return {40, int(kTrendTopBand + m_data.chartHeight + kTrendBottomBand)};
}

void TrendBarChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_data.values.empty()) {
        p.setPen(AppColors::chartEmptyText);
        p.setFont(labelFont(font(), 9, QFont::Normal));
        p.drawText(rect(), Qt::AlignCenter, m_emptyText);
        return;
    }
    const TrendChartLayout l = currentLayout();
    if (l.drawsNothing)
        return;
    p.setPen(QPen(AppColors::chartBaseline, 0.5));
    p.drawLine(QPointF(0, l.baseline), QPointF(l.width, l.baseline));

    QColor top = m_data.color;
    top.setAlpha(230);
    QColor bottom = m_data.color;
    bottom.setAlpha(140);
    const QFont valueFont = labelFont(font(), l.fontSize, QFont::Bold);
    const QFont bucketFont = labelFont(font(), l.fontSize, QFont::DemiBold);
    for (const TrendChartBucket& b : l.buckets) {
        // Cleared for each bucket, since the labels of the one before leave a pen that would
        // outline the next shape.
        p.setPen(Qt::NoPen);
        if (b.stub) {
            p.setBrush(AppColors::chartNoData);
            p.drawPath(topRounded(*b.stub, 2));
        }
        if (b.bar) {
            // The gradient runs over this bar's own height, so a short bar fades from alpha 230 to
            // 140 just as a tall one does.
            QLinearGradient fill(b.bar->topLeft(), b.bar->bottomLeft());
            fill.setColorAt(0, top);
            fill.setColorAt(1, bottom);
            p.setBrush(fill);
            p.drawPath(topRounded(*b.bar, 2));
        }
        if (b.valueLabel) {
            p.setPen(top);
            p.setFont(valueFont);
            p.drawText(b.valueLabel->rect, Qt::AlignCenter | Qt::TextDontClip, b.valueLabel->text);
        }
        if (b.bucketLabel) {
            p.setPen(AppColors::chartBucketLabel);
            p.setFont(bucketFont);
            p.drawText(b.bucketLabel->rect, Qt::AlignCenter | Qt::TextDontClip, b.bucketLabel->text);
        }
    }
    QFont pillFont = labelFont(font(), 12, QFont::Black);
    pillFont.setLetterSpacing(QFont::AbsoluteSpacing, 2.5);
    for (const auto& [pill, color, text] : {std::tuple{l.amPill, AppColors::chartAm, QStringLiteral("AM")},
                                            std::tuple{l.pmPill, AppColors::chartPm, QStringLiteral("PM")}}) {
        // The layout leaves a pill unset when it is not wanted, and dereferencing it is valid only
        // past this check.
        if (!pill)
            continue;
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRoundedRect(*pill, 9, 9);
        p.setPen(AppColors::onAccent);
        p.setFont(pillFont);
        p.drawText(*pill, Qt::AlignCenter, text);
    }
}

}  // namespace kiv
