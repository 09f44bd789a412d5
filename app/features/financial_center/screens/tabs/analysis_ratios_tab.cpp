/*
 * Lays out a scrolling page with a table of ratios above a line chart, both fed from one stored
 * ledger. setLedger keeps the rows and the year, and rebuild turns them into table rows, chart
 * lines, legend and titles; a locale change or a new screen form runs rebuild again on the stored
 * data. relayout derives the form (phone, landscape, mobile) from the view's size on each resize
 * and show, and sets margins, fonts and the chart's head to match. fitMatrix then gives the table
 * a width and its scroll area a height.
 */
#include "analysis_ratios_tab.h"

#include "core/layout/screen_type.h"
#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/preview/device_capabilities.h"
#include "core/theme/app_colors.h"
#include "features/financial_center/utils/ratios_matrix.h"
#include "features/financial_center/widgets/financial_line_chart.h"
#include "features/financial_center/widgets/ratios_matrix_view.h"
#include "widgets/ui_font.h"
#include "widgets/view_size.h"
#include "widgets/wrap_layout.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include <cmath>

namespace kiv {

// Builds the widgets once; the closing relayout only arranges them. As that first run doesn't call
// rebuild, titles, table and lines stay blank until setLedger, a locale change or a change of
// form.
AnalysisRatiosTab::AnalysisRatiosTab(LocaleProvider& locale, QWidget* parent) : QWidget(parent), m_locale(locale)
{
    setObjectName(QStringLiteral("analysis_ratios_tab"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("ar_scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The page itself must not scroll sideways; a table that is too wide scrolls inside its own
    // area.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto* page = new QWidget;
    m_column = new QVBoxLayout(page);
    m_column->setSpacing(16);
    scroll->setWidget(page);

    m_title = new QLabel;
    m_title->setObjectName(QStringLiteral("ar_title"));
    m_title->setTextFormat(Qt::PlainText);
    m_column->addWidget(m_title);

    // The matrix card; compact, the table keeps at least 620 and scrolls sideways.
    m_matrixCard = new QFrame;
    m_matrixCard->setObjectName(QStringLiteral("ar_matrix_card"));
    m_matrixCard->setProperty("role", QStringLiteral("card"));
    auto* matrixColumn = new QVBoxLayout(m_matrixCard);
    matrixColumn->setContentsMargins(1, 1, 1, 1);
    m_matrixScroll = new QScrollArea;
    m_matrixScroll->setObjectName(QStringLiteral("ar_matrix_scroll"));
    m_matrixScroll->setFrameShape(QFrame::NoFrame);
    // fitMatrix makes this area as tall as the table plus any horizontal bar, so there is nothing
    // to scroll vertically.
    m_matrixScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_matrix = new RatiosMatrixView;
    // The area isn't widget-resizable, so the table keeps the size fitMatrix sets.
    m_matrixScroll->setWidget(m_matrix);
    // The area can change width while the tab doesn't, as when the page's vertical scroll bar
    // appears, so its own resizes are watched.
    m_matrixScroll->installEventFilter(this);
    matrixColumn->addWidget(m_matrixScroll);
    m_column->addWidget(m_matrixCard);

    m_chartCard = new QFrame;
    m_chartCard->setObjectName(QStringLiteral("ar_chart_card"));
    m_chartCard->setProperty("role", QStringLiteral("card"));
    m_chartColumn = new QVBoxLayout(m_chartCard);
    // Stays empty here: relayout places the title and legend in it and turns its direction.
    m_chartHead = new QBoxLayout(QBoxLayout::LeftToRight);
    m_chartTitle = new QLabel;
    m_chartTitle->setObjectName(QStringLiteral("ar_chart_title"));
    m_chartTitle->setTextFormat(Qt::PlainText);
    m_legendHost = new QWidget;
    m_legend = new WrapLayout(14, 6, false, m_legendHost);
    m_chartColumn->addLayout(m_chartHead);
    m_chart = new FinancialLineChart(0, 45, [](double v) { return axisLabel(v); });
    m_chart->setObjectName(QStringLiteral("ar_trend_chart"));
    m_chartColumn->addWidget(m_chart, 1);
    m_column->addWidget(m_chartCard);
    m_column->addStretch(1);

    connect(&m_locale, &LocaleProvider::changed, this, &AnalysisRatiosTab::rebuild);
    relayout();
}

void AnalysisRatiosTab::setLedger(std::vector<AnnualLedgerRow> ledger, int year)
{
    // Kept as a member so that locale and form changes can rebuild without a new call from the
    // owner.
    m_ledger = std::move(ledger);
    m_year = year;
    rebuild();
}

void AnalysisRatiosTab::rebuild()
{
    const AppStrings s = AppStrings::of(m_locale);
    m_title->setText(s.ratiosMatrixTitle());
    m_chartTitle->setText(s.growthTrendTitle());
    m_matrix->setRows(RatiosMatrix::build(m_ledger, m_year, s),
                      {s.colPeriod(), s.colAvgIncomeDay(), s.colAvgExpensesDay(), s.colAvgOutstandingDay(),
                       s.colExpPctIncome(), s.colProfitPctIncome(), s.colOutstandingPctIncome()});
    // New rows can alter the size hint from which fitMatrix takes the height.
    fitMatrix();

    // The series come from the whole ledger; unlike the matrix, they are not given the year.
    const GrowthTrendSeries series = GrowthTrendSeries::of(m_ledger);
    m_chart->setMonthLabels(s.monthAbbreviations());
    // The trend first, underneath the others.
    m_chart->setLines({{AppColors::analyticsTrend, series.averageIncome, 3, false, false, true},
                       {AppColors::analyticsGrowthIncome, series.income},
                       {AppColors::analyticsGrowthExpense, series.expenses},
                       {AppColors::analyticsDues, series.dues},
                       {AppColors::analyticsProfit, series.net}});
    // Names and colours must follow the chart's lines by hand. The shorter phone words make the
    // legend depend on the form, which is why relayout calls rebuild when it changes.
    fillLegend(m_legend,
               {{s.legendAvgIncomeTrend(), AppColors::analyticsTrend},
                {m_phone ? s.s(QStringLiteral("Income"), QStringLiteral("الدخل")) : s.legendMonthlyIncome(),
                 AppColors::analyticsGrowthIncome},
                {s.legendExpenses(), AppColors::analyticsGrowthExpense},
                {m_phone ? s.s(QStringLiteral("Outstanding"), QStringLiteral("المستحق")) : s.legendOutstandingDues(),
                 AppColors::analyticsDues},
                {s.netProfit(), AppColors::analyticsProfit}},
               true, m_phone || m_mobile);
}

void AnalysisRatiosTab::relayout()
{
    const QSizeF view = viewSize(this);
    const bool phone = AndroidUi::isPhone(view);
    const bool landscape = AndroidUi::isPhoneLandscape(view);
    const bool mobile = screenTypeOf(view.width()) == ScreenType::mobile;
    // m_formSet lets the first call through even when all three flags are false, the same as their
    // initial values.
    if (!m_formSet || phone != m_phone || landscape != m_landscape || mobile != m_mobile) {
        // Read before m_formSet is set, so it is false only on the first run.
        const bool changed = m_formSet;
        m_formSet = true;
        m_phone = phone;
        m_landscape = landscape;
        m_mobile = mobile;
        const int margin = mobile || phone ? 12 : 32;
        m_column->setContentsMargins(margin, margin, margin, margin);
        m_title->setFont(uiFont(phone || mobile ? 17 : 20, QFont::Bold));
        m_chartTitle->setFont(uiFont(phone || mobile ? 15 : 17, QFont::Bold));
        m_matrix->setCompact(mobile || phone);
        m_chartColumn->setContentsMargins(phone ? 12 : 20, phone ? 12 : 20, phone ? 12 : 20, phone ? 8 : 12);
        // Landscape wins with 340; a narrow view that isn't a phone gets 460, and the rest, an
        // upright phone included, 400.
        m_chartCard->setFixedHeight(landscape ? 340 : mobile && !phone ? 460 : 400);
        // The legend: beside the title, wrapping (phone); below it (narrow); at the row's end.
        while (m_chartHead->count() > 0)
            m_chartHead->takeAt(0);
        m_chartHead->setDirection(mobile && !phone ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
        m_chartHead->addWidget(m_chartTitle, phone ? 0 : 1);
        // With no alignment the legend fills its cell and can wrap across it; AlignRight holds it
        // to its own width at the right.
        m_chartHead->addWidget(m_legendHost, phone ? 1 : 0, mobile || phone ? Qt::Alignment() : Qt::AlignRight);
        if (changed)
            rebuild();
    }
    // Outside the form check, because the width can change while the form stays the same.
    fitMatrix();
}

void AnalysisRatiosTab::fitMatrix()
{
    const int available = m_matrixScroll->viewport()->width();
    // Compact with a 380 viewport gives a width of 620 and adds the bar's height below; with a 700
    // viewport it gives 700 and no bar. When not compact the table takes the viewport's width, so
    // no bar is counted.
    const int width = m_matrix->isCompact() ? std::max(620, available) : available;
    m_matrix->setFixedSize(width, m_matrix->sizeHint().height());
    m_matrixScroll->setFixedHeight(m_matrix->height() +
                                   (width > available ? m_matrixScroll->horizontalScrollBar()->sizeHint().height() : 0));
}

bool AnalysisRatiosTab::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_matrixScroll && event->type() == QEvent::Resize)
        fitMatrix();
    // The event goes on to the scroll area, which still has to lay itself out.
    return QWidget::eventFilter(watched, event);
}

void AnalysisRatiosTab::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void AnalysisRatiosTab::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The constructor's run came before the tab had its real size, so the form is worked out again
    // on show.
    relayout();
}

}  // namespace kiv
