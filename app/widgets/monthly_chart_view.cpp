#include "monthly_chart_view.h"

#include "core/theme/app_chart_styles.h"
#include "core/theme/app_colors.h"

#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QCoreApplication>
#include <QEvent>
#include <QGraphicsScene>
#include <QLineSeries>
#include <QToolTip>

#include <algorithm>

namespace kiv {

MonthlyChartView::MonthlyChartView(bool fillArea, QWidget* parent) : QChartView(parent), m_fillArea(fillArea)
{
    setRenderHint(QPainter::Antialiasing);
    setFrameShape(QFrame::NoFrame);
    // Drawn opaque in the colour of the card it sits on: a change of the chart (each frame of its
    // animation) repaints the chart alone, not the card and the page behind it.
    setBackgroundBrush(AppColors::surface);
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // Digits and months read left to right in both languages.
    setLayoutDirection(Qt::LeftToRight);
    auto* chart = new QChart;
    chart->legend()->hide();
    chart->setBackgroundVisible(false);
    // Its layout requests wait for the first show, where the chart is laid out at its size.
    chart->installEventFilter(this);
    setChart(chart);
    // Listened to, the scene tells its changes through changed(), which the view turns into an
    // update of its viewport, painted with the rest of the window at its next paint. Unheard, the
    // scene makes the window paint at once instead, from inside its own update and once per chart:
    // a page of charts painted the whole window two or three times in one turn.
    connect(scene(), &QGraphicsScene::changed, this, [] {});
    m_moveEnd.setSingleShot(true);
    connect(&m_moveEnd, &QTimer::timeout, this, [this] { QChartView::chart()->setAnimationOptions(QChart::NoAnimation); });
    // Even so, when the scene handles its changed items (a queued call, once per chart and frame
    // of an animation), it makes the window paint at once unless an update of the scene is
    // already waiting. One is made to wait, out of sight, before each of the scene's queued
    // calls: the items' changes then go out through changed() as well.
    scene()->installEventFilter(this);
}

void MonthlyChartView::showEvent(QShowEvent* event)
{
    if (m_neverShown) {
        m_neverShown = false;
        chart()->removeEventFilter(this);
        if (m_layoutHeld)
            QCoreApplication::postEvent(chart(), new QEvent(QEvent::LayoutRequest));
    }
    QChartView::showEvent(event);
}

bool MonthlyChartView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == scene() && event->type() == QEvent::MetaCall) {
        // Far outside the viewport: the view drops it from the region it repaints.
        scene()->update(QRectF(-1e6, -1e6, 1, 1));
        return false;
    }
    if (m_neverShown && watched == chart() && event->type() == QEvent::LayoutRequest) {
        m_layoutHeld = true;
        return true;
    }
    return QChartView::eventFilter(watched, event);
}

void MonthlyChartView::setChangesMove(bool on)
{
    m_changesMove = on;
    if (!on) {
        m_moveEnd.stop();
        chart()->setAnimationOptions(QChart::NoAnimation);
    }
}

void MonthlyChartView::attachAxes(QCategoryAxis* monthAxis, QCategoryAxis* valueAxis)
{
    m_monthAxis = monthAxis;
    m_valueAxis = valueAxis;
    chart()->addAxis(monthAxis, Qt::AlignBottom);
    chart()->addAxis(valueAxis, Qt::AlignLeft);
}

void MonthlyChartView::setLines(std::vector<ChartLine> lines)
{
    double low = 0;
    double high = 0;
    for (const ChartLine& line : lines)
        for (const QPointF& p : line.points) {
            low = std::min(low, p.y());
            high = std::max(high, p.y());
        }
    const NiceScale scale = AppChartStyles::niceScale(low, high);
    // The same scale keeps its labels: new labels lay the whole chart out again (every axis'
    // labels measured and set anew), which is most of a refresh whose figures moved a little.
    if (!m_labelled || scale.top != m_top || scale.bottom != m_bottom || scale.interval != m_interval) {
        m_top = scale.top;
        m_bottom = scale.bottom;
        m_interval = scale.interval;
        m_labelled = true;
        m_valueAxis->setRange(scale.bottom, scale.top);
        labelValueAxis(scale);
    }

    if (m_changesMove && isVisible()) {
        chart()->setAnimationOptions(QChart::SeriesAnimations);
        // Off again once this change has moved.
        m_moveEnd.start(chart()->animationDuration() + 100);
    }
    // Lines beyond the new count go; the rest keep their series and take the new points.
    while (m_series.size() > lines.size()) {
        const Series s = m_series.back();
        m_series.pop_back();
        m_colors.pop_back();
        for (QAbstractSeries* series : {static_cast<QAbstractSeries*>(s.area), static_cast<QAbstractSeries*>(s.outline)})
            if (series) {
                chart()->removeSeries(series);
                delete series;
            }
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i >= m_series.size()) {
            addSeries(lines[i]);
            continue;
        }
        const QList<QPointF> points(lines[i].points.begin(), lines[i].points.end());
        m_series[i].outline->replace(points);
        if (m_series[i].upper)
            m_series[i].upper->replace(points);
        if (m_colors[i] != lines[i].color) {
            m_colors[i] = lines[i].color;
            styleSeries(m_series[i], lines[i].color);
        }
    }
}

void MonthlyChartView::addSeries(const ChartLine& line)
{
    Series s;
    s.outline = new QLineSeries;
    const QList<QPointF> points(line.points.begin(), line.points.end());
    s.outline->append(points);
    if (m_fillArea) {
        s.upper = new QLineSeries;
        s.upper->append(points);
        s.area = new QAreaSeries(s.upper);
        chart()->addSeries(s.area);
    }
    chart()->addSeries(s.outline);
    styleSeries(s, line.color);
    connect(s.outline, &QLineSeries::hovered, this, [this, outline = s.outline](const QPointF& point, bool state) {
        if (!state) {
            QToolTip::hideText();
            return;
        }
        QToolTip::showText(QCursor::pos(),
                           QStringLiteral("<b style=\"color:%1\">%2</b>")
                               .arg(outline->pen().color().name(), tooltipText(point.y())),
                           this);
    });
    for (QAbstractSeries* series : {static_cast<QAbstractSeries*>(s.area), static_cast<QAbstractSeries*>(s.outline)})
        if (series) {
            series->attachAxis(m_monthAxis);
            series->attachAxis(m_valueAxis);
        }
    m_series.push_back(s);
    m_colors.push_back(line.color);
}

void MonthlyChartView::styleSeries(const Series& s, const QColor& color)
{
    if (s.area) {
        QColor fill = color;
        fill.setAlphaF(0.08);
        s.area->setBrush(fill);
        s.area->setPen(Qt::NoPen);
    }
    QPen pen(color, 2.5);
    pen.setCapStyle(Qt::RoundCap);
    s.outline->setPen(pen);
}

void MonthlyChartView::appendLabel(QCategoryAxis* axis, QString label, double value)
{
    const QStringList existing = axis->categoriesLabels();
    while (existing.contains(label))
        label += QChar(0x200B);
    axis->append(label, value);
}

std::vector<QPointF> MonthlyChartView::linePoints(int i) const
{
    const QList<QPointF> points = m_series.at(std::size_t(i)).outline->points();
    return {points.begin(), points.end()};
}

QStringList MonthlyChartView::valueAxisLabels() const
{
    QStringList labels = m_valueAxis->categoriesLabels();
    for (QString& label : labels)
        label.remove(QChar(0x200B));
    return labels;
}

}  // namespace kiv
