/*
 * Turns the money and shop data into twelve figure tiles, with separate paths for data, form and
 * language. A change of data queues one recompute, which gathers the inputs, computes on a worker
 * and stores the result in m_kpis; applyTiles then writes the tiles from it. A change of size goes
 * through relayout, which keeps the current form in m_form and rewrites texts and tiles only when
 * the phone flag changed. A change of language rewrites the texts from the same m_kpis without
 * computing again. The widgets are built once, before the first relayout, and afterwards only
 * refilled or moved.
 */
#include "financial_screen.h"

#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/preview/device_capabilities.h"
#include "core/theme/app_colors.h"
#include "core/utils/clock.h"
#include "core/utils/detach.h"
#include "features/accounts/data/rbac_provider.h"
#include "features/clients_registry/data/clients_provider.h"
#include "features/financial_center/data/financial_provider.h"
#include "features/financial_center/screens/financial_entry_dialogs.h"
#include "features/financial_center/screens/financial_settings_dialog.h"
#include "features/financial_center/utils/financial_tiles.h"
#include "features/financial_center/widgets/financial_action_button.h"
#include "features/financial_center/widgets/financial_kpi_tile.h"
#include "features/financial_center/widgets/financial_tier_header.h"
#include "features/financial_center/widgets/financial_tile_row.h"
#include "widgets/busy_spinner.h"
#include "widgets/glass_nav_bar.h"
#include "widgets/navigator.h"
#include "widgets/unified_top_action_bar.h"
#include "widgets/view_size.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace kiv {

