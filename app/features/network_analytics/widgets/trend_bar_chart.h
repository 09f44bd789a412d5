#pragma once
// One period's buckets as bars: value labels over them, bucket labels under them, grey stubs
// where nothing was recorded and, for a 24-hour day, the AM / PM band. The geometry comes from
// trendChartLayout; this only paints it. "Accumulating data…" while there are no values.

#include "features/network_analytics/utils/trend_chart_layout.h"

#include <QColor>
#include <QWidget>

namespace kiv {

class TrendBarChart : public QWidget {
    Q_OBJECT
public:
    struct Data {
        std::vector<double> values;
        QColor color;
        bool isUsers = true;
        GdSlicer slicer = GdSlicer::day;
        double chartHeight = 200;
        double scaleTop = 0;
        std::vector<bool> gaps;
    };

    explicit TrendBarChart(QWidget* parent = nullptr);
    void setData(Data data);
    const Data& data() const { return m_data; }
    void setEmptyText(const QString& text);
    // The geometry painted at the current width.
    TrendChartLayout currentLayout() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Data m_data;
    QString m_emptyText;
};

}  // namespace kiv
