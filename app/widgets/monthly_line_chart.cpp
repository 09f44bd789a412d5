#include "monthly_line_chart.h"

#include "core/theme/app_chart_styles.h"
#include "core/theme/app_colors.h"
#include "core/theme/color_mix.h"

#include <QCategoryAxis>
#include <QChart>
#include <QEasingCurve>
#include <QPainter>

#include <cmath>

namespace kiv {

namespace {
QFont axisFont()
{
    QFont f;
    f.setPixelSize(11);
    return f;
}
QCategoryAxis* axisWithGrid()
{
    auto* axis = new QCategoryAxis;
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    axis->setLineVisible(false);
    axis->setLabelsFont(axisFont());
    axis->setLabelsColor(AppColors::onSurfaceMuted);
    // Width 0 is the one-pixel cosmetic line, drawn without the path stroker: every frame of the
    // 150 ms animation draws every grid line again.
    axis->setGridLinePen(QPen(AppColors::chartGrid, 0));
    return axis;
}
}  // namespace

MonthlyLineChart::MonthlyLineChart(std::vector<ChartLine> lines, QWidget* parent) : MonthlyChartView(false, parent)
{
    setObjectName(QStringLiteral("monthly_line_chart"));
    chart()->setMargins(QMargins(0, 6, 6, 0));
    chart()->setAnimationOptions(QChart::NoAnimation);
    chart()->setAnimationDuration(150);
    chart()->setAnimationEasingCurve(QEasingCurve(QEasingCurve::Linear));
    auto* months = axisWithGrid();
    months->setRange(0, 11);
    months->setStartValue(-0.001);
    for (int k = 0; k < 12; ++k)
        months->append(AppChartStyles::monthTitle(k), k);
    months->setTruncateLabels(false);
    // Both grids are drawn by drawBackground (see there).
    months->setGridLineVisible(false);
    auto* values = axisWithGrid();
    values->setGridLineVisible(false);
    attachAxes(months, values);
    setLines(std::move(lines));
}

void MonthlyLineChart::labelValueAxis(const NiceScale& scale)
{
    QCategoryAxis* axis = valueAxis();
    for (const QString& label : axis->categoriesLabels())
        axis->remove(label);
    axis->setStartValue(scale.bottom - scale.interval / 1000);
    for (double v = scale.bottom; v <= scale.top + scale.interval / 2; v += scale.interval) {
        // Labels of one axis must differ: a negative one keeps its sign.
        const QString label = v < 0 ? QStringLiteral("-") + AppChartStyles::thousandsTitle(-v) : AppChartStyles::thousandsTitle(v);
        appendLabel(axis, label, v);
    }
}

void MonthlyLineChart::setAnimated(bool on) { setChangesMove(on); }

QString MonthlyLineChart::tooltipText(double value) const { return AppChartStyles::dollarTooltip(value); }

void MonthlyLineChart::drawBackground(QPainter* painter, const QRectF& rect)
{
    MonthlyChartView::drawBackground(painter, rect);
    // The grid as one-pixel columns (months) and rows (values) in the grid's colour over the
    // card's, solid rectangles filled at once. As the axes' lines, a tall line is one span per
    // row, and a fill of that many spans is split by the painter into parts handed to Qt's thread
    // pool, which the UI thread waits for, once per line and frame; each line is also an item of
    // the scene, antialiased and stroked on every frame of a change.
    const QRectF plot = chart()->mapToScene(chart()->plotArea()).boundingRect();
    const QColor grid = blend(AppColors::surface, QColor(AppColors::chartGrid.rgb()), AppColors::chartGrid.alphaF());
    const int left = int(std::lround(plot.left()));
    const int top = int(std::lround(plot.top()));
    const int width = int(std::lround(plot.right())) - left;
    const int height = int(std::lround(plot.bottom())) - top;
    for (int k = 0; k < 12; ++k) {
        const double x = plot.left() + plot.width() * k / 11.0;
        painter->fillRect(QRect(int(std::lround(x)), top, 1, height), grid);
    }
    const double range = axisTop() - axisBottom();
    const double step = valueStep();
    if (range <= 0 || step <= 0)
        return;
    for (double v = axisBottom(); v <= axisTop() + step / 2; v += step) {
        const double y = plot.bottom() - plot.height() * (v - axisBottom()) / range;
        painter->fillRect(QRect(left, int(std::lround(y)), width, 1), grid);
    }
}

}  // namespace kiv