namespace {

using Tile = FinancialScreen::Tile;

// Kept in the order of the Tile enum, because buildBody indexes it by tile number to form the
// object names: index 3 is Tile::annualDues and gives fc_tile_annual_dues. A new Tile needs its
// key at the same position, or the names shift and the last index runs past the array.
const char* const kTileKeys[] = {"opening",      "closing",       "annual_income", "annual_dues",
                                 "annual_expenses", "annual_profit", "month_income",  "month_dues",
                                 "month_expenses",  "month_profit",  "today_income",  "today_expenses"};

// What a tile shows, apart from its period. Colour, icon and phone label are chosen by it, so the
// income of the year, the month and today look alike.
enum class Kind { opening, closing, income, dues, expenses, profit };

Kind kindOf(Tile t)
{
    switch (t) {
    case Tile::opening: return Kind::opening;
    case Tile::closing: return Kind::closing;
    case Tile::annualIncome:
    case Tile::monthIncome:
    case Tile::todayIncome: return Kind::income;
    case Tile::annualDues:
    case Tile::monthDues: return Kind::dues;
    case Tile::annualExpenses:
    case Tile::monthExpenses:
    case Tile::todayExpenses: return Kind::expenses;
    // Takes the two profit tiles, annualProfit and monthProfit, and also any value without a case:
    // a new Tile left out above would be drawn as a profit.
    default: return Kind::profit;
    }
}

// Picks the figure that belongs to a tile. The names do not match one to one: opening and closing
// read the month's balances, and monthDues reads monthClosingDue, while the month's opening due
// appears only in that tile's subtitle.
double amountOf(Tile t, const DashboardKpis& k)
{
    switch (t) {
    case Tile::opening: return k.monthOpening;
    case Tile::closing: return k.monthClosing;
    case Tile::annualIncome: return k.annualIncome;
    case Tile::annualDues: return k.annualDues;
    case Tile::annualExpenses: return k.annualExpenses;
    case Tile::annualProfit: return k.annualNet;
    case Tile::monthIncome: return k.monthIncome;
    case Tile::monthDues: return k.monthClosingDue;
    case Tile::monthExpenses: return k.monthExpenses;
    case Tile::monthProfit: return k.monthNet;
    case Tile::todayIncome: return k.todayIncome;
    case Tile::todayExpenses: return k.todayExpenses;
    default: return 0;
    }
}

QString labelOf(Tile t, const AppStrings& s)
{
    switch (t) {
    case Tile::opening: return s.openingBalance();
    case Tile::closing: return s.closingBalanceLive();
    case Tile::annualIncome: return s.annualTotalIncome();
    case Tile::annualDues: return s.annualOutstandingDues();
    case Tile::annualExpenses: return s.annualTotalExpenses();
    case Tile::annualProfit: return s.annualNetProfit();
    case Tile::monthIncome: return s.monthlyTotalIncome();
    case Tile::monthDues: return s.monthlyOutstandingDues();
    case Tile::monthExpenses: return s.monthlyTotalExpenses();
    case Tile::monthProfit: return s.monthlyNetProfit();
    case Tile::todayIncome: return s.todaysIncome();
    case Tile::todayExpenses: return s.todaysExpenses();
    default: return {};
    }
}

// Labels for the phone form, chosen by kind: annualIncome, monthIncome and todayIncome all read
// Income, and the tier header above them tells the period.
QString phoneLabelOf(Tile t, const AppStrings& s)
{
    switch (kindOf(t)) {
    case Kind::income: return s.s(QStringLiteral("Income"), QStringLiteral("الدخل"));
    case Kind::expenses: return s.s(QStringLiteral("Expenses"), QStringLiteral("المصروفات"));
    case Kind::dues: return s.outstanding();
    case Kind::profit: return s.netProfit();
    // Opening and closing stand in the anchor row, which has no tier header to explain them, so
    // they keep their full label.
    default: return labelOf(t, s);
    }
}

// The second text of a tile: a fixed phrase, the label of the period, or for dues the amount
// brought in from before. The phone form does not call it, since applyTiles sets no subtitle
// there.
QString subtitleOf(Tile t, const DashboardKpis& k, const AppStrings& s)
{
    switch (t) {
    case Tile::opening: return s.priorMonthClose();
    case Tile::closing: return s.liveBudget();
    case Tile::annualIncome: return s.cumulativeAnnual();
    // Only the formatted value goes into the sentence; the alert text that kpiTileValue also
    // returns is dropped here.
    case Tile::annualDues: return s.carriedFromLastYearLabel(kpiTileValue(k.carriedDues, false, s).value);
    case Tile::annualExpenses: return s.s(QStringLiteral("Cumulative Annual"), QStringLiteral("التراكمي السنوي"));
    case Tile::monthIncome:
    case Tile::monthExpenses: return k.monthLabel;
    case Tile::monthDues: return s.monthOpeningDueLabel(kpiTileValue(k.monthOpeningDue, false, s).value);
    case Tile::todayIncome:
    case Tile::todayExpenses: return k.todayLabel;
    default: return s.incomeMinusExp();
    }
}

QColor accentOf(Kind kind)
{
    switch (kind) {
    case Kind::opening: return AppColors::financeOpening;
    case Kind::closing: return AppColors::financeClosing;
    case Kind::income: return AppColors::financeIncome;
    case Kind::expenses: return AppColors::financeExpense;
    case Kind::dues: return AppColors::financeDues;
    case Kind::profit: return AppColors::financeProfit;
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
    // when a new Kind lacks its colour.
    return AppColors::financeProfit;
}

// The amount matters only for a profit, where its sign picks the arrow: 0 and 250 give
// trending_up, -1 gives trending_down.
QString iconOf(Kind kind, double amount)
{
    switch (kind) {
    case Kind::opening: return QStringLiteral("account_balance");
    case Kind::closing: return QStringLiteral("account_balance_wallet");
    case Kind::income: return QStringLiteral("payments");
    case Kind::expenses: return QStringLiteral("receipt_long");
    case Kind::dues: return QStringLiteral("storefront");
    case Kind::profit: return amount >= 0 ? QStringLiteral("trending_up") : QStringLiteral("trending_down");
    }
    return {};
}

std::vector<QColor> gradientOf(const std::array<QColor, 2>& colours) { return {colours[0], colours[1]}; }

}  // namespace

// The order matters: buildHeader and buildBody create the widgets that the later calls write to,
// and relayout precedes applyTexts because labels depend on m_form. recompute is called directly
// rather than queued, so the first job has started, or the spinner is set, before the constructor
// returns.
FinancialScreen::FinancialScreen(Services services, QWidget* parent)
    : QWidget(parent),
      m_finances(services.finances),
      m_clients(services.clients),
      m_rbac(services.rbac),
      m_locale(services.locale),
      m_approvals(services.approvals),
      m_navigator(services.navigator),
      m_syncNow(std::move(services.syncNow)),
      m_analyticsPage(std::move(services.analyticsPage))
{
    setObjectName(QStringLiteral("financial_screen"));
    setProperty("role", QStringLiteral("page"));
    setAttribute(Qt::WA_StyledBackground);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_rail = new GlassNavBar(m_navigator, m_locale, NavPillar::finance);
    m_rail->setObjectName(QStringLiteral("fc_nav_rail"));
    row->addWidget(m_rail);
    auto* content = new QWidget;
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    row->addWidget(content, 1);

    buildHeader();
    buildBody();

    auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // F5 is heard only while the focus is in this screen or one of its children, so it does not
    // refresh from another window.
    f5->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f5, &QShortcut::activated, this, [this] { detach(refresh()); });

