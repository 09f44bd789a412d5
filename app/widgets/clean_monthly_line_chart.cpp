#include "clean_monthly_line_chart.h"

#include "core/theme/app_chart_styles.h"
#include "core/theme/app_colors.h"

#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QLineSeries>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace kiv {

namespace {
QFont axisFont()
{
    QFont f;
    f.setPixelSize(10);
    return f;
}
}  // namespace

CleanMonthlyLineChart::CleanMonthlyLineChart(std::vector<ChartLine> lines, QStringList monthLabels, QWidget* parent)
    : QChartView(parent), m_monthLabels(std::move(monthLabels))
{
    setObjectName(QStringLiteral("clean_monthly_line_chart"));
    setRenderHint(QPainter::Antialiasing);
    // Digits and months read left to right in both languages.
    setLayoutDirection(Qt::LeftToRight);
    auto* chart = new QChart;
    chart->legend()->hide();
    chart->setBackgroundVisible(false);
    chart->setMargins(QMargins(0, 8, 8, 0));
    // Changes are shown at once: the 150 ms animation is left out.
    chart->setAnimationOptions(QChart::NoAnimation);

    double maxY = 0;
    for (const ChartLine& line : lines)
        for (const QPointF& p : line.points)
            maxY = std::max(maxY, p.y());
    const NiceScale scale = AppChartStyles::niceScale(maxY);
    m_top = scale.top;
    m_leftTitleWidth = AppChartStyles::leftTitleWidth(scale.top);

    m_monthAxis = new QCategoryAxis;
    m_monthAxis->setRange(-0.5, 11.5);
    m_monthAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    m_monthAxis->setStartValue(-0.5);
    m_monthAxis->setGridLineVisible(false);
    m_monthAxis->setLineVisible(false);
    m_monthAxis->setLabelsFont(axisFont());
    m_monthAxis->setLabelsColor(AppColors::onSurfaceMuted);
    // The label step already leaves each shown month the room its name needs.
    m_monthAxis->setTruncateLabels(false);
    chart->addAxis(m_monthAxis, Qt::AlignBottom);

    auto* valueAxis = new QCategoryAxis;
    valueAxis->setRange(0, scale.top);
    valueAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    // The first category ends at 0: it has to start below it.
    valueAxis->setStartValue(-scale.interval / 1000);
    for (double v = 0; v <= scale.top + scale.interval / 2; v += scale.interval)
        valueAxis->append(AppChartStyles::compactAmount(v), v);
    valueAxis->setLineVisible(false);
    valueAxis->setLabelsFont(axisFont());
    valueAxis->setLabelsColor(AppColors::onSurfaceMuted);
    QPen grid(AppColors::chartGrid);
    grid.setStyle(Qt::DashLine);
    valueAxis->setGridLinePen(grid);
    chart->addAxis(valueAxis, Qt::AlignLeft);

    for (const ChartLine& line : lines) {
        auto* upper = new QLineSeries;
        auto* outline = new QLineSeries;
        for (const QPointF& p : line.points) {
            upper->append(p);
            outline->append(p);
        }
        auto* area = new QAreaSeries(upper);
        QColor fill = line.color;
        fill.setAlphaF(0.08);
        area->setBrush(fill);
        area->setPen(Qt::NoPen);
        chart->addSeries(area);
        QPen pen(line.color, 2.5);
        pen.setCapStyle(Qt::RoundCap);
        outline->setPen(pen);
        // The value under the pointer, as "#,##0.##", in the line's colour.
        connect(outline, &QLineSeries::hovered, this, [this, color = line.color](const QPointF& point, bool state) {
            if (!state) {
                QToolTip::hideText();
                return;
            }
            QToolTip::showText(QCursor::pos(),
                               QStringLiteral("<b style=\"color:%1\">%2</b>")
                                   .arg(color.name(), AppChartStyles::cleanTooltip(point.y())),
                               this);
        });
        chart->addSeries(outline);
        for (QAbstractSeries* s : {static_cast<QAbstractSeries*>(area), static_cast<QAbstractSeries*>(outline)}) {
            s->attachAxis(m_monthAxis);
            s->attachAxis(valueAxis);
        }
    }
    setChart(chart);
    applyLabelStep(1);
}

void CleanMonthlyLineChart::resizeEvent(QResizeEvent* event)
{
    QChartView::resizeEvent(event);
    applyLabelStep(AppChartStyles::labelStep(width(), m_leftTitleWidth, m_monthLabels));
}

void CleanMonthlyLineChart::applyLabelStep(int step)
{
    if (step == m_labelStep)
        return;
    m_labelStep = step;
    for (const QString& label : m_monthAxis->categoriesLabels())
        m_monthAxis->remove(label);
    for (int k = 0; k < 12; ++k) {
        const QString title = AppChartStyles::bottomTitle(k, step, m_monthLabels);
        if (!title.isEmpty())
            m_monthAxis->append(title, k);
    }
}

QStringList CleanMonthlyLineChart::monthAxisLabels() const { return m_monthAxis->categoriesLabels(); }

}  // namespace kiv
