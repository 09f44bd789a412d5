#pragma once
// The desktop's line chart over twelve months: a grid both ways, no border, "Jan" … "Dec" below
// and amounts in thousands on the left ("2k"), the value under the pointer without decimals, and
// changes animated linearly over 150 ms. Shares its series with the phone's form.

#include "widgets/monthly_chart_view.h"

namespace kiv {

class MonthlyLineChart : public MonthlyChartView {
    Q_OBJECT
public:
    explicit MonthlyLineChart(std::vector<ChartLine> lines = {}, QWidget* parent = nullptr);

    // Changes move over 150 ms once on (on a chart in sight); off (the start), new lines show
    // at once.
    void setAnimated(bool on);

protected:
    void labelValueAxis(const NiceScale& scale) override;
    QString tooltipText(double value) const override;
    void drawBackground(QPainter* painter, const QRectF& rect) override;
};

}  // namespace kiv
