#pragma once
// A titled card of fixed height around a chart: the title line (with its actions pushed to the
// end), a divider, the chart, a divider and the footer line. White, edged, rounded by 16, with a
// soft shadow; tighter in the phone layout.

#include <QWidget>

#include <vector>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace kiv {

class ChartCardContainer : public QWidget {
    Q_OBJECT
public:
    ChartCardContainer(QWidget* chart, std::vector<QWidget*> actions, QWidget* footer, int height, bool phone,
                       QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;
    QWidget* chart() const { return m_chart; }
    // Swaps the chart (phone and desktop forms differ); the old one is deleted.
    void setChart(QWidget* chart);
    bool hasActions() const { return m_hasActions; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_title;
    QWidget* m_chart;
    QVBoxLayout* m_chartSlot;
    bool m_hasActions;
};

}  // namespace kiv
