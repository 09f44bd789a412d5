#pragma once
// The analytics' line charts over twelve months (Qt Charts): the value axis and its grid from
// niceChartAxis, the month titles from monthAxisTitles (turned a quarter upwards when the names
// do not fit side by side), lines with dots, a light area or a dash, and a dark box with the
// touched point's value. New lines replace the old ones in place: the same number of lines keeps
// its series and only moves their points. Digits and months read left to right in both languages.

#include "features/financial_center/utils/financial_ui_utils.h"

#include <QChartView>
#include <QColor>
#include <QPointF>
#include <QStringList>

#include <functional>
#include <vector>

class QAreaSeries;
class QLayout;
class QCategoryAxis;
class QLabel;
class QLineSeries;

namespace kiv {

struct FinancialChartLine {
    QColor color;
    std::vector<QPointF> points;
    double width = 2.5;
    bool dots = true;
    bool area = false;    // the area below, in the line's colour at 10 %
    bool dashed = false;  // 8 on, 5 off
};

// One legend entry, as wide as its content: a bar 12 × 3 (or a dot) in the colour, 4, the label.
QWidget* buildLegendItem(const QString& label, const QColor& color, bool dot = false, bool compact = false);

// Fills `legend` with one item per entry; the items it holds stay when the entries and the form
// are those it was filled with last (a legend follows the language, not the figures).
struct LegendEntry {
    QString label;
    QColor color;
};
void fillLegend(QLayout* legend, const std::vector<LegendEntry>& entries, bool dot, bool compact);

class FinancialLineChart : public QChartView {
    Q_OBJECT
public:
    using Label = std::function<QString(double)>;
    // `firstValue`: the axis value of the first month; `leftTitleWidth`: the band of the value
    // labels; `valueLabel`: their text.
    FinancialLineChart(int firstValue, int leftTitleWidth, Label valueLabel, QWidget* parent = nullptr);

    void setLines(std::vector<FinancialChartLine> lines);
    void setMonthLabels(QStringList labels);

    const ChartAxis& axis() const { return m_axis; }
    const MonthAxisTitles& titles() const { return m_titles; }
    int lineCount() const { return int(m_series.size()); }
    std::vector<QPointF> linePoints(int i) const;
    QStringList valueLabels() const;
    // The touched point's box (tests).
    QLabel* tooltip() const { return m_tip; }
    void showTooltip(int line, const QPointF& point);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Series {
        QLineSeries* line = nullptr;
        QLineSeries* upper = nullptr;
        QAreaSeries* area = nullptr;
    };
    void addSeries(const FinancialChartLine& line);
    void style(const Series& s, const FinancialChartLine& line);
    void applyValueAxis();
    void applyMonthTitles();

    int m_firstValue;
    int m_leftTitleWidth;
    Label m_valueLabel;
    QStringList m_monthLabels;
    QCategoryAxis* m_monthAxis;
    QCategoryAxis* m_valueAxis;
    std::vector<Series> m_series;
    std::vector<FinancialChartLine> m_lines;
    ChartAxis m_axis;
    MonthAxisTitles m_titles;
    QLabel* m_tip;
};

}  // namespace kiv
