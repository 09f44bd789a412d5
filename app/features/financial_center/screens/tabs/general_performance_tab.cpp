/*
 * Shows one year's finances as a scrolling page: a matrix card above a trend chart and an expense
 * donut. The constructor makes the widgets once; later calls only refill or rearrange them. Data
 * enters through setLedger, which stores it and calls rebuild, and a locale change calls rebuild
 * too. Resizing or showing the tab runs relayout, which derives the form flags from the view size,
 * then applyWidths and placeFrozen. Rebuild reads those flags for the legend and the donut, so
 * they must be up to date before it runs.
 */
#include "general_performance_tab.h"

#include "core/layout/screen_type.h"
#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/preview/device_capabilities.h"
#include "core/theme/app_colors.h"
#include "core/utils/kiv_format.h"
#include "features/financial_center/data/financial_provider.h"
#include "features/financial_center/utils/general_performance_matrix.h"
#include "features/financial_center/widgets/financial_line_chart.h"
#include "features/financial_center/widgets/general_performance_matrix_view.h"
#include "features/financial_center/widgets/shared_expense_pie_chart.h"
#include "widgets/ui_font.h"
#include "widgets/view_size.h"
#include "widgets/wrap_layout.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

namespace kiv {

namespace {

// The label has no parent and no text yet: the layout it is added to gives it an owner, and
// rebuild sets the text in the current language.
QLabel* cardTitle(const char* name)
{
    auto* label = new QLabel;
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setFont(uiFont(17, QFont::Bold));
    return label;
}

QFrame* card(const char* name)
{
    auto* frame = new QFrame;
    frame->setObjectName(QLatin1String(name));
    frame->setProperty("role", QStringLiteral("card"));
    return frame;
}

}  // namespace

GeneralPerformanceTab::GeneralPerformanceTab(FinancialProvider& finances, LocaleProvider& locale, QWidget* parent)
    : QWidget(parent), m_finances(finances), m_locale(locale)
{
    setObjectName(QStringLiteral("general_performance_tab"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("gp_scroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    // The page is fitted to the viewport's width, so only the matrix inside its own card scrolls
    // sideways.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(m_scroll);
    auto* page = new QWidget;
    m_column = new QVBoxLayout(page);
    m_scroll->setWidget(page);

    // The matrix card: its title over the grid, which scrolls sideways when wider than the card.
    m_matrixCard = card("gp_matrix_card");
    m_matrixColumn = new QVBoxLayout(m_matrixCard);
    m_matrixTitle = cardTitle("gp_matrix_title");
    m_matrixColumn->addWidget(m_matrixTitle);
    m_matrixScroll = new QScrollArea;
    m_matrixScroll->setObjectName(QStringLiteral("gp_matrix_scroll"));
    m_matrixScroll->setFrameShape(QFrame::NoFrame);
    m_matrixScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The grid keeps its own width instead of being squeezed into the viewport; otherwise there
    // would be nothing to scroll sideways.
    m_matrixScroll->setWidgetResizable(false);
    m_grid = new GeneralPerformanceMatrixView(false);
    m_matrixScroll->setWidget(m_grid);
    m_matrixColumn->addWidget(m_matrixScroll);
    // The phone's month column stays over the start edge while the grid scrolls.
    m_frozen = new GeneralPerformanceMatrixView(true, m_matrixScroll);
    // Its parent is the scroll area itself and not the scrolled grid, so scrolling does not move
    // it. No layout holds it either: placeFrozen sets its geometry by hand, and relayout shows it
    // on phones.
    m_frozen->hide();
    m_matrixScroll->installEventFilter(this);
    m_column->addWidget(m_matrixCard);

    m_lower = new QWidget;
    m_lowerLayout = new QBoxLayout(QBoxLayout::LeftToRight, m_lower);
    m_lowerLayout->setContentsMargins(0, 0, 0, 0);
    m_chartCard = card("gp_chart_card");
    m_chartColumn = new QVBoxLayout(m_chartCard);
    m_chartTitle = cardTitle("gp_chart_title");
    m_chartColumn->addWidget(m_chartTitle);
    m_chart = new FinancialLineChart(1, 48, [](double v) { return KivFormat::money(v); });
    m_chart->setObjectName(QStringLiteral("gp_trend_chart"));
    m_chartColumn->addWidget(m_chart, 1);
    m_legendHost = new QWidget;
    m_legend = new WrapLayout(16, 8, false, m_legendHost);
    m_chartColumn->addWidget(m_legendHost);
    m_donut = new SharedExpensePieChart;
    m_lowerLayout->addWidget(m_chartCard, 2);
    m_lowerLayout->addWidget(m_donut, 1);
    m_column->addWidget(m_lower);
    // Spare height goes below the cards instead of stretching them.
    m_column->addStretch(1);

    connect(&m_locale, &LocaleProvider::changed, this, &GeneralPerformanceTab::rebuild);
    // This first call sets margins and directions but does not rebuild, as no form was set before.
    // The texts and figures come with setLedger.
    relayout();
}

// The matrix and its language are replaced together with the ledger, so a null matrix also drops
// the old one and makes rebuild compute a new one. A matrix passed in must belong to this ledger:
// only its language is compared, while the trend lines are always taken from the ledger.
void GeneralPerformanceTab::setLedger(std::vector<AnnualLedgerRow> ledger,
                                      std::shared_ptr<const GeneralPerformanceMatrix> matrix, QString language)
{
    m_ledger = std::move(ledger);
    m_matrix = std::move(matrix);
    m_matrixLanguage = std::move(language);
    rebuild();
}

void GeneralPerformanceTab::rebuild()
{
    const AppStrings s = AppStrings::of(m_locale);
    const QStringList months = s.monthAbbreviations();
    const int year = m_finances.selectedYear();
    m_matrixTitle->setText(s.generalPerformanceMatrix());
    m_chartTitle->setText(s.monthlyPerformanceTrend());

    GeneralPerformanceMatrixView::Headers headers;
    headers.month = s.colMonth();
    headers.incomeGroup = s.collectionsOtherIncome();
    headers.duesGroup = s.shopsDueGroup();
    headers.expensesGroup = s.monthlyExpensesHeader();
    headers.netGroup = s.netProfit();
    // One flat list in a fixed order: income, dues, a label for each entry of kAllExpenseTypes,
    // then total expenses and remaining balance. The month heading has its own field.
    headers.labels << s.colIncome() << s.colShopsDue();
    for (const ExpenseType t : kAllExpenseTypes)
        headers.labels << s.expenseLabel(expenseTypeName(t));
    headers.labels << s.colTotalExpenses() << s.colRemainingBalance();
    // Month names and the total and average labels are built into the matrix, so it is reused only
    // in the same language. Built for "en", it survives a change from phone to desktop form but is
    // built again once the locale turns to "ar". A change of the expenses or the selected year
    // alone does not renew it; that takes a setLedger call.
    if (!m_matrix || m_matrixLanguage != s.languageCode()) {
        m_matrix = std::make_shared<const GeneralPerformanceMatrix>(GeneralPerformanceMatrix::build(
            m_ledger, m_finances.expenses(), year, months, s.matrixTotal(), s.matrixAverage()));
        m_matrixLanguage = s.languageCode();
    }
    m_grid->setMatrix(*m_matrix, headers);
    // The frozen column gets the same matrix and headers as the grid, so its rows match the ones
    // it covers.
    m_frozen->setMatrix(*m_matrix, headers);

    const MonthlyTrendSeries series = MonthlyTrendSeries::of(m_ledger);
    m_chart->setMonthLabels(months);
    m_chart->setLines({{AppColors::analyticsIncome, series.income, 3, true, true},
                       {AppColors::analyticsExpense, series.expenses, 3, true, true},
                       {AppColors::analyticsProfit, series.profit, 3, true, false},
                       {AppColors::analyticsDues, series.dues, 3, true, false}});
    // The legend repeats the colours of the four lines above in the same order; a line added or
    // recoloured there needs the same change here.
    fillLegend(m_legend,
               {{s.income(), AppColors::analyticsIncome},
                {s.s(QStringLiteral("Expenses"), QStringLiteral("المصروفات")), AppColors::analyticsExpense},
                {s.legendProfit(), AppColors::analyticsProfit},
                {s.s(QStringLiteral("Outstanding Dues"), QStringLiteral("المستحقات القائمة")), AppColors::analyticsDues}},
               false, m_phone);

    const OrderedMap<ExpenseType, double> distribution = m_finances.getExpenseDistribution(year);
    double total = 0;
    for (const auto& [type, amount] : distribution)
        total += amount;
    // The same condition as `fill` in relayout, so the donut and the chart agree on whether they
    // fill a shared row. It holds for a phone whose view is too wide for the mobile class.
    const bool fill = m_phone && !m_mobile;
    m_donut->setData(distribution, total, [](double v) { return KivFormat::money(v); }, s, fill, m_phone);
}

GeneralPerformanceMatrixView* GeneralPerformanceTab::frozenColumn() const
{
    // Visibility is asked relative to this tab, so the answer is right even while the tab itself
    // is hidden, when isVisible() would be false.
    return m_frozen->isVisibleTo(this) ? m_frozen : nullptr;
}

bool GeneralPerformanceTab::isStacked() const { return m_lowerLayout->direction() == QBoxLayout::TopToBottom; }

void GeneralPerformanceTab::relayout()
{
    const QSizeF view = viewSize(this);
    const bool phone = AndroidUi::isPhone(view);
    const bool landscape = AndroidUi::isPhoneLandscape(view);
    const bool mobile = screenTypeOf(view.width()) == ScreenType::mobile;
    // Margins, directions and alignments are touched only when a form flag changes, or on the
    // first call; an ordinary resize goes straight to the widths.
    if (!m_formSet || phone != m_phone || landscape != m_landscape || mobile != m_mobile) {
        const bool changed = m_formSet;
        m_formSet = true;
        m_phone = phone;
        m_landscape = landscape;
        m_mobile = mobile;
        const int side = mobile || phone ? 12 : 24;
        m_column->setContentsMargins(side, side, side, side);
        // Phone is tested before mobile here, but after it for the gap between chart and donut. A
        // view that is both gets 12 between the cards of the page and 16 between the stacked chart
        // and donut.
        m_column->setSpacing(phone ? 12 : mobile ? 16 : 24);
        const int inset = phone ? 12 : 20;
        m_matrixColumn->setContentsMargins(inset, inset, inset, inset);
        m_chartColumn->setContentsMargins(inset, inset, inset, inset);
        m_legend->setSpacing(phone ? 12 : 16);
        // Mobile: one above the other; a phone sideways: one row of equal heights; else top aligned.
        m_lowerLayout->setDirection(mobile ? QBoxLayout::TopToBottom
                                           : (layoutDirection() == Qt::RightToLeft ? QBoxLayout::RightToLeft
                                                                                   : QBoxLayout::LeftToRight));
        m_lowerLayout->setSpacing(mobile ? 16 : phone ? 12 : 20);
        // In a row the chart takes two thirds and the donut one third, minimum sizes permitting:
        // 920 wide less the gap of 20 gives 600 and 300. Stacked, the factors would divide the
        // height, so they are zero.
        m_lowerLayout->setStretch(0, mobile ? 0 : 2);
        m_lowerLayout->setStretch(1, mobile ? 0 : 1);
        const bool fill = phone && !mobile;
        // An empty alignment lets a card fill its cell, which gives equal heights in the phone's
        // row; AlignTop leaves each card at its own height.
        m_lowerLayout->setAlignment(m_chartCard, fill || mobile ? Qt::Alignment() : Qt::AlignTop);
        m_lowerLayout->setAlignment(m_donut, fill || mobile ? Qt::Alignment() : Qt::AlignTop);
        if (fill) {
            m_chart->setMinimumHeight(200);
            // setFixedHeight in the other branch also sets the maximum, so it has to be lifted
            // here or the chart would stay at its former height after a rotation.
            m_chart->setMaximumHeight(QWIDGETSIZE_MAX);
        } else {
            m_chart->setFixedHeight(phone ? 280 : 300);
        }
        m_frozen->setVisible(phone);
        // The legend and the donut take the form flags as arguments, so a new form needs them
        // filled again.
        if (changed)
            rebuild();
    }
    applyWidths();
}

void GeneralPerformanceTab::applyWidths()
{
    // Adds the card's insets back to the viewport's width: a phone viewport of 336 gives 336 + 24
    // + 2 = 362. The 12 and 20 repeat the insets set in relayout and must change with them.
    const double available = m_matrixScroll->viewport()->width() + 2 * (m_phone ? 12 : 20) + 2;
    const std::vector<double> widths = GeneralPerformanceMatrix::columnWidths(m_phone, available);
    m_grid->setColumnWidths(widths);
    m_frozen->setColumnWidths(widths);
    // Vertical scrolling is off, so the area must be as tall as the whole grid, plus the
    // horizontal bar when the grid is wider than the viewport. The size hints are read after the
    // new widths are set, as they depend on them.
    m_matrixScroll->setFixedHeight(m_grid->sizeHint().height() +
                                   (m_grid->sizeHint().width() > m_matrixScroll->viewport()->width()
                                        ? m_matrixScroll->horizontalScrollBar()->sizeHint().height()
                                        : 0));
    placeFrozen();
}

void GeneralPerformanceTab::placeFrozen()
{
    // isVisible() is also false while the tab is hidden; showEvent then places the column through
    // relayout.
    if (!m_frozen->isVisible())
        return;
    const QRect viewport = m_matrixScroll->viewport()->geometry();
    const int w = m_frozen->sizeHint().width();
    // QRect::right() is the last pixel inside, hence the + 1: a viewport from 0 to 299 and a
    // column of 80 give x = 220, covering 220 to 299. The viewport's geometry is in the scroll
    // area's coordinates, the same as the column's.
    const int x = layoutDirection() == Qt::RightToLeft ? viewport.right() - w + 1 : viewport.left();
    m_frozen->setGeometry(x, viewport.top(), w, m_frozen->sizeHint().height());
    m_frozen->raise();
}

bool GeneralPerformanceTab::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_matrixScroll && event->type() == QEvent::Resize)
        applyWidths();
    // The event is only observed; the base class's answer lets it go on to the scroll area.
    return QWidget::eventFilter(watched, event);
}

void GeneralPerformanceTab::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void GeneralPerformanceTab::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    relayout();
}

}  // namespace kiv
