/*
 * Draws lines over twelve months on two category axes whose labels are placed by hand. setLines
 * updates, adds or drops series and then refits the value axis to the points of all lines; month
 * names and resizes go through applyMonthTitles, which relabels only when the outcome differs.
 * m_series and m_lines run in parallel: the index a hover handler captured picks both the colour
 * and the position in showTooltip. The legend helpers stand apart and work on the layout they are
 * given.
 */
#include "financial_line_chart.h"

#include "core/theme/app_colors.h"
#include "core/utils/kiv_format.h"
#include "features/financial_center/widgets/colour_dot.h"
#include "widgets/ui_font.h"

#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineSeries>

#include <cmath>

namespace kiv {

namespace {

QFont axisFont() { return uiFont(10, QFont::Normal); }

// Labels of one category axis must differ: a repeated one is told apart by invisible marks.
void appendUnique(QCategoryAxis* axis, QString label, double value)
{
    // QCategoryAxis ignores an append whose label it already holds, which would lose that tick. A
    // second "5" becomes "5" plus one zero-width space, a third gets two; valueLabels strips them
    // again.
    const QStringList existing = axis->categoriesLabels();
    while (existing.contains(label))
        label += QChar(0x200B);
    axis->append(label, value);
}

void clearLabels(QCategoryAxis* axis)
{
    for (const QString& label : axis->categoriesLabels())
        axis->remove(label);
}

}  // namespace

QWidget* buildLegendItem(const QString& label, const QColor& color, bool dot, bool compact)
{
    auto* item = new QWidget;
    item->setObjectName(QStringLiteral("chart_legend_item"));
    auto* row = new QHBoxLayout(item);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto* mark = new QLabel;
    if (dot) {
        mark->setPixmap(colourDot(color, compact ? 8 : 10));
    } else {
        QPixmap bar(12, 3);
        bar.fill(color);
        mark->setPixmap(bar);
    }
    auto* text = new QLabel(label);
    text->setObjectName(QStringLiteral("chart_legend_text"));
    text->setTextFormat(Qt::PlainText);
    text->setFont(uiFont(compact ? 11 : 12, QFont::Bold));
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, AppColors::analyticsLegendText);
    text->setPalette(palette);
    row->addWidget(mark);
    row->addWidget(text);
    item->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return item;
}

void fillLegend(QLayout* legend, const std::vector<LegendEntry>& entries, bool dot, bool compact)
{
    // What the legend was filled with, kept on the layout itself.
    QStringList key{dot ? QStringLiteral("dot") : QStringLiteral("bar"), compact ? QStringLiteral("compact") : QString()};
    for (const LegendEntry& e : entries)
        key << e.label << e.color.name(QColor::HexArgb);
    // The count is compared as well, so a layout that was emptied or added to since is filled
    // again despite an equal key.
    if (legend->property("kivLegendKey").toStringList() == key && legend->count() == int(entries.size()))
        return;
    legend->setProperty("kivLegendKey", key);
    while (QLayoutItem* item = legend->takeAt(0)) {
        // Deleting a QLayoutItem leaves its widget alive, so both are deleted, the widget first
        // while the item can still name it.
        delete item->widget();
        delete item;
    }
    for (const LegendEntry& e : entries)
        legend->addWidget(buildLegendItem(e.label, e.color, dot, compact));
}

