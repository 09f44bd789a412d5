#pragma once
// The phone's line chart over twelve months, sized to its space: the value axis from 0 (or from
// below 0 when a value is) to a rounded top with compact amounts, month labels thinned to every
// second month when a month's share of the width cannot hold its label, dashed horizontal grid
// lines only, and each line with its area below filled lightly. The arithmetic is
// AppChartStyles'; new lines replace the old ones in place (MonthlyChartView).

#include "widgets/monthly_chart_view.h"

#include <QStringList>

namespace kiv {

class CleanMonthlyLineChart : public MonthlyChartView {
    Q_OBJECT
public:
    CleanMonthlyLineChart(std::vector<ChartLine> lines, QStringList monthLabels, QWidget* parent = nullptr);

    int labelStep() const { return m_labelStep; }
    // The labels shown on the month axis, in order.
    QStringList monthAxisLabels() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void labelValueAxis(const NiceScale& scale) override;
    QString tooltipText(double value) const override;

private:
    void applyLabelStep(int step);

    QStringList m_monthLabels;
    QCategoryAxis* m_monthAxis;
    double m_leftTitleWidth = 28;
    int m_labelStep = 0;
};

}  // namespace kiv
