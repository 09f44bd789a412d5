#pragma once
// The two chart cards of the shop dashboards: "Trend" (sales and collections per month, with the
// annual collection rate in a chip) and "Sales by Card Type" (money or cards per month per drawn
// type, with the Amount / Qty toggle, the card filter button, the legend and the grand total).
// Both draw from one DashboardFigures: a new one, a change of mode or of the drawn types only
// move the lines' points. The phone layout draws the compact chart with the language's month
// names; the desktop the gridded one. Stacked (Trend first) or side by side.

#include "features/clients_registry/utils/report_dashboard.h"

#include <QSet>
#include <QWidget>

#include <functional>
#include <vector>

class QBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;

namespace kiv {

class ChartCardContainer;
class LegendIndicator;
class LocaleProvider;
class MonthlyChartView;
class SharedSegmentedToggle;
class WrapLayout;

class DashboardCharts : public QWidget {
    Q_OBJECT
public:
    // `cardHeight`: each card's height; `filterTooltip`: the filter button says "Filter Cards".
    DashboardCharts(LocaleProvider& locale, bool phone, int cardHeight, bool filterTooltip, QWidget* parent = nullptr);

    void setFigures(DashboardFigures figures);
    // The same in two steps, for turns of their own: the figures and the trend, then the card
    // types (each chart's lines, labels and layout are a few ms).
    std::vector<std::function<void()>> settingFigures(DashboardFigures figures);
    void setSelectedTypes(QSet<std::int64_t> types);
    const QSet<std::int64_t>& selectedTypes() const { return m_selected; }
    void setAmountMode(bool amount);
    bool amountMode() const { return m_amount; }
    void setStacked(bool stacked);
    void applyTexts();

    // ---- what is shown, for tests ----
    const DashboardFigures& figures() const { return m_figures; }
    QString rateText() const;
    QString totalText() const;
    QStringList legendLabels() const;
    MonthlyChartView* trendChart() const { return m_trendChart; }
    MonthlyChartView* typeChart() const { return m_typeChart; }
    SharedSegmentedToggle* toggle() const { return m_toggle; }
    QToolButton* filterButton() const { return m_filter; }
    QPushButton* rateChip() const { return m_rate; }
    ChartCardContainer* trendCard() const { return m_trendCard; }
    ChartCardContainer* typeCard() const { return m_typeCard; }

signals:
    void filterRequested();

private:
    MonthlyChartView* makeChart() const;
    void drawTrend();
    void drawTypes();

    LocaleProvider& m_locale;
    bool m_phone;
    bool m_amount = true;
    QSet<std::int64_t> m_selected;
    DashboardFigures m_figures;

    QBoxLayout* m_row;
    ChartCardContainer* m_trendCard;
    ChartCardContainer* m_typeCard;
    MonthlyChartView* m_trendChart;
    MonthlyChartView* m_typeChart;
    QPushButton* m_rate;
    SharedSegmentedToggle* m_toggle;
    QToolButton* m_filter;
    bool m_filterTooltip;
    LegendIndicator* m_salesLegend;
    LegendIndicator* m_collectedLegend;
    QWidget* m_typeFooter;
    WrapLayout* m_typeLegend;
    std::vector<LegendIndicator*> m_typeEntries;
    QLabel* m_total;
};

}  // namespace kiv