    // Money and shops both feed the figures and share one queued recompute. The session touches
    // only the two action buttons, the language only the texts.
    connect(&m_finances, &FinancialProvider::changed, this, &FinancialScreen::scheduleRecompute);
    connect(&m_clients, &ClientsProvider::changed, this, &FinancialScreen::scheduleRecompute);
    connect(&m_rbac, &RbacProvider::changed, this, &FinancialScreen::updateActions);
    connect(&m_locale, &LocaleProvider::changed, this, &FinancialScreen::applyTexts);
    // Forced, so that every part is laid out once even when the first form equals the all-false
    // default of m_form.
    relayout(true);
    applyTexts();
    recompute();
    updateActions();
}

// Makes the three buttons before the header that takes them. Their texts are empty here;
// applyHeaderTexts fills them, as they depend on the form and the language.
void FinancialScreen::buildHeader()
{
    const QColor accent = AppColors::financePillar;
    m_settings = UnifiedTopActionBar::secondaryButton(accent, false, false, QStringLiteral("settings"), QString(),
                                                      [this] { detach(openSettings()); });
    m_settings->setObjectName(QStringLiteral("fc_settings"));
    // The page function is called at the press, so no analytics page is built along with this
    // screen.
    m_reports = UnifiedTopActionBar::secondaryButton(accent, false, false, QStringLiteral("analytics"), QString(), [this] {
        if (m_analyticsPage)
            m_navigator.push(m_analyticsPage(), QStringLiteral("FinancialAnalyticsScreen"));
    });
    m_reports->setObjectName(QStringLiteral("fc_reports"));
    m_refresh = UnifiedTopActionBar::secondaryButton(accent, false, false, QStringLiteral("refresh"), QString(),
                                                     [this] { detach(refresh()); });
    m_refresh->setObjectName(QStringLiteral("fc_refresh"));
    m_header = new UnifiedTopActionBar(accent, QString(), {}, {m_settings, m_reports, m_refresh}, false);
    m_header->setObjectName(QStringLiteral("fc_header"));
    m_column->addWidget(m_header);
}