FinancialLineChart::FinancialLineChart(int firstValue, int leftTitleWidth, Label valueLabel, QWidget* parent)
    : QChartView(parent),
      m_firstValue(firstValue),
      m_leftTitleWidth(leftTitleWidth),
      m_valueLabel(std::move(valueLabel)),
      m_monthAxis(new QCategoryAxis),
      m_valueAxis(new QCategoryAxis),
      m_tip(new QLabel(this))
{
    setRenderHint(QPainter::Antialiasing);
    setFrameShape(QFrame::NoFrame);
    setBackgroundBrush(Qt::NoBrush);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAttribute(Qt::WA_TranslucentBackground);
    setLayoutDirection(Qt::LeftToRight);
    auto* chart = new QChart;
    chart->legend()->hide();
    chart->setBackgroundVisible(false);
    chart->setMargins(QMargins(0, 8, 8, 0));
    chart->setAnimationOptions(QChart::SeriesAnimations);
    chart->setAnimationDuration(150);
    chart->setAnimationEasingCurve(QEasingCurve::Linear);
    setChart(chart);

    // The months sit on whole values with 0.3 of a step free at either end: with a first value of
    // 1 the axis runs from 0.7 to 12.3. The start value has to lie below the first month, because
    // a category ends at its value.
    m_monthAxis->setRange(m_firstValue - 0.3, m_firstValue + 11.3);
    m_monthAxis->setStartValue(m_firstValue - 0.3);
    m_monthAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    m_monthAxis->setGridLineVisible(false);
    m_monthAxis->setLineVisible(false);
    m_monthAxis->setLabelsFont(axisFont());
    m_monthAxis->setLabelsColor(AppColors::analyticsAxisText);
    m_monthAxis->setTruncateLabels(false);
    m_valueAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    m_valueAxis->setLineVisible(false);
    m_valueAxis->setLabelsFont(axisFont());
    m_valueAxis->setLabelsColor(AppColors::analyticsAxisText);
    m_valueAxis->setGridLinePen(QPen(AppColors::analyticsGrid, 1));
    // Both axes join the chart here, before a series exists, since attachAxis works only with axes
    // the chart already holds.
    chart->addAxis(m_monthAxis, Qt::AlignBottom);
    chart->addAxis(m_valueAxis, Qt::AlignLeft);

    m_tip->setObjectName(QStringLiteral("chart_tooltip"));
    m_tip->setTextFormat(Qt::RichText);
    m_tip->setAutoFillBackground(true);
    QPalette tipPalette = m_tip->palette();
    tipPalette.setColor(QPalette::Window, AppColors::analyticsTooltip);
    m_tip->setPalette(tipPalette);
    m_tip->setContentsMargins(8, 4, 8, 4);
    m_tip->setFont(uiFont(12, QFont::Bold));
    m_tip->hide();
    applyValueAxis();
}

void FinancialLineChart::setLines(std::vector<FinancialChartLine> lines)
{
    // Surplus series are dropped from the back, so the rest keep the positions their hover
    // handlers captured. removeSeries gives ownership back, hence the delete.
    while (m_series.size() > lines.size()) {
        const Series s = m_series.back();
        m_series.pop_back();
        for (QAbstractSeries* series : {static_cast<QAbstractSeries*>(s.area), static_cast<QAbstractSeries*>(s.line)})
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
        // The area flag is read only when a series is created, so a line at a given index has to
        // keep its choice between calls.
        const QList<QPointF> points(lines[i].points.begin(), lines[i].points.end());
        m_series[i].line->replace(points);
        if (m_series[i].upper)
            m_series[i].upper->replace(points);
        style(m_series[i], lines[i]);
    }
    // m_lines is replaced before the axis is refitted, because applyValueAxis reads its points
    // from there.
    m_lines = std::move(lines);
    applyValueAxis();
    m_tip->hide();
}

void FinancialLineChart::setMonthLabels(QStringList labels)
{
    m_monthLabels = std::move(labels);
    applyMonthTitles();
}

void FinancialLineChart::addSeries(const FinancialChartLine& line)
{
    Series s;
    const QList<QPointF> points(line.points.begin(), line.points.end());
    if (line.area) {
        s.upper = new QLineSeries;
        s.upper->append(points);
        s.area = new QAreaSeries(s.upper);
        // The area is added before its line so that the line is drawn over it, and each is
        // attached to the axes only once the chart holds it.
        chart()->addSeries(s.area);
        s.area->attachAxis(m_monthAxis);
        s.area->attachAxis(m_valueAxis);
    }
    s.line = new QLineSeries;
    s.line->append(points);
    chart()->addSeries(s.line);
    s.line->attachAxis(m_monthAxis);
    s.line->attachAxis(m_valueAxis);
    const int index = int(m_series.size());
    connect(s.line, &QLineSeries::hovered, this, [this, index](const QPointF& point, bool state) {
        if (state)
            showTooltip(index, point);
        else
            m_tip->hide();
    });
    m_series.push_back(s);
    style(s, line);
}

void FinancialLineChart::style(const Series& s, const FinancialChartLine& line)
{
    if (s.area) {
        QColor fill = line.color;
        fill.setAlphaF(0.10);
        s.area->setBrush(fill);
        s.area->setPen(Qt::NoPen);
    }
    QPen pen(line.color, line.width);
    pen.setCapStyle(Qt::RoundCap);
    // Dash lengths count in pen widths, so they are divided by the width: at 2.5 the pattern is
    // 3.2 and 2, which comes to 8 and 5 pixels. The width of a dashed line must not be 0.
    if (line.dashed)
        pen.setDashPattern({8 / line.width, 5 / line.width});
    s.line->setPen(pen);
    s.line->setPointsVisible(line.dots);
    s.line->setMarkerSize(line.width * 2 + 2);
}

