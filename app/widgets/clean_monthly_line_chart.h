#pragma once
// A line chart over twelve months that sizes itself to its space: the value axis from 0 to a
// rounded top with compact amounts, month labels thinned to every second month when a month's
// share of the width cannot hold its label, dashed horizontal grid lines only, and each line with
// its area below filled lightly. The arithmetic is AppChartStyles'.

#include <QChartView>
#include <QColor>
#include <QPointF>
#include <QStringList>

#include <vector>

class QCategoryAxis;

namespace kiv {

// One series: buildLine(colour, points).
struct ChartLine {
    QColor color;
    std::vector<QPointF> points;
};

class CleanMonthlyLineChart : public QChartView {
    Q_OBJECT
public:
    CleanMonthlyLineChart(std::vector<ChartLine> lines, QStringList monthLabels, QWidget* parent = nullptr);

    static ChartLine buildLine(const QColor& color, std::vector<QPointF> points) { return {color, std::move(points)}; }

    int labelStep() const { return m_labelStep; }
    double axisTop() const { return m_top; }
    // The labels shown on the month axis, in order.
    QStringList monthAxisLabels() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyLabelStep(int step);

    QStringList m_monthLabels;
    QCategoryAxis* m_monthAxis;
    double m_top = 4;
    double m_leftTitleWidth = 28;
    int m_labelStep = 0;
};

}  // namespace kiv