// Builds both pages of the stack and leaves the spinner in front: the first widget added to a
// QStackedWidget becomes the current one, and only a result arriving in recompute switches to the
// scroll page.
void FinancialScreen::buildBody()
{
    m_body = new QStackedWidget;
    m_body->setObjectName(QStringLiteral("fc_body"));
    m_spinnerPage = new QWidget;
    m_spinnerPage->setObjectName(QStringLiteral("fc_loading"));
    auto* spinnerColumn = new QVBoxLayout(m_spinnerPage);
    auto* spinner = new BusySpinner(AppColors::financePillar, 3);
    spinner->setObjectName(QStringLiteral("fc_spinner"));
    spinnerColumn->addWidget(spinner, 0, Qt::AlignCenter);
    m_body->addWidget(m_spinnerPage);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("fc_scroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The page takes the width of the viewport and no horizontal bar appears, so the rows have to
    // fit themselves into whatever width there is.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("fc_page"));
    m_content = new QVBoxLayout(page);
    m_content->setSpacing(14);
    m_scroll->setWidget(page);
    m_body->addWidget(m_scroll);

    // All tiles exist before any row is filled, since the rows below pick theirs out of m_tiles.
    for (std::size_t i = 0; i < m_tiles.size(); ++i) {
        m_tiles[i] = new FinancialKpiTile;
        m_tiles[i]->setObjectName(QStringLiteral("fc_tile_") + QLatin1String(kTileKeys[i]));
    }
    // The Tile value is the index into m_tiles, so the rows can name their tiles while the array
    // keeps the order of the enum.
    auto tilesOf = [this](std::initializer_list<Tile> tiles) {
        std::vector<QWidget*> out;
        for (Tile t : tiles)
            out.push_back(m_tiles[std::size_t(t)]);
        return out;
    };
    m_anchorRow = new FinancialTileRow(2);
    m_anchorRow->setObjectName(QStringLiteral("fc_anchor_row"));
    m_anchorRow->setTiles(tilesOf({Tile::opening, Tile::closing}));
    const std::array<std::vector<QWidget*>, 3> tiers{
        tilesOf({Tile::annualIncome, Tile::annualDues, Tile::annualExpenses, Tile::annualProfit}),
        tilesOf({Tile::monthIncome, Tile::monthDues, Tile::monthExpenses, Tile::monthProfit}),
        tilesOf({Tile::todayIncome, Tile::todayExpenses})};
    static const char* const tierKeys[] = {"ytd", "month", "today"};
    // Headers, rows, keys and tile lists share one index: 0 the year, 1 the month, 2 today. The
    // number given to a row matches its tiles: 4 for the first two tiers, 2 for today.
    for (std::size_t i = 0; i < 3; ++i) {
        m_tierHeaders[i] = new FinancialTierHeader;
        m_tierHeaders[i]->setObjectName(QStringLiteral("fc_tier_") + QLatin1String(tierKeys[i]));
        m_tierRows[i] = new FinancialTileRow(i < 2 ? 4 : 2);
        m_tierRows[i]->setObjectName(QStringLiteral("fc_row_") + QLatin1String(tierKeys[i]));
        m_tierRows[i]->setTiles(tiers[i]);
    }

    m_actions = new QWidget;
    m_actions->setObjectName(QStringLiteral("fc_actions"));
    auto* actionsRow = new QHBoxLayout(m_actions);
    actionsRow->setContentsMargins(0, 0, 0, 0);
    m_addIncome = new FinancialActionButton(QStringLiteral("add_circle"), gradientOf(AppColors::financeIncomeAction));
    m_addIncome->setObjectName(QStringLiteral("fc_add_income"));
    m_addExpense = new FinancialActionButton(QStringLiteral("remove_circle"), gradientOf(AppColors::financeExpenseAction));
    m_addExpense->setObjectName(QStringLiteral("fc_add_expense"));
    actionsRow->addWidget(m_addIncome, 1);
    actionsRow->addWidget(m_addExpense, 1);

    // The order: actions (phone), anchors, the three tiers, actions (elsewhere).
    m_content->addWidget(m_anchorRow);
    for (std::size_t i = 0; i < 3; ++i) {
        m_content->addSpacing(6);
        m_content->addWidget(m_tierHeaders[i]);
        m_content->addWidget(m_tierRows[i]);
    }
    m_content->addSpacing(10);
    m_content->addWidget(m_actions);
    // The stretch must stay the last item: it takes the spare height below the content, and
    // relayout finds the place of the actions by counting back from the end.
    m_content->addStretch(1);
    m_column->addWidget(m_body, 1);
}

bool FinancialScreen::isShowingSpinner() const { return m_body->currentWidget() == m_spinnerPage; }

// Runs at construction and at each language change. It ends with applyTiles because labels and
// formatted amounts come from AppStrings too; the figures in m_kpis are reused as they are.
void FinancialScreen::applyTexts()
{
    const AppStrings s = AppStrings::of(m_locale);
    // Children without a direction of their own inherit this one, so the row layouts are mirrored
    // for Arabic.
    setLayoutDirection(s.isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    m_header->setTitle(s.s(QStringLiteral("Financial Center"), QStringLiteral("المركز المالي")));
    applyHeaderTexts();
    m_tierHeaders[0]->setTitle(s.ytdSectionTitle());
    m_tierHeaders[1]->setTitle(s.monthSectionTitle());
    m_tierHeaders[2]->setTitle(s.todaySectionTitle());
    m_addIncome->setText(s.addIncome());
    m_addIncome->setAccessibleName(s.addIncome());
    m_addExpense->setText(s.addExpense());
    m_addExpense->setAccessibleName(s.addExpense());
    applyTiles();
}

// Depends on both the language and m_form.phone, which is why applyTexts and relayout each call
// it.
void FinancialScreen::applyHeaderTexts()
{
    // A phone's compact header shares its width between the three buttons: too little for a
    // label each, so they show their icons and keep the words as tip and accessible name.
    const AppStrings s = AppStrings::of(m_locale);
    const std::pair<QAbstractButton*, QString> buttons[] = {
        {m_settings, s.settings()}, {m_reports, s.pillarReports()}, {m_refresh, s.refresh()}};
    for (const auto& [button, label] : buttons) {
        button->setText(m_form.phone ? QString() : label);
        button->setToolTip(m_form.phone ? label : QString());
        button->setAccessibleName(label);
    }
}

// Several changes in one turn of the event loop cost one recompute: if the money holder signals
// three times and the shops once, the first call queues the timer and the other three return at
// the flag.
void FinancialScreen::scheduleRecompute()
{
    if (m_recomputeQueued)
        return;
    m_recomputeQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the call, so a change signalled while recompute runs queues another pass
        // instead of being dropped.
        m_recomputeQueued = false;
        recompute();
    });
}

