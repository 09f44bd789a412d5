/*
 * Shows one year of the finances in three tabs and keeps the tabs current. A change signal leads
 * through scheduleRecompute() and recompute() to readYear(), which gathers its inputs on the UI
 * thread, computes on a worker and, once back, swaps the results into members. handOut() then
 * marks the made tabs as stale and feeds the one in view; ensurePage() makes or feeds another when
 * it is opened. The tabs are fed from m_ledger, m_matrix, m_rows and m_months, so these must be
 * replaced before handOut() runs. The header is built once and rearranged by applyForm() when the
 * window's form changes.
 */
#include "financial_analytics_screen.h"

#include "core/layout/screen_type.h"
#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/preview/device_capabilities.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/detach.h"
#include "core/utils/release_off_thread.h"
#include "core/utils/worker_job.h"
#include "features/clients_registry/data/clients_provider.h"
#include "features/financial_center/data/financial_provider.h"
#include "features/financial_center/screens/tabs/analysis_ratios_tab.h"
#include "features/financial_center/screens/tabs/detailed_transactions_tab.h"
#include "features/financial_center/screens/tabs/general_performance_tab.h"
#include "features/financial_center/utils/general_performance_matrix.h"
#include "widgets/glass_nav_bar.h"
#include "widgets/kiv_tab_controller_slicer.h"
#include "widgets/navigator.h"
#include "widgets/ui_font.h"
#include "widgets/view_size.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kiv {

namespace {

// The button has no parent yet; it gets one when applyForm() puts it into the title row, whose
// layout belongs to the header.
QToolButton* iconButton(const char* name, const QString& icon)
{
    auto* b = new QToolButton;
    b->setObjectName(QLatin1String(name));
    b->setIcon(MaterialIcons::icon(icon, AppColors::iconInk));
    b->setIconSize({22, 22});
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

}  // namespace

// The year is taken from the provider once, here: a later change of the selected year does not
// move an open screen. m_finances is declared before m_year, so it is already bound when m_year is
// initialised from it.
FinancialAnalyticsScreen::FinancialAnalyticsScreen(Services services, QWidget* parent)
    : QWidget(parent),
      m_finances(services.finances),
      m_clients(services.clients),
      m_locale(services.locale),
      m_navigator(services.navigator),
      m_syncNow(std::move(services.syncNow)),
      m_year(m_finances.selectedYear())
{
    setObjectName(QStringLiteral("financial_analytics_screen"));
    setProperty("role", QStringLiteral("page"));
    setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_rail = new GlassNavBar(m_navigator, m_locale, NavPillar::finance);
    m_rail->setObjectName(QStringLiteral("fa_nav_rail"));
    row->addWidget(m_rail);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    row->addWidget(content, 1);

    m_header = new QWidget;
    m_header->setObjectName(QStringLiteral("fa_header"));
    m_header->setProperty("role", QStringLiteral("reportsHeader"));
    m_header->setAttribute(Qt::WA_StyledBackground);
    m_headerColumn = new QVBoxLayout(m_header);
    m_titleRow = new QHBoxLayout;
    m_titleRow->setSpacing(8);
    m_back = iconButton("fa_back", QStringLiteral("arrow_back"));
    m_back->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(m_back, &QAbstractButton::clicked, this, [this] { m_navigator.pop(); });
    m_title = new QLabel;
    m_title->setObjectName(QStringLiteral("fa_title"));
    m_title->setTextFormat(Qt::PlainText);
    m_refresh = iconButton("fa_refresh", QStringLiteral("refresh"));
    connect(m_refresh, &QAbstractButton::clicked, this, [this] { detach(refresh()); });
    m_badge = new QLabel;
    m_badge->setObjectName(QStringLiteral("fa_year_badge"));
    m_badge->setProperty("role", QStringLiteral("financeBadge"));
    m_badge->setTextFormat(Qt::PlainText);
    m_badge->setFont(uiFont(13, QFont::Bold));
    // Starts without items; applyTexts() supplies them, so that the labels follow the language.
    m_strip = new KivTabControllerSlicer({}, KivSlicerTheme::emeraldGreen);
    m_strip->setObjectName(QStringLiteral("fa_tab_strip"));
    m_headerColumn->addLayout(m_titleRow);
    column->addWidget(m_header);
    auto* divider = new QFrame;
    divider->setProperty("role", QStringLiteral("divider"));
    column->addWidget(divider);

    m_pages = new QStackedWidget;
    m_pages->setObjectName(QStringLiteral("fa_pages"));
    // Empty holders fix the page numbers from the start: page 2 exists and can be selected before
    // the tab that will live in it is made.
    for (std::size_t i = 0; i < 3; ++i) {
        m_holders[i] = new QWidget;
        m_holders[i]->setObjectName(QStringLiteral("fa_page_%1").arg(i));
        auto* holderLayout = new QVBoxLayout(m_holders[i]);
        holderLayout->setContentsMargins(0, 0, 0, 0);
        m_pages->addWidget(m_holders[i]);
    }
    column->addWidget(m_pages, 1);
    m_strip->bind(m_pages);
    // Connected after the holders are added, so the move to page 0 made by the first addWidget is
    // not heard. The first tab is made from showEvent() instead.
    connect(m_pages, &QStackedWidget::currentChanged, this, &FinancialAnalyticsScreen::ensurePage);

    connect(&m_finances, &FinancialProvider::changed, this, &FinancialAnalyticsScreen::scheduleRecompute);
    connect(&m_locale, &LocaleProvider::changed, this, &FinancialAnalyticsScreen::applyTexts);
    applyTexts();
    // The narrowest form until the window's size is known: a window never shrinks back from its
    // first minimum.
    applyForm(false, true);
    recompute();
}

void FinancialAnalyticsScreen::applyTexts()
{
    // Runs again on each language change. It renews only this screen's own texts and starts no
    // read, so m_matrix keeps the month names it was built with; m_matrixLanguage tells the
    // general tab which language that was.
    const AppStrings s = AppStrings::of(m_locale);
    setLayoutDirection(s.isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    m_title->setText(s.reportsAnalytics());
    m_refresh->setToolTip(s.refresh());
    m_refresh->setAccessibleName(s.refresh());
    m_back->setToolTip(s.s(QStringLiteral("Back"), QStringLiteral("رجوع")));
    m_back->setAccessibleName(m_back->toolTip());
    // The year keeps its own direction inside an Arabic sentence.
    m_badge->setText(s.fiscalYearLabel() + QStringLiteral(": ") + QChar(0x2066) + QString::number(m_year) + QChar(0x2069));
    m_strip->slicer()->setItems({{s.tabGeneralPerformance(), QStringLiteral("analytics")},
                                 {s.tabAnalysisRatios(), QStringLiteral("pie_chart")},
                                 {s.tabDetailedTransactions(), QStringLiteral("receipt")}});
    m_strip->slicer()->setSelectedIndex(m_pages->currentIndex());
}

int FinancialAnalyticsScreen::currentTab() const { return m_pages->currentIndex(); }

// The stack's signal does the rest through ensurePage(). An index outside the stack, or the one
// already shown, changes nothing.
void FinancialAnalyticsScreen::showTab(int index) { m_pages->setCurrentIndex(index); }

// Merges a burst of changes: five signals in one turn of the event loop queue one recompute. With
// the screen as the timer's context, a queued call is dropped if the screen goes first.
void FinancialAnalyticsScreen::scheduleRecompute()
{
    if (m_recomputeQueued)
        return;
    m_recomputeQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the work, so that a change signalled during recompute() queues another
        // one instead of being lost.
        m_recomputeQueued = false;
        recompute();
    });
}

