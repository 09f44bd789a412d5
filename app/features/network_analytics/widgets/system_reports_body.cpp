/*
 * Shows the fleet's access points as a searchable, sortable, paged table that refreshes itself.
 * User actions, the ticker and changes in the loop detector, language or rights end in rebuild,
 * which reads the fleet again, filters and sorts it, cuts out one page and updates the row widgets
 * in place. Nothing is built until the body has been shown and two event-loop passes have gone by;
 * until then rebuild does nothing. An exception during a rebuild switches to an error panel with a
 * retry button. The dialogs, restart and export run as detached work and check that the body still
 * exists before touching it.
 */
#include "system_reports_body.h"

#include "core/domain/accounts/system_permission.h"
#include "core/fleet/modem_fleet_service.h"
#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/network/router_gateway.h"
#include "core/observability/debug_log.h"
#include "core/preview/device_capabilities.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/clock.h"
#include "core/utils/clock_ticker.h"
#include "core/utils/detach.h"
#include "core/utils/kiv_formatters.h"
#include "features/accounts/data/rbac_provider.h"
#include "features/cards/data/voucher_provider.h"
#include "features/clients_registry/data/clients_provider.h"
#include "features/network_analytics/dialogs/ap_connected_users_dialog.h"
#include "features/network_analytics/dialogs/ap_location_dialog.h"
#include "features/network_analytics/dialogs/ap_restart_confirm_dialog.h"
#include "features/network_analytics/services/ap_performance_excel_exporter.h"
#include "features/network_analytics/services/ap_restart.h"
#include "features/network_analytics/widgets/ap_drill_down_panel.h"
#include "features/network_analytics/widgets/ap_view_slicer.h"
#include "features/network_analytics/widgets/report_badges.h"
#include "features/network_analytics/widgets/system_report_table_row_widget.h"
#include "services/export_engine_service.h"
#include "widgets/busy_spinner.h"
#include "widgets/floating_message.h"
#include "widgets/ui_font.h"
#include "widgets/view_size.h"
#include "widgets/wrap_layout.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>

#include <exception>