void FinancialScreen::recompute()
{
    // Nothing is computed while sources are still loading. This path starts no timer of its own,
    // so the screen relies on a changed signal at the end of loading to come back here.
    if (m_finances.isLoading()) {
        m_body->setCurrentWidget(m_spinnerPage);
        return;
    }
    // The figures pass over the whole history: on a worker, over the lists as they are now. The
    // spinner stays until the first figures arrive.
    auto job = [inputs = DashboardKpis::Inputs::of(m_finances, m_clients.shops(), clock().now())] {
        // Reads only the captured inputs. Their time was taken once, when the job was made, so a
        // day or month that turns during the computation cannot split the figures between two
        // periods.
        return DashboardKpis::compute(inputs);
    };
    // The page in front stays as it is until this callback runs, so a later recompute leaves the
    // old figures readable meanwhile. m_kpis has to be replaced before applyTiles, which reads it.
    m_kpiJob.run(std::move(job), [this](DashboardKpis kpis) {
        ++m_recomputes;
        m_kpis = std::move(kpis);
        m_body->setCurrentWidget(m_scroll);
        applyTiles();
    });
}

// Fills all tiles anew from m_kpis, the language and m_form. During construction it runs on
// default figures, which are not seen because the spinner page is in front.
void FinancialScreen::applyTiles()
{
    const AppStrings s = AppStrings::of(m_locale);
    for (int i = 0; i < tileCount; ++i) {
        const auto t = Tile(i);
        const Kind kind = kindOf(t);
        const double amount = amountOf(t, m_kpis);
        // Dues pass false as the second argument and every other kind passes true. subtitleOf
        // passes false for its dues amounts as well; keep the two in step.
        const KpiTileValue shown = kpiTileValue(amount, kind != Kind::dues, s);
        FinancialKpiTileData d;
        d.label = m_form.phone ? phoneLabelOf(t, s) : labelOf(t, s);
        d.value = shown.value;
        d.alertText = shown.alertText;
        // Takes the raw amount, not the formatted text, because the sign decides the profit icon.
        d.icon = iconOf(kind, amount);
        d.accent = accentOf(kind);
        if (!m_form.phone)
            d.subtitle = subtitleOf(t, m_kpis, s);
        if (kind == Kind::dues)
            d.tooltip = s.outstandingDues();
        d.prominent = kind == Kind::opening || kind == Kind::closing;
        d.scale = m_form.phone ? 0.9 : 1.0;
        d.compact = m_form.phone;
        m_tiles[std::size_t(i)]->setData(std::move(d));
    }
}

// Sets both actions anew at every session change, so a right gained or lost takes effect without
// rebuilding the buttons. The right is tested here, when the action is set; openAddIncome and
// openAddExpense test none themselves.
void FinancialScreen::updateActions()
{
    // A button whose right fails gets no action: grey and deaf to taps.
    QPointer<FinancialScreen> self(this);
    // Takes the opener as a pointer to member, so one helper serves both buttons. An empty
    // function stands for no action.
    auto actionIf = [self](bool allowed, QCoro::Task<void> (FinancialScreen::*open)()) -> std::function<void()> {
        if (!allowed)
            return {};
        // The callable is handed to the button, so it holds a QPointer instead of a bare this and
        // does nothing once the screen is gone.
        return [self, open] {
            if (self)
                detach((self.data()->*open)());
        };
    };
    m_addIncome->setAction(actionIf(m_rbac.canAct(SystemPermission::canRecordIncome), &FinancialScreen::openAddIncome));
    m_addExpense->setAction(actionIf(m_rbac.canAct(SystemPermission::canRecordExpenses), &FinancialScreen::openAddExpense));
}