void FinancialAnalyticsScreen::recompute()
{
    // Counts reads started, not delivered: of three reads overlapping on the worker, only the last
    // can raise m_readsDelivered, while this rises by three.
    ++m_recomputes;
    detach(readYear());
}

QCoro::Task<void> FinancialAnalyticsScreen::readYear()
{
    // The number of this read. If read 4 is still on the worker when read 5 starts, m_readsAsked
    // is 5, so read 4 finds 4 != 5 on its return and is dropped, whichever of the two finishes
    // first.
    const int asked = ++m_readsAsked;
    // The names of the shops as they are now; a later shop of the same id wins.
    QHash<QString, QString> names;
    for (const Shop& shop : *m_clients.shops())
        names.insert(shop.id, shop.name);
    const AppStrings s = AppStrings::of(m_locale);
    // The detailed list's month and type of this moment: its rows are split out on the worker too.
    std::optional<std::pair<MonthStepper, TransactionTypeFilter>> shown;
    // Without the detailed tab there is no month to prepare; the tab then gets the bare rows when
    // it is made.
    if (m_detailed)
        shown.emplace(m_detailed->stepper(), m_detailed->typeFilter());
    struct Read {
        std::vector<AnnualLedgerRow> ledger;
        GeneralPerformanceMatrix matrix;
        std::shared_ptr<const std::vector<AnalyticsRow>> rows;
        std::shared_ptr<const std::vector<int>> months;
        std::optional<PreparedMonth> prepared;
    };
    // The screen may be deleted during the wait below, so after it no member may be touched until
    // this pointer has been checked.
    QPointer<FinancialAnalyticsScreen> self(this);
    // The holder's lists of this moment, read on a worker. Handed back behind a pointer: the
    // future keeps its own copy of the result until it goes, and a copy of the month's rows made
    // and freed on the UI thread would cost a frame.
    std::shared_ptr<Read> read = co_await runWorkerJob([source = m_finances.analyticsSource(), year = m_year, names = std::move(names),
                                       monthNames = s.monthAbbreviations(), total = s.matrixTotal(),
                                       average = s.matrixAverage(), shown] {
        // Runs on the worker and uses only its captures, no member of the screen, since those may
        // change or vanish meanwhile.
        auto result = std::make_shared<Read>();
        Read& r = *result;
        // The ledger comes first because the matrix is built from it.
        r.ledger = FinancialProvider::annualLedgerOf(source, year);
        r.matrix = GeneralPerformanceMatrix::build(r.ledger, source.expenses, year, monthNames, total, average);
        // Filled through the raw pointer during the call below, and only afterwards shared as
        // const. The rows and their months must come from the same call, and both must be ready
        // before prepareMonth() reads them.
        auto months = std::make_shared<std::vector<int>>();
        r.rows = std::make_shared<const std::vector<AnalyticsRow>>(
            FinancialProvider::analyticsTransactionsOf(source, year, names, months.get()));
        r.months = std::move(months);
        if (shown)
            r.prepared = DetailedTransactions::prepareMonth(*r.rows, *r.months, year, shown->first, shown->second);
        return result;
    });
    // Gone, or overtaken by a later read: its lists are freed on a worker.
    if (!self || asked != m_readsAsked) {
        // The contents move into a new Read because the future still shares the old one: passing
        // on that pointer would not make the worker its last owner. The test above looks at self
        // first, as m_readsAsked can be read only while the screen lives.
        releaseOffThread(std::make_shared<Read>(std::move(*read)));
        co_return;
    }
    m_ledger = std::move(read->ledger);
    m_matrix = std::make_shared<const GeneralPerformanceMatrix>(std::move(read->matrix));
    // The language of the strings taken before the wait, not the present one. If the user switches
    // from English to Arabic while the worker runs, the matrix still has English month names and
    // is labelled so.
    m_matrixLanguage = s.languageCode();
    // The members take the new lists first, and the replaced ones are let go on a worker, as
    // freeing a year of rows here could hold up the UI.
    releaseOffThread(std::exchange(m_rows, std::move(read->rows)));
    releaseOffThread(std::exchange(m_months, std::move(read->months)));
    ++m_readsDelivered;
    handOut(std::exchange(read->prepared, std::nullopt));
}