namespace kiv {

namespace {

using T = SystemReportsTable;
constexpr std::chrono::milliseconds kShort{4000};
constexpr std::chrono::milliseconds kLong{5000};
// On a phone the table keeps this width and scrolls. Less 28 for the lead and 110 for the actions,
// 1202 px are shared by weights that add up to 26, so a weight of 2 gets about 92 px.
constexpr int kWideTableWidth = 1340;

// The comparison's columns: their header, sort key (none: -1) and width weight.
struct Column {
    int key;
    int weight;
};
// The order and weights must match the cells that SystemReportTableRowWidget::build creates and
// the headings listed in applyTexts, since all three are paired by position alone.
constexpr Column kColumns[] = {{-1, 1}, {T::byStatus, 2}, {T::byName, 2}, {T::byName, 2}, {T::byName, 3}, {T::byMac, 3},
                               {-1, 3}, {T::byUsers, 2}, {T::byData, 2}, {T::byUptime, 2}, {T::byHealth, 2}, {T::byLoop, 2}};
constexpr int kColumnCount = int(std::size(kColumns));

QLabel* reportsBodyLabel(double px, QFont::Weight weight, const QColor& ink, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setFont(uiFont(px, weight));
    setInk(l, ink);
    return l;
}

// Wraps the text in a left-to-right isolate and its closing mark, so a file name keeps its own
// order inside an Arabic sentence.
QString isolated(const QString& text) { return QChar(0x2066) + text + QChar(0x2069); }

void message(const QString& text, const QColor& colour, std::chrono::milliseconds duration, const QString& icon)
{
    FloatingMessages::show({text, colour, duration, icon});
}

}  // namespace

// Builds every page up front but leaves the table without rows. The first showEvent starts the
// first build, when the widget has a real size.
SystemReportsBody::SystemReportsBody(UserJump jump, Services services, QWidget* parent)
    : QWidget(parent), m_jump(std::move(jump)), m_s(std::move(services))
{
    setObjectName(QStringLiteral("SystemReportsBody"));
    setAutoFillBackground(true);
    QPalette page = palette();
    page.setColor(QPalette::Window, AppColors::background);
    setPalette(page);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Pages are chosen by position: 0 is the loading ring, 1 the content and 2 the error panel.
    // The order in which they are added below must stay in step with the indexes used in
    // showEvent, rebuild and showsError.
    m_stack = new QStackedWidget(this);
    outer->addWidget(m_stack);

    // Until two frames are drawn only a progress ring shows.
    auto* loading = new QWidget(m_stack);
    auto* l = new QVBoxLayout(loading);
    auto* ring = new BusySpinner(AppColors::primary, 3, loading);
    ring->setObjectName(QStringLiteral("reportsLoadingRing"));
    l->addStretch(1);
    l->addWidget(ring, 0, Qt::AlignCenter);
    l->addStretch(1);
    m_stack->addWidget(loading);

    m_content = new QWidget(m_stack);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildControlBar(column, m_content);
    m_scroll = new QScrollArea(m_content);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    auto* scrolled = new QWidget(m_scroll);
    auto* scrolledColumn = new QVBoxLayout(scrolled);
    scrolledColumn->setContentsMargins(20, 16, 20, 32);
    buildTableCard(scrolledColumn, scrolled);
    scrolledColumn->addStretch(1);
    m_scroll->setWidget(scrolled);
    column->addWidget(m_scroll, 1);
    m_stack->addWidget(m_content);
    buildErrorPanel();

    // The signal reports changes from now on, so the state already reached has to be read once
    // here.
    m_loopStatus = m_s.loops.lastStatus();
    m_loopSignal = m_s.loops.lastSignal();
    connect(&m_s.loops, &LoopDetector::statusChanged, this, [this](LoopStatus status) {
        m_loopStatus = status;
        // The signal carries just the status; the details behind the loop tooltip and duration are
        // fetched from the detector to match it.
        m_loopSignal = m_s.loops.lastSignal();
        if (m_ready)
            rebuild();
    });
    // Zone changes before the first build can be ignored because showEvent reads the zones itself
    // just before building.
    connect(&m_s.clients, &ClientsProvider::changed, this, [this] {
        if (m_ready)
            syncZones();
    });
    connect(&m_s.locale, &LocaleProvider::changed, this, [this] {
        // The fixed labels exist from the constructor on, so they are translated even while the
        // table is not built yet.
        applyTexts();
        if (m_ready)
            rebuild();
    });
    // A change of rights must reach the rows at once, because it enables or disables their restart
    // buttons.
    connect(&m_s.rbac, &RbacProvider::changed, this, [this] {
        if (m_ready)
            rebuild();
    });
    m_refresh = std::make_unique<ClockTicker>([this] {
        // A tick is skipped while the tab is inactive, before the first build, or when the widget
        // is hidden. setActive catches up with a rebuild when the tab returns.
        if (m_visible && m_ready && isVisible())
            rebuild();
    });
    m_refresh->start(kRefresh);
    applyTexts();
}

SystemReportsBody::~SystemReportsBody() = default;

void SystemReportsBody::buildControlBar(QVBoxLayout* column, QWidget* page)
{
    m_controlBar = new QWidget(page);
    m_controlBar->setObjectName(QStringLiteral("reportsControlBar"));
    m_controlBar->setAutoFillBackground(true);
    QPalette band = m_controlBar->palette();
    band.setColor(QPalette::Window, AppColors::surface);
    m_controlBar->setPalette(band);
    auto* row = new QHBoxLayout(m_controlBar);
    m_barRow = row;
    row->setContentsMargins(20, 12, 20, 12);
    row->setSpacing(12);
    m_barIcon = new QLabel(m_controlBar);
    m_barIcon->setPixmap(MaterialIcons::icon(QStringLiteral("cell_tower"), AppColors::primary).pixmap(24, 24));
    row->addWidget(m_barIcon);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_title = reportsBodyLabel(16, QFont::Bold, AppColors::onSurface, m_controlBar);
    // Ignoring the text's width lets the title give way in a narrow bar instead of forcing the
    // window wider. The subtitle follows the same rule.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_subtitle = reportsBodyLabel(11.5, QFont::Normal, AppColors::onSurfaceMuted, m_controlBar);
    m_subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_subtitle->setWordWrap(true);
    m_subtitle->setMaximumHeight(34);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    row->addLayout(titles, 1);
    m_live = reportsBodyLabel(11, QFont::Bold, AppColors::reportOnline, m_controlBar);
    m_live->setObjectName(QStringLiteral("reportsLiveBadge"));
    row->addWidget(m_live);
    m_search = new QLineEdit(m_controlBar);
    m_search->setObjectName(QStringLiteral("reportsSearch"));
    m_search->setClearButtonEnabled(true);
    m_search->addAction(MaterialIcons::icon(QStringLiteral("search"), AppColors::onSurfaceMuted), QLineEdit::LeadingPosition);
    m_search->setFixedHeight(34);
    m_search->setMinimumWidth(80);
    m_search->setMaximumWidth(200);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_searchText = text;
        // A new search can shrink the list, so it starts from the first page again. The zone, the
        // view and the sort order do the same.
        m_page = 0;
        rebuild();
    });
    row->addWidget(m_search);
    m_export = new QPushButton(MaterialIcons::icon(QStringLiteral("download"), AppColors::onAccent), {}, m_controlBar);
    m_export->setObjectName(QStringLiteral("reportsExport"));
    m_export->setProperty("variant", QStringLiteral("success"));
    // The export is a coroutine and a click handler cannot wait for it, so it is left to run by
    // itself.
    connect(m_export, &QPushButton::clicked, this, [this] { detach(exportExcel()); });
    row->addWidget(m_export);
    column->addWidget(m_controlBar);
}

