/*
 * Sets up the axes of a twelve-month line chart and writes their labels. Both are category axes
 * with labels standing on their values, so a category's end value is the place of its label.
 * labelValueAxis() stores the width of the left titles, which resizeEvent() uses with the widget's
 * width to choose how many months get a name.
 */
#include "clean_monthly_line_chart.h"

#include "core/theme/app_chart_styles.h"
#include "core/theme/app_colors.h"

#include <QCategoryAxis>
#include <QChart>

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
    : MonthlyChartView(true, parent), m_monthLabels(std::move(monthLabels))
{
    setObjectName(QStringLiteral("clean_monthly_line_chart"));
    chart()->setMargins(QMargins(0, 8, 8, 0));
    // Changes are shown at once: the 150 ms animation is left out.
    chart()->setAnimationOptions(QChart::NoAnimation);

    m_monthAxis = new QCategoryAxis;
    // Months lie at 0 to 11; half a step on either side keeps the first and last points off the
    // chart's edges.
    m_monthAxis->setRange(-0.5, 11.5);
    m_monthAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    m_monthAxis->setStartValue(-0.5);
    m_monthAxis->setGridLineVisible(false);
    m_monthAxis->setLineVisible(false);
    m_monthAxis->setLabelsFont(axisFont());
    m_monthAxis->setLabelsColor(AppColors::onSurfaceMuted);
    // The label step already leaves each shown month the room its name needs.
    m_monthAxis->setTruncateLabels(false);

    auto* values = new QCategoryAxis;
    values->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    values->setLineVisible(false);
    values->setLabelsFont(axisFont());
    values->setLabelsColor(AppColors::onSurfaceMuted);
    // Width 0: the one-pixel cosmetic line, drawn without the path stroker.
    QPen grid(AppColors::chartGrid, 0);
    grid.setStyle(Qt::DashLine);
    values->setGridLinePen(grid);
    attachAxes(m_monthAxis, values);
    setLines(std::move(lines));
    applyLabelStep(1);
}

void CleanMonthlyLineChart::labelValueAxis(const NiceScale& scale)
{
    QCategoryAxis* axis = valueAxis();
    for (const QString& label : axis->categoriesLabels())
        axis->remove(label);
    // The value farther from zero sets the title width: a scale from -300 to 100 is measured by
    // 300.
    m_leftTitleWidth = AppChartStyles::leftTitleWidth(std::max(scale.top, -scale.bottom));
    // The first category ends at the bottom: it has to start below it.
    axis->setStartValue(scale.bottom - scale.interval / 1000);
    // The half interval of slack keeps the top label despite rounding in the repeated sum: 0 to
    // 100 by 25 runs up to 112.5 and ends with 100. The interval must be above zero for the loop
    // to end.
    for (double v = scale.bottom; v <= scale.top + scale.interval / 2; v += scale.interval)
        appendLabel(axis, AppChartStyles::compactAmount(v), v);
}

QString CleanMonthlyLineChart::tooltipText(double value) const { return AppChartStyles::cleanTooltip(value); }

void CleanMonthlyLineChart::resizeEvent(QResizeEvent* event)
{
    QChartView::resizeEvent(event);
    applyLabelStep(AppChartStyles::labelStep(width(), m_leftTitleWidth, m_monthLabels));
}

void CleanMonthlyLineChart::applyLabelStep(int step)
{
    // Resizing calls this repeatedly; an unchanged step leaves the axis as it is.
    if (step == m_labelStep)
        return;
    m_labelStep = step;
    // The old names go first, since a category axis takes a label once and wants rising end
    // values. The loop runs over a returned list, so removing from the axis does not disturb it.
    for (const QString& label : m_monthAxis->categoriesLabels())
        m_monthAxis->remove(label);
    for (int k = 0; k < 12; ++k) {
        const QString title = AppChartStyles::bottomTitle(k, step, m_monthLabels);
        // An empty title leaves month k without a label, while the others keep their places
        // because k itself is the position.
        if (!title.isEmpty())
            m_monthAxis->append(title, k);
    }
}

QStringList CleanMonthlyLineChart::monthAxisLabels() const { return m_monthAxis->categoriesLabels(); }

}  // namespace kiv