// Tabs not made yet are not marked stale, since ensurePage() gives them the newest lists at birth.
// Say the general and detailed tabs exist and the general one is in view: m_stale becomes {true,
// false, true}, then {false, false, true} once tab 0 is fed, and tab 2 gets its rows when opened.
// While the whole screen is hidden nothing is fed; showEvent() catches up.
void FinancialAnalyticsScreen::handOut(std::optional<PreparedMonth> prepared)
{
    // Only the tab in view is brought up to date now: rebuilding the hidden tabs' charts, legends
    // and grids on every change would cost the UI thread a frame for nothing anybody sees.
    m_stale = {m_general != nullptr, m_ratios != nullptr, m_detailed != nullptr};
    // A month not taken yet (the list was hidden) is freed on a worker.
    if (m_preparedForDetailed)
        releaseOffThread(std::make_shared<PreparedMonth>(std::move(*m_preparedForDetailed)));
    m_preparedForDetailed = std::move(prepared);
    if (isVisible())
        bringUpToDate(m_pages->currentIndex());
}

void FinancialAnalyticsScreen::bringUpToDate(int index)
{
    if (index < 0 || index > 2 || !m_stale[std::size_t(index)])
        return;
    // Cleared on delivery, so returning to a tab without a new read in between does not rebuild
    // it.
    m_stale[std::size_t(index)] = false;
    if (index == 0 && m_general)
        m_general->setLedger(m_ledger, m_matrix, m_matrixLanguage);
    else if (index == 1 && m_ratios)
        m_ratios->setLedger(m_ledger, m_year);
    else if (index == 2 && m_detailed)
        m_detailed->setRows(m_rows, m_months, std::exchange(m_preparedForDetailed, std::nullopt));
}