void SystemReportsBody::buildTableCard(QVBoxLayout* column, QWidget* page)
{
    auto* card = new QWidget(page);
    card->setObjectName(QStringLiteral("reportsTableCard"));
    card->setAutoFillBackground(true);
    QPalette white = card->palette();
    white.setColor(QPalette::Window, AppColors::surface);
    card->setPalette(white);
    auto* c = new QVBoxLayout(card);
    c->setContentsMargins(0, 12, 0, 8);
    c->setSpacing(8);

    auto* head = new QHBoxLayout;
    m_cardHead = head;
    head->setContentsMargins(16, 0, 16, 0);
    m_cardTitle = reportsBodyLabel(14, QFont::Bold, AppColors::onSurface, card);
    m_cardTitle->setMinimumWidth(60);
    m_cardTitle->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    head->addWidget(m_cardTitle);
    m_sortHint = reportsBodyLabel(11, QFont::Normal, AppColors::onSurfaceMuted, card);
    m_sortHint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    head->addWidget(m_sortHint, 1);
    m_viewSlicer = new ApViewSlicer(card);
    connect(m_viewSlicer, &ApViewSlicer::chosen, this, [this](int v) { setView(v); });
    auto* slicer = m_viewSlicer;
    head->addWidget(slicer);
    m_zoneSlicer = new QWidget(card);
    auto* z = new QHBoxLayout(m_zoneSlicer);
    z->setContentsMargins(0, 0, 0, 0);
    auto* pin = new QLabel(m_zoneSlicer);
    pin->setPixmap(MaterialIcons::icon(QStringLiteral("location_on"), AppColors::onSurfaceMuted).pixmap(14, 14));
    z->addWidget(pin);
    m_zoneLabel = reportsBodyLabel(11, QFont::DemiBold, AppColors::onSurfaceMuted, m_zoneSlicer);
    z->addWidget(m_zoneLabel);
    m_zoneBox = new QComboBox(m_zoneSlicer);
    m_zoneBox->setObjectName(QStringLiteral("reportsZone"));
    m_zoneBox->setFixedHeight(24);
    m_zoneBox->setMinimumContentsLength(6);
    m_zoneBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_zoneBox->setFont(uiFont(10 / 0.75, QFont::Normal));
    // This signal comes from a choice by the user and not from setCurrentIndex, so syncZones can
    // refill the box without changing the filter or the page.
    connect(m_zoneBox, &QComboBox::activated, this, [this](int index) {
        // The item's data holds the zone key. The visible text can differ from it, as for the
        // translated entry that stands for all zones.
        m_zone = m_zoneBox->itemData(index).toString();
        m_page = 0;
        rebuild();
    });
    z->addWidget(m_zoneBox);
    head->addWidget(m_zoneSlicer);
    c->addLayout(head);

    auto* legendBox = new QWidget(card);
    auto* legend = new WrapLayout(12, 4, false, legendBox);
    legend->setContentsMargins(16, 0, 16, 0);
    // Four pills, one for each health band; applyTexts gives them their text and colour by the
    // same index.
    for (int i = 0; i < 4; ++i) {
        auto* item = new ReportPill(legendBox);
        legend->addWidget(item);
        m_legend.push_back(item);
    }
    c->addWidget(legendBox);

    m_wide = new QScrollArea(card);
    m_wide->setWidgetResizable(true);
    m_wide->setFrameShape(QFrame::NoFrame);
    // The card grows with its rows and the page around it scrolls vertically, so this area never
    // needs a bar of its own. fitTable sets the matching height.
    m_wide->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table = new QWidget(m_wide);
    auto* t = new QVBoxLayout(m_table);
    t->setContentsMargins(0, 0, 0, 0);
    t->setSpacing(0);
    auto* headers = new QWidget(m_table);
    headers->setObjectName(QStringLiteral("reportsHeaders"));
    headers->setAutoFillBackground(true);
    QPalette grey = headers->palette();
    grey.setColor(QPalette::Window, AppColors::surfaceVariant);
    headers->setPalette(grey);
    auto* h = new QHBoxLayout(headers);
    h->setContentsMargins(0, 6, 0, 6);
    h->setSpacing(0);
    h->addSpacing(SystemReportTableRowWidget::kLeadWidth);
    for (int i = 0; i < kColumnCount; ++i) {
        auto* b = new QToolButton(headers);
        b->setObjectName(QStringLiteral("reportsHeader%1").arg(i));
        // Same width policy as the row's cells: the label does not count and the weight alone
        // decides, which keeps the headings above their columns.
        b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        b->setAutoRaise(true);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setFont(uiFont(11.5, QFont::Bold));
        const int key = kColumns[i].key;
        // Columns without a sort key stay disabled, and no click handler is connected for them.
        b->setEnabled(key >= 0);
        if (key >= 0)
            connect(b, &QToolButton::clicked, this, [this, key] { onHeaderClicked(key); });
        h->addWidget(b, kColumns[i].weight);
        m_headers.push_back(b);
        m_headerKeys.push_back(key);
    }
    // The actions column has a fixed width and no entry in kColumns, so it is added by hand. It
    // goes into both vectors, with -1 as its key, because updateHeaders walks them in parallel.
    auto* actions = new QToolButton(headers);
    actions->setObjectName(QStringLiteral("reportsHeaderActions"));
    actions->setFixedWidth(SystemReportTableRowWidget::kActionsWidth);
    actions->setAutoRaise(true);
    actions->setEnabled(false);
    actions->setFont(uiFont(11.5, QFont::Bold));
    h->addWidget(actions);
    m_headers.push_back(actions);
    m_headerKeys.push_back(-1);
    t->addWidget(headers);
    // Rows get a layout of their own, so that a position in it equals the position on the page,
    // without the header line or the empty message in between.
    m_rowsLayout = new QVBoxLayout;
    m_rowsLayout->setSpacing(0);
    t->addLayout(m_rowsLayout);
    m_empty = reportsBodyLabel(13, QFont::Normal, AppColors::onSurfaceMuted, m_table);
    m_empty->setObjectName(QStringLiteral("reportsEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setMinimumHeight(120);
    t->addWidget(m_empty);
    m_wide->setWidget(m_table);
    c->addWidget(m_wide);

    // The count and the page buttons share a line while they fit.
    auto* footerBox = new QWidget(card);
    auto* footer = new WrapLayout(12, 4, true, footerBox);
    footer->setContentsMargins(16, 4, 16, 0);
    m_footer = reportsBodyLabel(11.5, QFont::Normal, AppColors::onSurfaceMuted, footerBox);
    m_footer->setObjectName(QStringLiteral("reportsFooter"));
    footer->addWidget(m_footer);
    m_pager = new QWidget(footerBox);
    m_pagerLayout = new QHBoxLayout(m_pager);
    m_pagerLayout->setContentsMargins(0, 0, 0, 0);
    m_pagerLayout->setSpacing(4);
    footer->addWidget(m_pager);
    c->addWidget(footerBox);
    column->addWidget(card);
}

// Adds the third page of the stack. Its button calls rebuild, which returns to the content page by
// itself once a build succeeds.
void SystemReportsBody::buildErrorPanel()
{
    auto* panel = new QWidget(m_stack);
    panel->setObjectName(QStringLiteral("reportsError"));
    auto* v = new QVBoxLayout(panel);
    v->addStretch(1);
    auto* icon = new QLabel(panel);
    icon->setPixmap(MaterialIcons::icon(QStringLiteral("warning"), AppColors::warning).pixmap(40, 40));
    v->addWidget(icon, 0, Qt::AlignCenter);
    m_errorTitle = reportsBodyLabel(14, QFont::Bold, AppColors::onSurface, panel);
    v->addWidget(m_errorTitle, 0, Qt::AlignCenter);
    m_errorText = reportsBodyLabel(11, QFont::Normal, AppColors::onSurfaceMuted, panel);
    m_errorText->setWordWrap(true);
    v->addWidget(m_errorText, 0, Qt::AlignCenter);
    m_retry = new QPushButton(panel);
    m_retry->setObjectName(QStringLiteral("reportsRetry"));
    connect(m_retry, &QPushButton::clicked, this, &SystemReportsBody::rebuild);
    v->addWidget(m_retry, 0, Qt::AlignCenter);
    v->addStretch(1);
    m_stack->addWidget(panel);
}

// Sets every text that does not depend on the fleet's figures. It runs from the constructor and
// again on each change of language; texts that carry figures are set by rebuildTable.
void SystemReportsBody::applyTexts()
{
    const AppStrings s = AppStrings::of(m_s.locale);
    const bool ar = m_s.locale.isRTL();
    m_title->setText(s.rptApComparison());
    m_subtitle->setText(s.rptApComparisonSub());
    m_live->setText(QStringLiteral("● ") + s.pillarLive());
    m_search->setPlaceholderText(s.rptSearchHint());
    m_export->setText(s.rptExportExcelBtn());
    m_cardTitle->setText(s.rptApComparison());
    m_sortHint->setText(s.rptSortHint());
    m_sortHint->setToolTip(s.rptSortHint());
    m_zoneLabel->setText(s.rptZoneColon());
    m_viewSlicer->setLabels({s.rptViewAllAps(), s.rptViewActiveAps(), s.rptViewLoopedAps()});
    const struct {
        QColor colour;
        QString text;
    } legend[] = {{AppColors::healthExcellent, s.rptHealthExcellent() + QStringLiteral(" (80-100)")},
                  {AppColors::healthGood, s.rptHealthGood() + QStringLiteral(" (60-79)")},
                  {AppColors::healthFair, s.rptHealthFair() + QStringLiteral(" (40-59)")},
                  {AppColors::healthPoor, s.rptHealthPoor() + QStringLiteral(" (0-39)")}};
    for (int i = 0; i < 4; ++i)
        m_legend[std::size_t(i)]->set(legend[i].text, legend[i].colour, AppColors::surface, true);
    // Thirteen headings, twelve for kColumns and one for the actions, in the order in which
    // buildTableCard pushed the buttons. A new column needs an entry here too, or the loop below
    // reads past the end.
    const QString heads[] = {QStringLiteral("#"), ar ? QStringLiteral("الحالة") : QStringLiteral("Status"), s.zone(),
                             s.address(), s.rptColApName(), s.macAddress(), s.ipAddress(), s.rptColActiveUsers(),
                             s.rptColDataUsage(), s.rptColApUptime(), s.rptColHealth(), s.rptColLoop(), s.actions()};
    for (int i = 0; i < int(m_headers.size()); ++i)
        m_headers[std::size_t(i)]->setText(heads[i]);
    // Positions 9, 10 and 11 are uptime, health and loop. They move if a column is inserted before
    // them.
    m_headers[9]->setToolTip(s.rptTipApUptime());
    m_headers[10]->setToolTip(s.rptTipHealth());
    m_headers[11]->setToolTip(s.rptTipLoop());
    m_errorTitle->setText(s.rptApDataLoading());
    m_retry->setText(s.retry());
    updateHeaders();
}

// True for a narrow screen type as well as for the phone preview. relayout needs to tell the two
// apart and so asks for the preview separately.
bool SystemReportsBody::phoneUi() const
{
    return screenTypeOf(this) == ScreenType::mobile || AndroidUi::isPhone(viewSize(this));
}

// Fits the page to one of three forms: 0 for a wide window, 1 for a narrow one, 2 for the phone
// preview. It runs on every resize, but does its work only when the form changes.
void SystemReportsBody::relayout()
{
    const bool phone = phoneUi();
    const bool preview = AndroidUi::isPhone(viewSize(this));
    const int form = preview ? 2 : (phone ? 1 : 0);
    if (m_placedForm == form)
        return;
    m_placedForm = form;
    // The wide table keeps its columns on a phone: it scrolls sideways at a fixed width.
    m_table->setMinimumWidth(phone ? kWideTableWidth : 0);
    m_wide->setHorizontalScrollBarPolicy(phone ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // The bar policy has just changed, and the height of the box includes the bar.
    fitTable();
    // The phone preview keeps only the search, the export and the two slicers; a narrow window
    // stacks the card's header.
    for (QWidget* w : std::initializer_list<QWidget*>{m_barIcon, m_title, m_subtitle, m_live, m_cardTitle, m_sortHint})
        w->setVisible(!preview);
    m_cardHead->setDirection(phone ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    if (phone) {
        // In the phone forms the search field may take all the free width; the other branch
        // restores the limits set in buildControlBar.
        m_search->setMinimumWidth(0);
        m_search->setMaximumWidth(QWIDGETSIZE_MAX);
        m_search->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        m_search->setMinimumWidth(80);
        m_search->setMaximumWidth(200);
        m_search->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    const QMargins margins = AndroidUi::isPhone(viewSize(this)) ? QMargins(6, 8, 6, 20)
                             : phone                             ? QMargins(12, 12, 12, 24)
                                                                 : QMargins(20, 16, 20, 32);
    m_scroll->widget()->layout()->setContentsMargins(margins);
}

void SystemReportsBody::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Placed here as well as in resizeEvent, so that the form is right before the first frame.
    relayout();
    if (m_firstShown)
        return;
    m_firstShown = true;
    // Two frames after the first one the table is built.
    QPointer<SystemReportsBody> self = this;
    // Two nested zero-delay timers let the event loop run in between, so the loading ring can be
    // drawn before the first build takes up the thread.
    QTimer::singleShot(0, this, [self] {
        QTimer::singleShot(0, self.data(), [self] {
            if (!self)
                return;
            // Must come before the calls below: rebuild returns at once while this is false.
            self->m_ready = true;
            self->m_stack->setCurrentIndex(1);
            self->syncZones();
            self->rebuild();
        });
    });
}

void SystemReportsBody::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

// Tells the body whether its tab is in front. Going from inactive to active after the first build
// triggers a refresh; any other call just records the flag, which the ticker reads.
void SystemReportsBody::setActive(bool active)
{
    if (active && !m_visible && m_ready) {
        m_visible = true;
        // A returning tab shows fresh figures at once.
        QPointer<SystemReportsBody> self = this;
        // Deferred, so the switch of tabs is finished before the rebuild starts. The pointer
        // guards against the body being gone by then.
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->rebuild();
        });
        return;
    }
    m_visible = active;
}

// Refills the zone box from the registered client locations and hides the whole slicer when there
// are none. The chosen zone is selected again by its key, as clearing the box loses the selection.
void SystemReportsBody::syncZones()
{
    m_zones = T::zonesOf(m_s.clients.availableLocations());
    m_zoneSlicer->setVisible(!m_zones.isEmpty());
    const AppStrings s = AppStrings::of(m_s.locale);
    m_zoneBox->clear();
    m_zoneBox->addItem(s.rptAllZones(), T::kAllZones);
    for (const QString& z : m_zones)
        m_zoneBox->addItem(z, z);
    const QString shown = T::shownZone(m_zone, m_zones);
    m_zoneBox->setCurrentIndex(m_zoneBox->findData(shown));
    // The box already shows the fallback, but the filter still holds the old zone. Resetting it
    // calls for a rebuild, so both are left to the next pass of the event loop.
    if (shown != m_zone) {
        // A zone deleted in the registry stops filtering, after the frame, keeping the page.
        QPointer<SystemReportsBody> self = this;
        QTimer::singleShot(0, this, [self] {
            if (!self)
                return;
            self->m_zone = T::kAllZones;
            self->rebuild();
        });
    }
}

// The one entry point for refreshing the table. It is safe to call at any time after construction
// and does nothing before the first build.
void SystemReportsBody::rebuild()
{
    if (!m_ready)
        return;
    // Qt does not support exceptions that leave a slot, and this function is reached from slots
    // and timers, so a standard exception ends here and becomes the error page.
    try {
        rebuildTable();
        // After a failure the error page is in front, so a build that succeeds has to bring the
        // content back.
        if (m_stack->currentIndex() != 1)
            m_stack->setCurrentIndex(1);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("SystemReportsBody"), QStringLiteral("build error: ") + QString::fromUtf8(e.what()) +
                                                         QStringLiteral("\n(no stack)"));
        m_errorText->setText(QString::fromUtf8(e.what()));
        m_stack->setCurrentIndex(2);
    }
}

QColor SystemReportsBody::healthColour(int score) const
{
    switch (T::healthBand(score)) {
    case T::HealthBand::excellent:
        return AppColors::healthExcellent;
    case T::HealthBand::good:
        return AppColors::healthGood;
    case T::HealthBand::fair:
        return AppColors::healthFair;
    case T::HealthBand::poor:
        // The last band leaves the switch and shares the return below, so the function yields a
        // colour on every path.
        break;
    }
    return AppColors::healthPoor;
}

// Brings the page in line with the fleet: compute the visible slice, reuse or create a row for
// each entry, remove the rows left over, put them in order, then update the footer, pager and
// headers. fitTable comes last because it measures the result.
void SystemReportsBody::rebuildTable()
{
    ++m_rebuilds;
    const AppStrings s = AppStrings::of(m_s.locale);
    // Taken once, so that all rows measure the duration of a loop against the same moment.
    const QDateTime now = clock().now();
    const std::vector<ModemFleetStat> list =
        T::filteredStats(m_s.fleet.getStats(m_searchText), m_view, m_zone, m_loopStatus, m_sort);
    // m_page stays as it was asked for, while m_shown describes the page really cut out. Row
    // numbers, footer and page buttons all use m_shown.
    m_shown = T::page(list.size(), m_page);
    // Copied out, because the full list lives only until the end of this function.
    m_pageRows.assign(list.begin() + std::ptrdiff_t(m_shown.first),
                      list.begin() + std::ptrdiff_t(m_shown.first + m_shown.count));
    const bool mayAct = m_s.rbac.canAct(SystemPermission::canAccessRouterAPI);

    // Rows are kept by key: one that stays is updated in place (its drill-down too).
    QHash<QString, SystemReportTableRowWidget*> kept;
    std::vector<SystemReportTableRowWidget*> ordered;
    for (std::size_t i = 0; i < m_pageRows.size(); ++i) {
        const ModemFleetStat& stat = m_pageRows[i];
        const QString key = T::rowKey(stat);
        // Taking the row out of the old map means that whatever is still in it after the loop is
        // no longer on the page.
        SystemReportTableRowWidget* row = m_rows.take(key);
        if (!row) {
            row = new SystemReportTableRowWidget(m_table);
            row->setObjectName(QStringLiteral("reportRow_") + key);
            // The handlers read the row's inputs when the click comes. Capturing the entry here
            // would freeze it at the figures of the first build, since the row is reused.
            connect(row, &SystemReportTableRowWidget::doubleTapped, this,
                    [this, row] { toggleSelection(row->inputs().stat); });
            connect(row, &SystemReportTableRowWidget::usersClicked, this, [this, row] { openUsers(row->inputs().stat); });
            connect(row, &SystemReportTableRowWidget::locationClicked, this,
                    [this, row] { openLocation(row->inputs().stat); });
            connect(row, &SystemReportTableRowWidget::restartClicked, this,
                    [this, row] { detach(restartAp(row->inputs().stat)); });
        }
        SystemReportRowInputs in;
        in.stat = stat;
        // Numbering runs on across pages: i starts at 0, so the first row of the second page
        // (index 1) gets kPageSize + 1.
        in.rowNumber = m_shown.index * T::kPageSize + int(i) + 1;
        if (m_selected)
            in.selectedMac = m_selected->macAddress;
        in.healthScore = T::healthScore(stat);
        in.healthColor = healthColour(in.healthScore);
        in.healthLabel = T::healthLabel(in.healthScore, s);
        in.uptime = KivFormatters::apUptimeDuration(stat);
        in.uptimeText = KivFormatters::apUptimeStr(stat);
        in.hasRealZone = T::hasRealZone(stat);
        // The loop state belongs to the network and not to one access point, so all rows receive
        // the same one.
        in.loopStatus = m_loopStatus;
        in.loopSignal = m_loopSignal;
        in.restartingMacs = m_restarting;
        in.mayRestart = mayAct;
        row->setInputs(in, s, now);
        // Has to follow setInputs, which stores the selection that isSelected reads. An existing
        // panel is left in place, so a refresh does not reset what the user has opened in it.
        if (row->isSelected()) {
            if (!row->drillDown()) {
                auto* panel = new ApDrillDownPanel(stat, m_s.database, m_s.fleet, m_s.locale);
                // Queued, so the height is measured on a later pass of the event loop and not
                // while the panel is still emitting its signal.
                connect(panel, &ApDrillDownPanel::loaded, this, &SystemReportsBody::fitTable, Qt::QueuedConnection);
                row->setDrillDown(panel);
            }
        } else {
            row->setDrillDown(nullptr);
        }
        kept.insert(key, row);
        ordered.push_back(row);
    }
    // A click on a row can lead here through its own signal, so rows are deleted later and not
    // while one of them may be on the call stack.
    for (SystemReportTableRowWidget* gone : std::as_const(m_rows))
        gone->deleteLater();
    m_rows = kept;
    for (int i = 0; i < int(ordered.size()); ++i) {
        // Moves just the rows that are out of place; the positions before i are settled already.
        // From A, B, C to C, A, B, only C moves, from 2 to 0, and then A and B are found at 1 and
        // 2. A new row has index -1 and is inserted.
        if (m_rowsLayout->indexOf(ordered[std::size_t(i)]) != i) {
            m_rowsLayout->removeWidget(ordered[std::size_t(i)]);
            m_rowsLayout->insertWidget(i, ordered[std::size_t(i)]);
        }
        // A child created under a visible parent starts hidden, and layouts leave hidden widgets
        // out, so rows must be shown before fitTable measures the table.
        ordered[std::size_t(i)]->show();
    }

    m_empty->setVisible(m_pageRows.empty());
    // An empty list of looped access points is good news when no loop is reported, so it gets its
    // own text. Any other empty result says that nothing matches.
    m_empty->setText(m_view == T::loopedAps && m_loopStatus == LoopStatus::clear ? s.rptNoLoopDetected()
                                                                                   : s.rptNoModemsMatch());
    // An empty list has no first row, so the range starts at 0 instead of at from().
    m_footer->setText(s.rptShowingAps(m_shown.total == 0 ? 0 : m_shown.from(), m_shown.to(), m_shown.total));
    placePageButtons(m_shown.index, m_shown.pages);
    updateHeaders();
    updateViewButtons();
    fitTable();
}

// Throws the old pager away and builds a new one for the given zero-based page. With a single page
// the pager is hidden and left empty.
void SystemReportsBody::placePageButtons(int index, int pages)
{
    for (QToolButton* b : m_pageButtons)
        b->deleteLater();
    m_pageButtons.clear();
    // takeAt hands over the layout item, which must be deleted here; the widget inside belongs to
    // the pager and goes separately. This also clears the arrows, dots and label, which
    // m_pageButtons does not hold.
    while (QLayoutItem* item = m_pagerLayout->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    m_pager->setVisible(pages > 1);
    if (pages <= 1)
        return;
    const AppStrings s = AppStrings::of(m_s.locale);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Makes one arrow button. A disabled arrow may be given a target out of range, such as -1 on
    // the first page, as it cannot be clicked.
    const auto arrow = [&](const char* name, const QString& icon, bool enabled, int target) {
        auto* b = new QToolButton(m_pager);
        b->setObjectName(QString::fromLatin1(name));
        b->setIcon(MaterialIcons::icon(icon, enabled ? AppColors::onSurface : AppColors::onSurfaceSubtle));
        b->setEnabled(enabled);
        b->setFixedSize(28, 28);
        b->setAutoRaise(true);
        connect(b, &QToolButton::clicked, this, [this, target] { setPage(target); });
        m_pagerLayout->addWidget(b);
    };
    // The layout mirrors the order of the buttons in Arabic but not the icons, so the two arrow
    // icons are swapped by hand.
    arrow("reportsPrev", rtl ? QStringLiteral("arrow_forward") : QStringLiteral("arrow_back"), index >= 1, index - 1);
    for (const std::optional<int>& b : T::pageButtons(index, pages)) {
        // An empty entry stands for a gap in the page numbers and becomes an ellipsis.
        if (!b) {
            m_pagerLayout->addWidget(reportsBodyLabel(12, QFont::Normal, AppColors::onSurfaceMuted, m_pager));
            static_cast<QLabel*>(m_pagerLayout->itemAt(m_pagerLayout->count() - 1)->widget())->setText(QStringLiteral("…"));
            continue;
        }
        const int target = *b;
        auto* button = new QToolButton(m_pager);
        button->setObjectName(QStringLiteral("reportsPage%1").arg(target));
        // Pages count from 0 inside and from 1 on the button: target 0 reads 1.
        button->setText(QString::number(target + 1));
        button->setFixedSize(28, 28);
        button->setCheckable(true);
        button->setChecked(target == index);
        // This property marks a page button. pageButton finds buttons by it, and pageButtonTexts
        // uses it to leave out the arrows, which do not have it.
        button->setProperty("index", target);
        connect(button, &QToolButton::clicked, this, [this, target] { setPage(target); });
        m_pagerLayout->addWidget(button);
        m_pageButtons.push_back(button);
    }
    arrow("reportsNext", rtl ? QStringLiteral("arrow_back") : QStringLiteral("arrow_forward"), index < pages - 1, index + 1);
    m_pagerLayout->addWidget(reportsBodyLabel(11, QFont::Normal, AppColors::onSurfaceMuted, m_pager));
    static_cast<QLabel*>(m_pagerLayout->itemAt(m_pagerLayout->count() - 1)->widget())->setText(s.rptPerPage());
}

void SystemReportsBody::updateHeaders()
{
    for (std::size_t i = 0; i < m_headers.size(); ++i) {
        QToolButton* b = m_headers[i];
        // Zone, address and name share the key byName, so all three are highlighted together when
        // that order is active. The first half of the test keeps unsortable columns out.
        const bool active = m_headerKeys[i] >= 0 && m_headerKeys[i] == m_sort.key;
        b->setProperty("sortActive", active);
        setInk(b, active ? AppColors::primary : AppColors::onSurfaceSecondary);
        b->setIcon(active ? MaterialIcons::icon(m_sort.ascending ? QStringLiteral("expand_less") : QStringLiteral("expand_more"),
                                                AppColors::primary)
                          : QIcon());
    }
}

void SystemReportsBody::updateViewButtons()
{
    m_viewSlicer->setSelected(m_view);
    m_viewSlicer->setAlert(m_loopStatus != LoopStatus::clear);
}

void SystemReportsBody::fitTable()
{
    // The wide table scrolls sideways only: its box is as high as its rows.
    const int bar = m_wide->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn ? m_wide->horizontalScrollBar()->sizeHint().height() : 0;
    // Rows may have been added or resized just before, so the layout is brought up to date first;
    // otherwise the size hint could still be the old one.
    m_table->layout()->activate();
    // The bar's height is added, so that it does not cover the last row when it is shown.
    m_wide->setFixedHeight(m_table->sizeHint().height() + bar);
}

// T::headerClicked works out the new key and direction from the current order and the clicked key;
// this class just stores the result.
void SystemReportsBody::onHeaderClicked(int key)
{
    m_sort = T::headerClicked(m_sort, key);
    m_page = 0;
    rebuild();
}

void SystemReportsBody::setView(int view)
{
    if (view == m_view) {
        // Nothing to rebuild, but the slicer is set again so that it shows the view in force after
        // the click.
        updateViewButtons();
        return;
    }
    m_view = view;
    m_page = 0;
    rebuild();
}

void SystemReportsBody::setPage(int page)
{
    // Stored as given, without a range check here; rebuildTable passes it through T::page together
    // with the length of the list.
    m_page = page;
    rebuild();
}

// Selects the access point, or clears the selection if it was selected already, so at most one row
// is open. The rebuild then creates or drops the drill-down panels.
void SystemReportsBody::toggleSelection(const ModemFleetStat& stat)
{
    // Compared by MAC address, since the stored copy holds the figures from the time of the click
    // and those change between refreshes.
    if (m_selected && m_selected->macAddress == stat.macAddress)
        m_selected.reset();
    else
        m_selected = stat;
    rebuild();
}

std::optional<QString> SystemReportsBody::selectedMac() const
{
    if (!m_selected)
        return std::nullopt;
    return m_selected->macAddress;
}

void SystemReportsBody::openUsers(const ModemFleetStat& stat)
{
    // The phone form of the dialog follows the preview size alone, so a merely narrow window still
    // gets the normal one.
    const bool phone = AndroidUi::isPhone(viewSize(this));
    detach(showApConnectedUsersDialog(this, stat, m_jump, m_s.fleet, m_s.vouchers,
                                      m_s.locale, phone));
}

void SystemReportsBody::openLocation(const ModemFleetStat& stat)
{
    // The callback can come after the body has been destroyed, so it goes through a guarded
    // pointer.
    QPointer<SystemReportsBody> self = this;
    showApLocationDialog(this, stat, T::hasRealZone(stat), T::zonesOf(m_s.clients.availableLocations()),
                         m_s.rbac.canAct(SystemPermission::canAccessRouterAPI), m_s.fleet, m_s.locale, [self] {
                             if (self)
                                 self->rebuild();
                         });
}

// Asks for confirmation, checks the right and the gateway, then restarts the radio and reports the
// outcome. The access point is passed by value, because the row's copy may be replaced while the
// coroutine waits.
QCoro::Task<void> SystemReportsBody::restartAp(ModemFleetStat stat)
{
    // Created before the first co_await; after each one the body may be gone, so it is tested
    // before any member is used.
    QPointer<SystemReportsBody> self = this;
    const AppStrings s = AppStrings::of(m_s.locale);
    const bool confirmed = co_await showApRestartConfirmDialog(this, stat, m_s.locale);
    if (!self || !confirmed)
        co_return;
    // Acting on the router needs its right, checked again here (the button is disabled without it).
    const std::shared_ptr<RouterGateway> gateway = m_s.gateway ? m_s.gateway() : nullptr;
    // Covers both a lack of permission and a gateway that cannot be used, including none at all.
    // It comes before the MAC is marked, so a refusal leaves the row as it was.
    if (const auto refused = ApRestart::refusal(m_s.rbac.canAct(SystemPermission::canAccessRouterAPI), gateway.get())) {
        message(ApRestart::message(s, *refused, stat), AppColors::dangerBright, kShort, QStringLiteral("error"));
        co_return;
    }
    // The rebuild passes this set to the rows, and the matching one swaps its button for the ring
    // until the MAC is removed below.
    m_restarting.insert(stat.macAddress);
    rebuild();
    // The coroutine holds its own shared reference to the gateway, so the request can finish even
    // if the body is closed meanwhile.
    const ApRestart::Outcome outcome = co_await ApRestart::run(gateway, stat);
    if (!self)
        co_return;  // the request to the router stays; nobody is left to tell
    const bool ok = outcome.kind == ApRestart::Kind::restarted;
    message(ApRestart::message(s, outcome, stat), ok ? AppColors::successBright : AppColors::dangerBright,
            ok ? kShort : kLong, ok ? QStringLiteral("check_circle") : QStringLiteral("error"));
    // Removed after success and failure alike, so the button comes back and the user can try
    // again.
    m_restarting.remove(stat.macAddress);
    rebuild();
}

// Writes the workbook, hands it over for download and reports the result. It passes the whole
// fleet service, so the table's search, zone and view do not narrow what is exported.
QCoro::Task<void> SystemReportsBody::exportExcel()
{
    QPointer<SystemReportsBody> self = this;
    const AppStrings s = AppStrings::of(m_s.locale);
    std::optional<QString> failure;
    try {
        const ApPerformanceExport out = co_await ApPerformanceExcelExporter::exportExcel(m_s.fleet);
        // The download comes before the check on the body, so a file already made is still
        // delivered when the user has left the page.
        co_await ExportEngineService::triggerWebDownload(out.bytes, out.fileName);
        if (!self)
            co_return;
        if (out.hasData) {
            QStringList years;
            for (int y : out.years)
                years << QString::number(y);
            message(s.rptExportedSheets(isolated(out.fileName), qint64(out.years.size()), years.join(QStringLiteral(", "))),
                    AppColors::successBright, kLong, QStringLiteral("check_circle"));
        } else {
            message(s.rptExportedNoData(isolated(out.fileName)), AppColors::warning, kLong, QStringLiteral("warning"));
        }
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    // An error is shown after the handler has ended, and dropped if nobody is left on the page to
    // read it.
    if (failure && self)
        message(s.rptExportFailed(*failure), AppColors::dangerBright, kShort, QStringLiteral("error"));
}

// Returns the rows in the order shown on screen, which the map cannot give.
std::vector<SystemReportTableRowWidget*> SystemReportsBody::rowWidgets() const
{
    std::vector<SystemReportTableRowWidget*> out;
    for (int i = 0; i < m_rowsLayout->count(); ++i)
        if (auto* row = qobject_cast<SystemReportTableRowWidget*>(m_rowsLayout->itemAt(i)->widget()))
            if (m_rows.contains(T::rowKey(row->inputs().stat)) && m_rows.value(T::rowKey(row->inputs().stat)) == row)
                out.push_back(row);
    return out;
}

void SystemReportsBody::scrollTo(QWidget* widget) { m_scroll->ensureWidgetVisible(widget, 0, 0); }

QString SystemReportsBody::emptyText() const { return m_empty->isVisibleTo(this) ? m_empty->text() : QString(); }
QString SystemReportsBody::footerText() const { return m_footer->text(); }
bool SystemReportsBody::showsError() const { return m_stack->currentIndex() == 2; }

// Lists the page numbers and ellipses from first to last, for example 1, 2, …, 9. The arrows and
// the label for the page size are skipped.
QStringList SystemReportsBody::pageButtonTexts() const
{
    QStringList out;
    for (int i = 0; i < m_pagerLayout->count(); ++i) {
        QWidget* w = m_pagerLayout->itemAt(i)->widget();
        if (auto* b = qobject_cast<QToolButton*>(w); b && b->property("index").isValid())
            out << b->text();
        else if (auto* l = qobject_cast<QLabel*>(w); l && l->text() == QStringLiteral("…"))
            out << l->text();
    }
    return out;
}

// Columns 0 to 11 follow kColumns, and 12 is the heading of the actions.
QToolButton* SystemReportsBody::headerButton(int column) const { return m_headers.at(std::size_t(column)); }


// Takes a zero-based page and returns null when the pager offers no button for it, as when the
// page falls into an ellipsis or there is just one page. A rebuild replaces the buttons, so the
// pointer should not be kept.
QToolButton* SystemReportsBody::pageButton(int index) const
{
    for (QToolButton* b : m_pageButtons)
        if (b->property("index").toInt() == index)
            return b;
    return nullptr;
}

}  // namespace kiv