void FinancialLineChart::applyValueAxis()
{
    std::vector<double> values;
    for (const FinancialChartLine& line : m_lines)
        for (const QPointF& p : line.points)
            values.push_back(p.y());
    m_axis = FinancialUiUtils::niceChartAxis(values);
    m_valueAxis->setRange(m_axis.bottom, m_axis.top);
    // Old categories go before new ones are appended, since append refuses a value at or below the
    // last one.
    clearLabels(m_valueAxis);
    // The first category ends at the bottom: it has to start below it.
    m_valueAxis->setStartValue(m_axis.bottom - m_axis.interval / 1000);
    // Rounding guards against a quotient such as 3.9999, which a plain cast would cut to 3. From 0
    // to 100 by 25 gives 4 steps and 5 labels, as both ends are labelled.
    const int steps = int(std::lround((m_axis.top - m_axis.bottom) / m_axis.interval));
    for (int k = 0; k <= steps; ++k) {
        const double v = m_axis.bottom + k * m_axis.interval;
        // Adding multiples can land a hair off zero, which could be labelled as a tiny or negative
        // figure; such a value gets the label of 0 but keeps its position.
        appendUnique(m_valueAxis, m_valueLabel(std::abs(v) < m_axis.interval / 1e6 ? 0.0 : v), v);
    }
}

void FinancialLineChart::applyMonthTitles()
{
    // The widths are taken in the font the axis draws with, and are weighed against the view's
    // width less the band of the value labels.
    const QFontMetricsF metrics(axisFont());
    std::vector<double> widths;
    for (const QString& label : m_monthLabels)
        widths.push_back(metrics.horizontalAdvance(label));
    const MonthAxisTitles titles =
        FinancialUiUtils::monthAxisTitles(m_firstValue, m_monthLabels, widths, double(width() - m_leftTitleWidth));
    // Resizing calls this often, so equal titles leave the axis alone. The count check lets the
    // first call through even when its titles equal the default ones.
    const bool same = titles.rotate == m_titles.rotate && titles.labels == m_titles.labels &&
                      titles.reservedHeight == m_titles.reservedHeight && m_monthAxis->count() > 0;
    m_titles = titles;
    if (same)
        return;
    clearLabels(m_monthAxis);
    for (int k = 0; k < 12; ++k)
        if (const std::optional<QString> title = m_titles.titleAt(m_firstValue + k))
            appendUnique(m_monthAxis, *title, m_firstValue + k);
    // A quarter turn counter-clockwise: the names read upwards.
    m_monthAxis->setLabelsAngle(m_titles.rotate ? -90 : 0);
}

void FinancialLineChart::showTooltip(int line, const QPointF& point)
{
    if (line < 0 || line >= int(m_lines.size()))
        return;
    m_tip->setText(QStringLiteral("<span style=\"color:%1\">%2</span>")
                       .arg(m_lines[std::size_t(line)].color.name(), KivFormat::wholeMoney(point.y())));
    m_tip->adjustSize();
    const QPointF at = chart()->mapToPosition(point, m_series[std::size_t(line)].line);
    const QPoint pos = mapFromScene(at);
    // Centred on the point but kept inside the view: a box 60 wide at x 390 in a view 400 wide
    // moves from 360 to 340. The inner max keeps the upper bound from falling below 0, where
    // std::clamp is undefined.
    const int x = std::clamp(pos.x() - m_tip->width() / 2, 0, std::max(0, width() - m_tip->width()));
    const int y = std::max(0, pos.y() - m_tip->height() - 8);
    m_tip->move(x, y);
    m_tip->show();
    m_tip->raise();
}

void FinancialLineChart::resizeEvent(QResizeEvent* event)
{
    QChartView::resizeEvent(event);
    applyMonthTitles();
}

std::vector<QPointF> FinancialLineChart::linePoints(int i) const
{
    const QList<QPointF> points = m_series.at(std::size_t(i)).line->points();
    return {points.begin(), points.end()};
}

QStringList FinancialLineChart::valueLabels() const
{
    QStringList out;
    for (QString label : m_valueAxis->categoriesLabels())
        out << label.remove(QChar(0x200B));
    return out;
}

}  // namespace kiv