void FinancialAnalyticsScreen::ensurePage(int index)
{
    // A tab selected while the screen is hidden is not made now; showEvent() calls this again for
    // the current page.
    if (index < 0 || index > 2 || !isVisible())
        return;
    // Made inside their holder, so that they take their form from this window at once.
    QWidget* holder = m_holders[std::size_t(index)];
    QWidget* page = nullptr;
    if (index == 0 && !m_general) {
        m_general = new GeneralPerformanceTab(m_finances, m_locale, holder);
        m_general->setLedger(m_ledger, m_matrix, m_matrixLanguage);
        page = m_general;
    } else if (index == 1 && !m_ratios) {
        m_ratios = new AnalysisRatiosTab(m_locale, holder);
        m_ratios->setLedger(m_ledger, m_year);
        page = m_ratios;
    } else if (index == 2 && !m_detailed) {
        m_detailed = new DetailedTransactionsTab(m_locale, m_year, holder);
        m_detailed->setRows(m_rows, m_months);
        page = m_detailed;
    }
    // A tab just made was given its lists in its branch above; one that existed before may have
    // missed a read while hidden.
    if (page)
        holder->layout()->addWidget(page);
    else
        bringUpToDate(index);
}

void FinancialAnalyticsScreen::relayout()
{
    const QSizeF view = viewSize(this);
    const bool singleRow = AndroidUi::isPhoneLandscape(view);
    const bool compact = AndroidUi::isPhone(view) || screenTypeOf(view.width()) == ScreenType::mobile;
    // Most resizes change neither flag and end here. m_formSet lets the first real size through
    // even when it matches the constructor's guess, which was applied without setting it.
    if (m_formSet && singleRow == m_singleRow && compact == m_compact)
        return;
    m_formSet = true;
    applyForm(singleRow, compact);
}

void FinancialAnalyticsScreen::applyForm(bool singleRow, bool compact)
{
    m_singleRow = singleRow;
    m_compact = compact;
    m_strip->slicer()->setDense(singleRow || compact);
    // The single row wins over compact: a phone on its side can be both and gets 16, not 18.
    m_title->setFont(uiFont(singleRow ? 16 : compact ? 18 : 22, QFont::Bold));
    while (m_titleRow->count() > 0)
        m_titleRow->takeAt(0);
    // In the two-row form the strip is an item of the column, so emptying the title row has not
    // taken it out. In the single-row form this finds nothing to remove.
    m_headerColumn->removeWidget(m_strip);
    m_titleRow->addWidget(m_back, 0, Qt::AlignVCenter);
    if (singleRow) {
        // One row: back, the title on one line, Refresh, the strip, the badge.
        m_title->setWordWrap(false);
        // The cap on the title leaves the remaining width to the strip, which has the stretch. The
        // height limit is lifted because the compact form may have set one.
        m_title->setMaximumWidth(190);
        m_title->setMaximumHeight(QWIDGETSIZE_MAX);
        m_titleRow->addWidget(m_title);
        m_titleRow->addWidget(m_refresh, 0, Qt::AlignVCenter);
        m_titleRow->addWidget(m_strip, 1);
        m_titleRow->addWidget(m_badge, 0, Qt::AlignVCenter);
        m_headerColumn->setContentsMargins(8, 4, 12, 4);
    } else {
        // The title wraps when it must; compact, to at most four lines.
        m_title->setWordWrap(true);
        m_title->setMaximumWidth(QWIDGETSIZE_MAX);
        // Depends on the font set above: with a line spacing of 22 the compact limit is 22 * 4 + 4
        // = 92 pixels.
        m_title->setMaximumHeight(compact ? m_title->fontMetrics().lineSpacing() * 4 + 4 : QWIDGETSIZE_MAX);
        m_titleRow->addWidget(m_title, 1);
        m_titleRow->addWidget(m_refresh, 0, Qt::AlignVCenter);
        m_titleRow->addWidget(m_badge, 0, Qt::AlignVCenter);
        m_headerColumn->addWidget(m_strip);
        const int side = compact ? 12 : 24;
        m_headerColumn->setContentsMargins(side, compact ? 8 : 14, side, compact ? 8 : 12);
        m_headerColumn->setSpacing(compact ? 6 : 10);
    }
}

void FinancialAnalyticsScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void FinancialAnalyticsScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The form is settled before the tab is made, because a tab takes its form from this window as
    // it is created.
    relayout();
    ensurePage(m_pages->currentIndex());
    if (m_firstShown)
        return;
    // Later shows, such as coming back from another page, bring the tab up to date but start no
    // refresh.
    m_firstShown = true;
    // After the first frame, if still shown.
    QTimer::singleShot(0, this, [this] {
        if (isVisible())
            detach(refresh());
    });
}

// A call during a running refresh returns at once without waiting for it. No read is started here:
// new figures reach the tabs only through the provider's changed signal.
QCoro::Task<void> FinancialAnalyticsScreen::refresh()
{
    if (m_refreshing)
        co_return;
    m_refreshing = true;
    QPointer<FinancialAnalyticsScreen> self(this);
    co_await FinancialUiUtils::refreshFinancialState(m_finances, m_syncNow);
    if (!self)
        co_return;
    m_refreshing = false;
    ++m_refreshesDone;
}

}  // namespace kiv
