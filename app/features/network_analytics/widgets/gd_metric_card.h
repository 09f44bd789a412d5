#pragma once
// One card of the general dashboard (users or data): the header with its icon tile, title and
// period chip, three cells (average, maximum, minimum per access point), the chart title and its
// detail line, the y axis beside the bar chart (always left to right), and the no-data legend
// when a bucket is a gap.

#include "features/network_analytics/utils/gd_slicer.h"

#include <QColor>
#include <QWidget>

#include <array>
#include <vector>

class QLabel;

namespace kiv {

class TrendBarChart;

class GdMetricCard : public QWidget {
    Q_OBJECT
public:
    struct Look {
        QString key;  // "users" or "data": the prefix of the children's object names
        QString icon;
        QColor accent;
        QColor accentContainer;
        bool isUsers = true;
    };
    struct Content {
        QString title;
        QString periodChip;
        std::array<QString, 3> cellLabels;  // two lines each
        std::array<QString, 3> cellValues;
        QString chartTitle;
        QString detail;
        QString gapLegend;
        QString emptyText;
        std::vector<double> series;
        std::vector<bool> gaps;
        GdSlicer slicer = GdSlicer::day;
    };

    explicit GdMetricCard(Look look, QWidget* parent = nullptr);
    void setContent(const Content& content);
    // The phone layout: no period chip, plainer values, a narrower axis; the chart's plot height.
    void setPhoneLayout(bool phone, double chartHeight);

    TrendBarChart* chart() const { return m_chart; }
    QWidget* legend() const { return m_legend; }
    QString cellValue(int i) const;
    QStringList axisLabels() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void styleValues();

    Look m_look;
    bool m_phone = false;
    QLabel* m_iconTile = nullptr;
    QLabel* m_title = nullptr;
    QWidget* m_chip = nullptr;
    QLabel* m_chipText = nullptr;
    std::array<QLabel*, 3> m_cellLabels{};
    std::array<class GdFitValue*, 3> m_cellValues{};
    QLabel* m_chartTitle = nullptr;
    QLabel* m_detail = nullptr;
    class GdAxisColumn* m_axis = nullptr;
    TrendBarChart* m_chart = nullptr;
    QWidget* m_legend = nullptr;
    QLabel* m_legendText = nullptr;
};

}  // namespace kiv