// Called for every resize, but returns early while the form is the same: widening a window within
// one width class moves and rewrites nothing here.
void FinancialScreen::relayout(bool force)
{
    const QSizeF view = viewSize(this);
    Form form;
    form.phone = AndroidUi::isPhone(view);
    form.landscape = AndroidUi::isPhoneLandscape(view);
    form.mobile = screenTypeOf(view.width()) == ScreenType::mobile;
    if (!force && m_formSet && form == m_form)
        return;
    m_formSet = true;
    // Has to be worked out before the next line overwrites m_form, the only record of the previous
    // form.
    const bool phoneChanged = form.phone != m_form.phone;
    m_form = form;

    // Margins and the compact header follow the width class, while the order of the actions
    // follows the phone flag: a form that is mobile but not phone gets the small margins and still
    // has its actions last.
    const int side = form.mobile ? 12 : 24;
    m_content->setContentsMargins(side, form.mobile ? 12 : 18, side, 24);
    m_header->setCompact(form.mobile);
    const FinancialActionSizes sizes = FinancialActionSizes::of(form.phone, form.landscape, form.mobile);
    m_addIncome->setSizes(sizes.height, sizes.iconSize, sizes.fontSize);
    m_addExpense->setSizes(sizes.height, sizes.iconSize, sizes.fontSize);
    m_actions->layout()->setSpacing(sizes.gap);
    for (FinancialTierHeader* header : m_tierHeaders)
        header->setScale(form.phone ? 0.9 : 1.0);

    // The actions stand first on a phone, last elsewhere.
    if (form.phone != m_actionsFirst || force) {
        // Taken out first, so the count below no longer includes the actions. Twelve items then
        // remain: the anchor row, nine for the tiers, a spacing and the stretch. Inserting at 12 -
        // 1 = 11 puts the actions just before the stretch.
        m_content->removeWidget(m_actions);
        if (form.phone)
            m_content->insertWidget(0, m_actions);
        else
            m_content->insertWidget(m_content->count() - 1, m_actions);
        m_actionsFirst = form.phone;
    }
    // Only the phone flag decides between words and icons in the header and between short and full
    // tile labels, so a change of landscape or width class alone skips both.
    if (phoneChanged || force) {
        applyHeaderTexts();
        applyTiles();
    }
}

void FinancialScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void FinancialScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The form is taken again here, as the view may differ from the one measured in the
    // constructor, before the screen stood in its window.
    relayout();
    if (m_firstShown)
        return;
    // Set at once, so showing the screen again later starts no second automatic refresh.
    m_firstShown = true;
    // After the first frame, if still shown.
    QTimer::singleShot(0, this, [this] {
        if (isVisible())
            detach(refresh());
    });
}

// m_refreshing spans the whole run, across the suspension, so the button, F5 and the first show
// share one run. They all act on the GUI thread, so a plain bool is enough.
QCoro::Task<void> FinancialScreen::refresh()
{
    if (m_refreshing)
        co_return;
    m_refreshing = true;
    // The screen can be destroyed while the refresh is suspended, so after the co_await no member
    // may be touched until this pointer has been tested.
    QPointer<FinancialScreen> self(this);
    co_await FinancialUiUtils::refreshFinancialState(m_finances, m_syncNow);
    if (!self)
        co_return;
    m_refreshing = false;
    ++m_refreshesDone;
}

// The opening balance is read at the press, so the dialog starts from the present value. Nothing
// follows the co_await, so no member is used after the dialog ends and no pointer test is needed;
// the two openers below work the same way.
QCoro::Task<void> FinancialScreen::openSettings()
{
    co_await showFinancialSettingsDialog(this, m_finances, m_rbac, m_approvals, m_locale, m_finances.openingBalance());
}

QCoro::Task<void> FinancialScreen::openAddIncome() { co_await showAddIncomeDialog(this, m_finances, m_locale); }

QCoro::Task<void> FinancialScreen::openAddExpense() { co_await showAddExpenseDialog(this, m_finances, m_locale); }

}  // namespace kiv
