/*
 * Draws the trend chart with its rate chip and the card type chart with its legend and total, both
 * from the one stored m_figures. The constructor builds the widgets without their texts and ends
 * with applyTexts(), which fills these in and calls drawTrend() and drawTypes(). After that each
 * setter redraws only what depends on it: new figures redraw both charts, while a change of mode
 * or of selected types redraws the type chart alone. In the phone layout applyTexts() also
 * replaces both chart objects, so a pointer taken from trendChart() or typeChart() has to be
 * fetched again afterwards.
 */
#include "dashboard_charts.h"

#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/kiv_format.h"
#include "features/clients_registry/widgets/reports/chart_card_container.h"
#include "features/clients_registry/widgets/reports/legend_indicator.h"
#include "features/clients_registry/widgets/reports/shared_segmented_toggle.h"
#include "widgets/clean_monthly_line_chart.h"
#include "widgets/monthly_line_chart.h"
#include "widgets/ui_font.h"
#include "widgets/wrap_layout.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QToolTip>

#include <memory>

namespace kiv {

namespace {

// Uses the month's index as x, from 0 to 11: a value of 500 at index 2 becomes the point (2, 500).
std::vector<QPointF> pointsOf(const MonthValues& values)
{
    std::vector<QPointF> points;
    points.reserve(12);
    for (std::size_t m = 0; m < 12; ++m)
        points.emplace_back(double(m), values[m]);
    return points;
}

}  // namespace

DashboardCharts::DashboardCharts(LocaleProvider& locale, bool phone, int cardHeight, bool filterTooltip, QWidget* parent)
    : QWidget(parent), m_locale(locale), m_phone(phone), m_filterTooltip(filterTooltip)
{
    setObjectName(QStringLiteral("dashboard_charts"));
    m_trendChart = makeChart();
    m_trendChart->setObjectName(QStringLiteral("trend_chart"));
    m_typeChart = makeChart();
    m_typeChart->setObjectName(QStringLiteral("card_type_chart"));

    m_rate = new QPushButton;
    m_rate->setObjectName(QStringLiteral("rate_chip"));
    m_rate->setProperty("variant", QStringLiteral("rateChip"));
    m_rate->setCursor(Qt::PointingHandCursor);
    // A tap shows the explanation, as hovering does.
    connect(m_rate, &QPushButton::clicked, this,
            [this] { QToolTip::showText(m_rate->mapToGlobal(QPoint(0, m_rate->height())), m_rate->toolTip(), m_rate); });
    auto* trendFooter = new QWidget;
    auto* trendLegend = new QHBoxLayout(trendFooter);
    trendLegend->setContentsMargins(0, 0, 0, 0);
    trendLegend->setSpacing(16);
    m_salesLegend = new LegendIndicator({}, AppColors::reportsSales);
    m_collectedLegend = new LegendIndicator({}, AppColors::reportsCollected);
    trendLegend->addWidget(m_salesLegend);
    trendLegend->addWidget(m_collectedLegend);
    trendLegend->addStretch(1);
    m_trendCard = new ChartCardContainer(m_trendChart, {m_rate}, trendFooter, cardHeight, phone);
    m_trendCard->setObjectName(QStringLiteral("trend_card"));

    // Starts without options, since applyTexts() supplies them. Index 0 is the amount option and
    // agrees with m_amount, which starts as true.
    m_toggle = new SharedSegmentedToggle({}, 0, phone);
    m_toggle->setObjectName(QStringLiteral("amount_toggle"));
    connect(m_toggle, &SharedSegmentedToggle::changed, this, [this](int index) { setAmountMode(index == 0); });
    m_filter = new QToolButton;
    m_filter->setObjectName(QStringLiteral("card_filter_button"));
    m_filter->setProperty("variant", QStringLiteral("chartFilter"));
    m_filter->setIcon(MaterialIcons::icon(QStringLiteral("filter_list"), AppColors::onSurfaceMuted));
    m_filter->setIconSize({20, 20});
    m_filter->setCursor(Qt::PointingHandCursor);
    connect(m_filter, &QToolButton::clicked, this, &DashboardCharts::filterRequested);
    m_typeFooter = new QWidget;
    m_typeLegend = new WrapLayout(14, 6, false, m_typeFooter);
    m_total = new QLabel;
    m_total->setObjectName(QStringLiteral("card_type_total"));
    m_total->setFont(uiFont(13, QFont::Bold));
    // The total is the legend's only item for now; drawTypes() puts the type entries before it.
    m_typeLegend->addWidget(m_total);
    m_typeCard = new ChartCardContainer(m_typeChart, {m_toggle, m_filter}, m_typeFooter, cardHeight, phone);
    m_typeCard->setObjectName(QStringLiteral("card_type_card"));

    m_row = new QBoxLayout(QBoxLayout::LeftToRight, this);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(16);
    // Equal stretch factors share the row evenly between the two cards.
    m_row->addWidget(m_trendCard, 1);
    m_row->addWidget(m_typeCard, 1);
    // Has to come last: it uses the cards, the legends, the chip, the toggle and the filter button
    // made above, and draws the still default figures.
    applyTexts();
}

// The compact chart takes its month names at construction, which is why applyTexts() makes new
// ones instead of renaming the months.
MonthlyChartView* DashboardCharts::makeChart() const
{
    if (m_phone)
        return new CleanMonthlyLineChart({}, AppStrings::of(m_locale).monthAbbreviations());
    return new MonthlyLineChart();
}

void DashboardCharts::applyTexts()
{
    const AppStrings s = AppStrings::of(m_locale);
    m_trendCard->setTitle(s.chartTrend());
    m_typeCard->setTitle(s.chartSalesByCardType());
    m_salesLegend->setLabel(s.legendSales());
    m_collectedLegend->setLabel(s.legendCollected());
    m_rate->setToolTip(s.collectionRateYearHint());
    m_toggle->setOptions({s.toggleAmount(), s.toggleQty()});
    m_filter->setToolTip(m_filterTooltip ? s.filterCards() : QString());
    m_filter->setAccessibleName(s.filterCards());
    if (m_phone) {
        // The phone's month names follow the language.
        auto* trend = new CleanMonthlyLineChart({}, s.monthAbbreviations());
        auto* types = new CleanMonthlyLineChart({}, s.monthAbbreviations());
        // The names are read from the old charts here because setChart() below deletes those
        // charts. The members are pointed at the new ones before anything is drawn.
        trend->setObjectName(m_trendChart->objectName());
        types->setObjectName(m_typeChart->objectName());
        m_trendCard->setChart(trend);
        m_typeCard->setChart(types);
        m_trendChart = trend;
        m_typeChart = types;
    }
    // Replaced phone charts start without lines, so both are drawn again from m_figures. The
    // chip's text also holds a label in the current language and is rebuilt by drawTrend().
    drawTrend();
    drawTypes();
}

void DashboardCharts::setFigures(DashboardFigures figures)
{
    for (const std::function<void()>& step : settingFigures(std::move(figures)))
        step();
}

// The steps must run in the order given, and the first one only once. It moves the figures out of
// `shared` into m_figures, which the second step then reads; run alone, the second would draw the
// previous figures.
std::vector<std::function<void()>> DashboardCharts::settingFigures(DashboardFigures figures)
{
    // Copies of the step, as std::function makes them, share this one set of figures instead of
    // copying it.
    auto shared = std::make_shared<DashboardFigures>(std::move(figures));
    // The steps may run after the widget is gone; the pointer is then null and they do nothing.
    const QPointer<DashboardCharts> self(this);
    // The first figures show at once; later changes move.
    const auto moveFromNowOn = [](MonthlyChartView* chart) {
        // Runs after the draw in each step, so animation is switched on only once these lines are
        // in place. Charts of another type are left as they are.
        if (auto* desktop = qobject_cast<MonthlyLineChart*>(chart))
            desktop->setAnimated(true);
    };
    return {[self, shared, moveFromNowOn] {
                if (!self)
                    return;
                self->m_figures = std::move(*shared);
                self->drawTrend();
                moveFromNowOn(self->m_trendChart);
            },
            [self, moveFromNowOn] {
                if (!self)
                    return;
                self->drawTypes();
                moveFromNowOn(self->m_typeChart);
            }};
}

void DashboardCharts::setSelectedTypes(QSet<std::int64_t> types)
{
    m_selected = std::move(types);
    drawTypes();
}

// The toggle's signal leads here and this method sets the toggle in turn. The check for an
// unchanged mode, with m_amount stored before setSelectedIndex(), stops a repeated signal from
// drawing twice or looping.
void DashboardCharts::setAmountMode(bool amount)
{
    if (amount == m_amount)
        return;
    m_amount = amount;
    m_toggle->setSelectedIndex(amount ? 0 : 1);
    drawTypes();
}

void DashboardCharts::setStacked(bool stacked)
{
    // Only the direction changes; the items keep their order, so the trend card is first on the
    // left or on top.
    m_row->setDirection(stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
}

void DashboardCharts::drawTrend()
{
    m_trendChart->setLines({MonthlyChartView::buildLine(AppColors::reportsSales, pointsOf(m_figures.sales)),
                            MonthlyChartView::buildLine(AppColors::reportsCollected, pointsOf(m_figures.collected))});
    m_rate->setText(ReportDashboard::rateChipText(AppStrings::of(m_locale).collectionRateYearLabel(),
                                                  m_figures.annualRate(), m_locale.isRTL()));
}

void DashboardCharts::drawTypes()
{
    const std::vector<CardTypeSeries> series = m_figures.cardTypeSeries(m_selected, m_amount);
    std::vector<ChartLine> lines;
    lines.reserve(series.size());
    for (const CardTypeSeries& s : series)
        lines.push_back(MonthlyChartView::buildLine(s.color, pointsOf(s.points)));
    m_typeChart->setLines(std::move(lines));

    // The legend: one entry per drawn type, then the total; entries are kept when the same.
    bool same = m_typeEntries.size() == series.size();
    // Compares colour and label position by position, so a changed order counts as a difference
    // too. Switching the mode while T-50 and T-100 stay drawn in the same colours keeps both
    // entries.
    for (std::size_t i = 0; same && i < series.size(); ++i)
        same = m_typeEntries[i]->color() == series[i].color &&
               m_typeEntries[i]->label() == QStringLiteral("T-") + QString::number(series[i].type);
    if (!same) {
        // The total is taken out and added again after the new entries, otherwise they would
        // follow it.
        m_typeLegend->removeWidget(m_total);
        for (LegendIndicator* entry : m_typeEntries)
            delete entry;
        // The entries were just deleted, so their pointers must go before new ones are stored.
        m_typeEntries.clear();
        for (const CardTypeSeries& s : series) {
            auto* entry = new LegendIndicator(QStringLiteral("T-") + QString::number(s.type), s.color);
            m_typeLegend->addWidget(entry);
            m_typeEntries.push_back(entry);
        }
        m_typeLegend->addWidget(m_total);
    }
    // Taken from the drawn series, so the total follows the selection and the mode, and is set
    // even when the legend entries were kept.
    m_total->setText(KivFormat::money(ReportDashboard::grandTotal(series)));
}

QString DashboardCharts::rateText() const { return m_rate->text(); }

QString DashboardCharts::totalText() const { return m_total->text(); }

// Lists the type entries in drawing order, without the total.
QStringList DashboardCharts::legendLabels() const
{
    QStringList labels;
    for (const LegendIndicator* entry : m_typeEntries)
        labels << entry->label();
    return labels;
}

}  // namespace kiv
