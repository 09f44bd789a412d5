/*
 * Runs the body that watches router sessions and acts on them: a monitor page with filters, paging
 * and row actions, and a page for the watchdog's log. Router signals and timers fill m_sessions
 * and m_failedAuths, and rebuild() turns those, together with the filter, query, card types and
 * page index, into what the widgets show. Code that changes one of these inputs calls rebuild()
 * afterwards, and a change to m_sessions also raises m_sessionsGeneration. Subscriptions wait
 * until the first show. Slow work runs in detached coroutines, which check a QPointer after a wait
 * before they touch the widget again.
 */
#include "network_operations_body.h"

#include "core/data/local/app_database.h"
#include "core/fleet/modem_fleet_service.h"
#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/preview/device_capabilities.h"
#include "core/repositories/local_data_repository.h"
#include "core/services/mikrotik_api_service.h"
#include "core/services/quota_watchdog_service.h"
#include "core/services/router_status.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/clock_ticker.h"
#include "core/utils/detach.h"
#include "core/utils/state_error.h"
#include "features/cards/data/voucher_provider.h"
#include "features/network_analytics/screens/card_type_filter_dialog.h"
#include "features/system_management/models/network_ops_session_model.h"
#include "features/system_management/models/uptime_display.h"
#include "features/system_management/screens/network_ops_detail_dialogs.h"
#include "features/system_management/services/network_ops_actions.h"
#include "features/system_management/services/network_ops_session_loader.h"
#include "features/system_management/utils/network_ops_elements.h"
#include "features/system_management/utils/network_ops_filter.h"
#include "features/system_management/widgets/network_ops_buttons.h"
#include "features/system_management/widgets/network_ops_delegates.h"
#include "features/system_management/widgets/watchdog_log_panel.h"
#include "providers/network_ops_jump_target.h"
#include "providers/router_config_provider.h"
#include "widgets/cached_scroll_bar.h"
#include "widgets/confirm_dialog.h"
#include "widgets/floating_message.h"
#include "widgets/show_dialog.h"
#include "widgets/toast.h"
#include "widgets/view_size.h"
#include "widgets/wrapping_label.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace kiv {

namespace {

using namespace std::chrono_literals;
using Kind = NetworkOpsActions::Outcome::Kind;

// One row of the table from which buildMonitorCard() makes the pills. The value is a reference, so
// it must name a string that outlives the table; the NetworkOpsFilter constants serve for that.
struct PillSpec {
    const QString& value;
    QColor color;
};

// A free coroutine rather than a coroutine lambda: its parameters are copied into the coroutine
// frame, so the shared repository stays alive while the query is suspended. Captures of a lambda
// would live in the lambda object, which may be gone by the time the query resumes.
QCoro::Task<std::vector<VoucherRecord>> lookUpCards(std::shared_ptr<LocalDataRepository> repository, QStringList names)
{
    co_return co_await repository->getVouchersByUsernames(std::move(names));
}

// A confirmation whose confirm button carries the action's colour.
QCoro::Task<bool> confirm(QWidget* parent, QString title, QString text, QString cancel, QString action,
                          QString variant)
{
    // The texts arrive by value because this is a coroutine: references to a caller's temporaries
    // could dangle once it suspends.
    auto* dialog = new ConfirmDialog(title, text, cancel, action, parent);
    dialog->setObjectName(QStringLiteral("nops_confirm"));
    dialog->confirmButton()->setProperty("variant", variant);
    // Accepting gives true and any other result gives false. A dialog that ends with no answer at
    // all also counts as a refusal, through value_or(false), so callers can treat everything but
    // an explicit yes as a no.
    const std::optional<bool> answer = co_await showDialog<bool, ConfirmDialog>(
        dialog, [](ConfirmDialog&, int result) -> std::optional<bool> { return result == QDialog::Accepted; });
    co_return answer.value_or(false);
}

// Shows a floating message that is not tied to this widget. Callers pick the colour by outcome and
// may lengthen or shorten the default of four seconds.
void say(const QString& text, const QColor& colour, std::chrono::milliseconds duration = 4000ms)
{
    FloatingMessage message;
    message.text = text;
    message.colour = colour;
    message.duration = duration;
    FloatingMessages::show(message);
}

// Rounds to one digit and keeps it even when it is zero: 87.46 gives "87.5" and 87 gives "87.0".
// QString::number ignores the locale, so the decimal mark is a point in each language of the
// console.
QString oneDecimal(double value)
{
    return QString::number(value, 'f', 1);
}

// Wraps a page so that it scrolls vertically and follows the width of the view. The scroll area
// takes ownership of the content and of the scroll bar; it has no parent itself until the caller
// adds it to the stacked widget.
QScrollArea* scrolling(QWidget* content)
{
    auto* scroll = new QScrollArea;
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBar(new CachedScrollBar(Qt::Vertical));
    return scroll;
}

}  // namespace

NetworkOperationsBody::NetworkOperationsBody(Services services, QWidget* parent)
    : QWidget(parent),
      m_router(services.router),
      m_watchdog(services.watchdog),
      m_vouchers(services.vouchers),
      m_locale(services.locale),
      m_fleet(services.fleet),
      m_jumpTarget(services.jumpTarget),
      m_database(services.database)
{
    // The order of construction matters from here on. The tab bar and the monitor card create the
    // widgets and m_model, UptimeDisplay then needs that model, and applyTexts() comes last
    // because it writes to nearly all of those widgets and ends in rebuild().
    setObjectName(QStringLiteral("network_operations_body"));
    m_actions = std::make_unique<NetworkOpsActions>(m_router, *m_router.apiService(), m_watchdog);
    // Without a database the lookup stays an empty function, and the loader is built with that.
    NetworkOpsSessionLoader::CardLookup lookup;
    if (m_database) {
        auto repository = std::make_shared<LocalDataRepository>(*m_database);
        lookup = [repository](QStringList names) { return lookUpCards(repository, std::move(names)); };
    }
    // The loader's callbacks capture the services themselves and not this widget, so they never
    // reach through it. In return both services must outlive the loader.
    VoucherProvider& vouchers = m_vouchers;
    ModemFleetService& fleet = m_fleet;
    m_loader = std::make_unique<NetworkOpsSessionLoader>(
        std::move(lookup), [&vouchers] { return vouchers.cardTemplates(); },
        [&fleet] { return fleet.apNamer(); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("nops_inner_tabs"));
    buildInnerTabBar(bar);
    column->addWidget(bar);

    m_inner = new QStackedWidget;
    m_inner->setObjectName(QStringLiteral("nops_inner_pages"));
    auto* monitor = new QWidget;
    auto* monitorColumn = new QVBoxLayout(monitor);
    monitorColumn->setContentsMargins(0, 0, 0, 0);
    monitorColumn->setSpacing(12);
    monitorColumn->addWidget(buildRamAlertBanner());
    monitorColumn->addWidget(buildMonitorCard());
    monitorColumn->addStretch(1);
    m_inner->addWidget(scrolling(monitor));

    // The panel gets a function that returns the sessions and not a copy of them, so it reads the
    // list as it stands at the time of the call. The unblock callback goes through a QPointer,
    // since it may be called when this body is gone.
    m_watchdogPanel = new WatchdogLogPanel(
        m_watchdog, m_locale, [this] { return m_sessions; },
        [self = QPointer<NetworkOperationsBody>(this)](const QString& mac, const WatchdogKickRef& entry) {
            if (self)
                detach(self->unblockMac(mac, entry));
        },
        &NetworkOpsActions::mayControlSessions);
    auto* logPage = new QWidget;
    auto* logColumn = new QVBoxLayout(logPage);
    logColumn->setContentsMargins(0, 0, 0, 0);
    logColumn->addWidget(m_watchdogPanel);
    logColumn->addStretch(1);
    m_inner->addWidget(scrolling(logPage));
    column->addWidget(m_inner, 1);

    // The tickers start now, although the body may not have been shown yet. Their handlers test
    // m_firstShown and return, so an early tick does no work.
    m_gwTimer = std::make_unique<ClockTicker>([this] { refreshGateway(); });
    m_extraTimer = std::make_unique<ClockTicker>([this] { detach(fetchExtraApiData()); });
    m_uptime = std::make_unique<UptimeDisplay>(*m_model);
    // A single second chance for the first list: subscribe() starts it with two seconds, and it
    // stops itself on its first tick. If no sessions have arrived by then, it takes the live ones
    // the fleet service already holds; an empty list there changes nothing.
    m_firstListRetry = std::make_unique<ClockTicker>([this] {
        m_firstListRetry->stop();
        if (m_sessions.empty()) {
            std::vector<ActiveSession> live = m_fleet.liveSessions();
            if (!live.empty())
                detach(updateSessionsList(std::move(live)));
        }
    });
    m_gwTimer->start(30s);
    m_extraTimer->start(60s);

    if (m_jumpTarget)
        connect(m_jumpTarget, &NetworkOpsJumpTarget::changed, this, &NetworkOperationsBody::onJumpNotifier);
    connect(&m_watchdog, &QuotaWatchdogService::changed, this,
            [this] { m_tabLog->setCount(int(m_watchdog.kickLog().size())); });
    // New voucher data can change which card names are in the inventory, and with them the card
    // selection that applies, so the rows are filtered again even though the sessions are the
    // same.
    connect(&m_vouchers, &VoucherProvider::changed, this, &NetworkOperationsBody::rebuild);
    connect(&m_locale, &LocaleProvider::changed, this, &NetworkOperationsBody::applyTexts);
    applyTexts();
}

NetworkOperationsBody::~NetworkOperationsBody()
{
    // These signals call into members of this class. QObject would drop the connections itself,
    // but only in its own destructor, after those members are gone, so they are cut here first. If
    // subscribe() never ran, the handles are empty and this does nothing.
    disconnect(m_statusSub);
    disconnect(m_sessionsSub);
}

// ---------------------------------------------------------------- building

void NetworkOperationsBody::buildInnerTabBar(QWidget* bar)
{
    // The buttons carry no text yet; applyTexts() sets it and repeats that on a change of
    // language. The index given to setInnerTab() is the position of the page in m_inner, so 0 must
    // stay the monitor and 1 the log.
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    m_tabMonitor = new InnerTabBtn(QStringLiteral("manage_accounts"));
    m_tabMonitor->setObjectName(QStringLiteral("nops_tab_monitor"));
    m_tabMonitor->setChecked(true);
    m_tabLog = new InnerTabBtn(QStringLiteral("shield"));
    m_tabLog->setObjectName(QStringLiteral("nops_tab_log"));
    m_tabLog->setCount(int(m_watchdog.kickLog().size()));
    connect(m_tabMonitor, &QAbstractButton::clicked, this, [this] { setInnerTab(0); });
    connect(m_tabLog, &QAbstractButton::clicked, this, [this] { setInnerTab(1); });
    row->addWidget(m_tabMonitor);
    row->addWidget(m_tabLog);
    row->addStretch(1);
}

QWidget* NetworkOperationsBody::buildRamAlertBanner()
{
    // Built hidden. From then on rebuild() alone decides whether it shows: the alert must be
    // active and not dismissed.
    m_ramBanner = new QFrame;
    m_ramBanner->setObjectName(QStringLiteral("nops_ram_banner"));
    m_ramBanner->setProperty("role", QStringLiteral("nopsBanner"));
    auto* row = new QHBoxLayout(m_ramBanner);
    row->setContentsMargins(14, 10, 14, 10);
    auto* icon = new QLabel;
    icon->setPixmap(MaterialIcons::icon(QStringLiteral("warning"), AppColors::danger).pixmap(22, 22));
    row->addWidget(icon);
    m_ramBannerText = new WrappingLabel;
    m_ramBannerText->setObjectName(QStringLiteral("nops_ram_banner_text"));
    m_ramBannerText->setWordWrap(true);
    m_ramBannerText->setProperty("role", QStringLiteral("dangerText"));
    row->addWidget(m_ramBannerText, 1);
    m_ramBannerDismiss = new QPushButton;
    m_ramBannerDismiss->setObjectName(QStringLiteral("nops_ram_banner_dismiss"));
    m_ramBannerDismiss->setProperty("variant", QStringLiteral("text"));
    connect(m_ramBannerDismiss, &QPushButton::clicked, this, [this] {
        // Nothing in this class sets the flag back, so a dismissal lasts as long as this widget
        // does. It silences the dialog too, because checkRamPressure() returns at once when the
        // flag is set.
        m_ramAlertDismissed = true;
        rebuild();
    });
    row->addWidget(m_ramBannerDismiss);
    m_ramBanner->hide();
    return m_ramBanner;
}

// Builds the card from top to bottom: header with the card-type chip, pills and search, table with
// its two section labels, empty text and pager. It only creates and connects; contents, counts and
// visibility come from applyTexts() and rebuild().
QWidget* NetworkOperationsBody::buildMonitorCard()
{
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("nops_monitor_card"));
    card->setProperty("role", QStringLiteral("card"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    auto* icon = new QLabel;
    icon->setPixmap(MaterialIcons::icon(QStringLiteral("monitor_heart"), AppColors::primary).pixmap(24, 24));
    header->addWidget(icon, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    // Wrapped labels that keep their height per width: a page laid out again for new rows
    // asks each one several times, and a plain label lays its text out for every answer.
    m_monTitle = new WrappingLabel;
    m_monTitle->setProperty("role", QStringLiteral("titleMedium"));
    m_monTitle->setWordWrap(true);
    m_monSubtitle = new WrappingLabel;
    m_monSubtitle->setProperty("role", QStringLiteral("captionMuted"));
    m_monSubtitle->setWordWrap(true);
    titles->addWidget(m_monTitle);
    titles->addWidget(m_monSubtitle);
    header->addLayout(titles, 1);
    m_cardChip = new StatusPill(AppColors::primary);
    m_cardChip->setObjectName(QStringLiteral("nops_card_chip"));
    connect(m_cardChip, &QAbstractButton::clicked, this, &NetworkOperationsBody::openCardTypeFilter);
    header->addWidget(m_cardChip, 0, Qt::AlignTop);
    column->addLayout(header);
    auto* divider = new QFrame;
    divider->setProperty("role", QStringLiteral("divider"));
    divider->setFixedHeight(1);
    column->addWidget(divider);

    // The monitor bar: five pills and the search box, side by side or stacked.
    m_barLayout = new QBoxLayout(QBoxLayout::LeftToRight);
    m_barLayout->setSpacing(8);
    m_pillsRow = new QWidget;
    auto* pills = new QHBoxLayout(m_pillsRow);
    pills->setContentsMargins(0, 0, 0, 0);
    pills->setSpacing(6);
    // The order here is a contract. m_pills is filled in this order, and both the labels in
    // applyTexts() and the counts and filters in rebuild() are matched to it by index. A pill
    // added or moved here has to be added or moved in those lists as well.
    const PillSpec specs[] = {{NetworkOpsFilter::kAll, AppColors::nopsPillAll},
                              {NetworkOpsFilter::kActive, AppColors::nopsPillActive},
                              {NetworkOpsFilter::kUnknown, AppColors::nopsPillUnknown},
                              {NetworkOpsFilter::kPending, AppColors::nopsPillPending},
                              {NetworkOpsFilter::kFailed, AppColors::nopsPillFailed}};
    for (const PillSpec& spec : specs) {
        auto* pill = new StatusPill(spec.color);
        pill->setObjectName(QStringLiteral("nops_pill_") + spec.value);
        // The click handler needs a copy of its own, because spec refers to an element of a local
        // array that is gone when this method returns.
        const QString value = spec.value;
        connect(pill, &QAbstractButton::clicked, this, [this, value] { setFilter(value); });
        pills->addWidget(pill);
        m_pills.push_back(pill);
    }
    pills->addStretch(1);
    auto* pillsScroll = m_pillsScroll = new QScrollArea;
    pillsScroll->setObjectName(QStringLiteral("nops_pills_scroll"));
    pillsScroll->setWidget(m_pillsRow);
    pillsScroll->setWidgetResizable(true);
    pillsScroll->setFrameShape(QFrame::NoFrame);
    pillsScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pillsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    pillsScroll->setFixedHeight(44);
    m_barLayout->addWidget(pillsScroll, 0);
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("nops_search"));
    m_search->setClearButtonEnabled(true);
    // textEdited fires for the user's typing and not for setText(). That lets onSearchEdited()
    // correct the box, and takeJump() fill it, without starting another search.
    connect(m_search, &QLineEdit::textEdited, this, &NetworkOperationsBody::onSearchEdited);
    m_barLayout->addWidget(m_search, 1);
    column->addLayout(m_barLayout);

    m_activeLabel = new QLabel;
    m_activeLabel->setObjectName(QStringLiteral("nops_active_label"));
    m_activeLabel->setProperty("role", QStringLiteral("nopsSectionActive"));
    column->addWidget(m_activeLabel);

    m_model = new NetworkOpsSessionModel(this);
    m_delegate = new SessionRowDelegate(m_locale, &NetworkOpsActions::mayControlSessions, this);
    m_table = new RowActionTableView;
    m_table->setObjectName(QStringLiteral("nops_table"));
    m_table->setModel(m_model);
    m_table->setItemDelegate(m_delegate);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setShowGrid(false);
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setMouseTracking(true);
    m_table->verticalHeader()->hide();
    // Row heights are set in fitTable() from what each row shows. Fixed mode keeps the user and
    // the view from changing them, which would break the total that fitTable() gives the table.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(SessionRowDelegate::kRowHeight);
    // The table is made as tall as all its rows, so it has nothing to scroll vertically; the
    // surrounding page scrolls instead. Only the horizontal bar is needed, for columns wider than
    // the view.
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Shown again with the table at each new height: from the picture of its last paint.
    m_table->setHorizontalScrollBar(new CachedScrollBar(Qt::Horizontal));
    m_table->horizontalHeader()->setHighlightSections(false);
    m_table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    QFont headerFont = m_table->horizontalHeader()->font();
    headerFont.setPixelSize(10);
    headerFont.setBold(true);
    m_table->horizontalHeader()->setFont(headerFont);
    // The widths come from the delegate, which paints the cells, so header and cell contents share
    // one source. The last column then takes whatever width is left over.
    for (int c = 0; c < NetworkOpsSessionModel::columnCount_; ++c)
        m_table->setColumnWidth(c, SessionRowDelegate::columnWidth(c));
    m_table->horizontalHeader()->setStretchLastSection(true);
    connect(m_delegate, &SessionRowDelegate::actionTriggered, this, &NetworkOperationsBody::onRowAction);
    column->addWidget(m_table);

    m_failedLabel = new QLabel;
    m_failedLabel->setObjectName(QStringLiteral("nops_failed_label"));
    m_failedLabel->setProperty("role", QStringLiteral("nopsSectionFailed"));
    column->addWidget(m_failedLabel);

    m_emptyText = new WrappingLabel;
    m_emptyText->setObjectName(QStringLiteral("nops_empty"));
    m_emptyText->setProperty("role", QStringLiteral("emptyMessage"));
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setWordWrap(true);
    m_emptyText->setMinimumHeight(120);
    column->addWidget(m_emptyText);

    m_pager = new QWidget;
    m_pager->setObjectName(QStringLiteral("nops_pager"));
    // The range and the page buttons side by side, or stacked on a narrow view.
    m_pagerLayout = new QBoxLayout(QBoxLayout::LeftToRight, m_pager);
    m_pagerLayout->setContentsMargins(0, 0, 0, 0);
    m_pageRange = new QLabel;
    m_pageRange->setObjectName(QStringLiteral("nops_page_range"));
    m_pageRange->setProperty("role", QStringLiteral("captionMuted"));
    m_pagerLayout->addWidget(m_pageRange);
    m_pagerLayout->addStretch(1);
    auto* pageButtons = new QWidget;
    auto* pager = new QHBoxLayout(pageButtons);
    pager->setContentsMargins(0, 0, 0, 0);
    pager->setSpacing(2);
    m_pagerLayout->addWidget(pageButtons);
    m_prev = new QPushButton;
    m_prev->setObjectName(QStringLiteral("nops_page_prev"));
    m_prev->setProperty("variant", QStringLiteral("outlined"));
    m_prev->setFixedWidth(32);
    // The index is passed on without a check: setPage() clamps it, and rebuild() disables the
    // button at the ends.
    connect(m_prev, &QPushButton::clicked, this, [this] { setPage(m_pageIndex - 1); });
    pager->addWidget(m_prev);
    // All page buttons are made once, and rebuild() shows as many as there are pages to offer.
    // Pages beyond kMaxPageButtons have no button of their own and are reached with the arrows.
    for (int i = 0; i < NetworkOpsFilter::kMaxPageButtons; ++i) {
        auto* b = new QPushButton(QString::number(i + 1));
        b->setObjectName(QStringLiteral("nops_page_%1").arg(i + 1));
        // A click toggles a checkable button by itself, so a click on the current page would
        // uncheck it. The rebuild that follows sets the checked state from m_pageIndex again.
        b->setCheckable(true);
        b->setProperty("variant", QStringLiteral("outlined"));
        b->setFixedWidth(32);
        connect(b, &QPushButton::clicked, this, [this, i] { setPage(i); });
        pager->addWidget(b);
        m_pageButtons.push_back(b);
    }
    m_next = new QPushButton;
    m_next->setObjectName(QStringLiteral("nops_page_next"));
    m_next->setProperty("variant", QStringLiteral("outlined"));
    m_next->setFixedWidth(32);
    connect(m_next, &QPushButton::clicked, this, [this] { setPage(m_pageIndex + 1); });
    pager->addWidget(m_next);
    column->addWidget(m_pager);
    return card;
}

void NetworkOperationsBody::applyTexts()
{
    // Runs at construction and on each change of language. Texts that hold counts or depend on the
    // filter are not set here but in rebuild(), which is why it is called at the end.
    const AppStrings s = AppStrings::of(m_locale);
    setLayoutDirection(m_locale.isRTL() ? Qt::RightToLeft : Qt::LeftToRight);
    m_tabMonitor->setText(s.nopsTabUserMonitor());
    m_tabLog->setText(s.nopsTabWatchdogLog());
    m_ramBannerDismiss->setText(s.bkmDismiss());
    m_monTitle->setText(s.nopsMonTitle());
    m_monSubtitle->setText(s.nopsMonSubtitle());
    m_search->setPlaceholderText(s.nopsSearchHint());
    // Same order as the pill table in buildMonitorCard(): all, active, unknown, pending, failed.
    const QStringList labels{s.filterAll(), s.pillarActive(), s.nopsStatusUnknown(), s.nopsPending(), s.nopsFailed()};
    for (std::size_t i = 0; i < m_pills.size(); ++i)
        m_pills[i]->setText(labels[qsizetype(i)]);
    const bool rtl = m_locale.isRTL();
    // In a right-to-left layout the previous button sits on the right, so the two arrows swap to
    // keep pointing outwards.
    m_prev->setText(rtl ? QStringLiteral("›") : QStringLiteral("‹"));
    m_next->setText(rtl ? QStringLiteral("‹") : QStringLiteral("›"));
    // One header per column, in the column order of the model.
    m_model->setHeaders({s.crdCrColStatus(), s.nopsColSerialPin(), s.nopsColIp(), s.nopsColMac(), s.nopsColAp(),
                         s.nopsColUptime(), s.nopsColCardType(), s.nopsColUsage(), s.nopsColSpeed(), s.nopsWdColAction()});
    rebuild();
}

void NetworkOperationsBody::relayout()
{
    // Called on every resize and show, so it does costly work only on a change. Phone and narrow
    // are separate tests: the first sets row style and subtitle, the second the direction of the
    // bar and the pager.
    const QSizeF view = viewSize(this);
    const bool narrow = screenTypeOf(this) == ScreenType::mobile;
    const bool phone = AndroidUi::isPhone(view);
    m_monSubtitle->setVisible(!phone);
    // The phone style can change the row heights, so the table must be measured again. With no
    // rows there is nothing to measure, and rebuild() will fit the table when rows arrive.
    if (m_delegate->phone() != phone) {
        m_delegate->setPhone(phone);
        if (m_model->rowCount() > 0)
            fitTable();
    }
    m_tabMonitor->setCompact(AndroidUi::isPhoneLandscape(view));
    m_tabLog->setCompact(AndroidUi::isPhoneLandscape(view));
    // m_narrow is an optional and empty until the first call. An empty optional equals neither
    // true nor false, so the first call always goes on and sets the directions.
    if (m_narrow == narrow)
        return;
    m_narrow = narrow;
    m_barLayout->setDirection(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    m_pagerLayout->setDirection(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    fitPills();
    m_table->doItemsLayout();
}

void NetworkOperationsBody::fitPills()
{
    // Side by side the pills take what they need; stacked they scroll sideways.
    m_pillsScroll->setMinimumWidth(m_narrow.value_or(false) ? 0 : m_pillsRow->sizeHint().width() + 4);
}

void NetworkOperationsBody::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

// ---------------------------------------------------------------- what shows

int NetworkOperationsBody::pageCount() const
{
    // Counts from the present filter, query and card types, not from the last rebuild, so
    // setPage() clamps against what is about to be shown.
    return NetworkOpsFilter::pageCount(
        int(NetworkOpsFilter::keptSessions(m_sessions, m_filter, m_query, effectiveCardSelection()).size()));
}

int NetworkOperationsBody::innerTab() const
{
    return m_inner->currentIndex();
}

QStringList NetworkOperationsBody::inventoryCardNames() const
{
    // Works with names and totals from the voucher provider at the time of the call; nothing is
    // cached here, so a changed inventory counts at the next rebuild.
    const VoucherProvider& vouchers = m_vouchers;
    return NetworkOpsFilter::inventoryCardNames(vouchers.cardTemplates(),
                                                [&vouchers](const QString& id) { return vouchers.getTotalForProfile(id); });
}

QSet<QString> NetworkOperationsBody::effectiveCardSelection() const
{
    // m_selectedCardTypes keeps the choice as it was made in the dialog. It is weighed against the
    // inventory at each use, so callers should take this result and not the raw member.
    return NetworkOpsFilter::effectiveSelection(m_selectedCardTypes, inventoryCardNames());
}

void NetworkOperationsBody::rebuild()
{
    // The one place where state becomes display. It reads the members and writes the widgets,
    // leaving filter, query and page index as they are, so it can be called after any change and
    // as often as needed.
    if (!m_model)
        return;
    const AppStrings s = AppStrings::of(m_locale);
    const QSet<QString> cardTypes = effectiveCardSelection();
    // A key typed onto the search narrows it: only the rows the last search kept can match.
    const bool narrowing = m_lastSearch && m_lastSearch->generation == m_sessionsGeneration &&
                           m_lastSearch->filter == m_filter && m_lastSearch->cardTypes == cardTypes &&
                           NetworkOpsFilter::narrows(m_query, m_lastSearch->query);
    const std::vector<int> kept = NetworkOpsFilter::keptSessions(m_sessions, m_filter, m_query, cardTypes,
                                                                 narrowing ? &m_lastSearch->kept : nullptr);
    // Stored after the filtering, as keptSessions() may still be reading the old list through the
    // pointer. The entries are indices into m_sessions, not copies of rows.
    m_lastSearch = LastSearch{m_sessionsGeneration, m_filter, m_query, cardTypes, kept};
    const std::vector<int> keptFailed = NetworkOpsFilter::keptFailedAuths(m_failedAuths, m_filter, m_failedQuery);
    const int pages = NetworkOpsFilter::pageCount(int(kept.size()));
    std::vector<NetworkOpsSession> pageRows;
    // Cuts one page out of the kept indices. If the page size were 50, page index 2 of 120 kept
    // rows would start at 100 and stop after 20 rows, at the end of the list.
    for (int i = m_pageIndex * NetworkOpsFilter::kPageSize;
         i < int(kept.size()) && int(pageRows.size()) < NetworkOpsFilter::kPageSize; ++i)
        pageRows.push_back(m_sessions[std::size_t(kept[std::size_t(i)])]);
    std::vector<NetworkOpsFailedAuth> failedRows;
    // Failed logins are not paged: all that pass the filter follow the page's sessions in the
    // model, on whichever page is open.
    for (int i : keptFailed)
        failedRows.push_back(m_failedAuths[std::size_t(i)]);
    m_model->setRows(pageRows, failedRows);

    // Counted over all sessions and failed logins, before filter and search, so the numbers on the
    // pills do not move while the user types. Both arrays follow the pill order of
    // buildMonitorCard().
    const NetworkOpsFilter::PillCounts counts = NetworkOpsFilter::pillCounts(m_sessions, int(m_failedAuths.size()));
    const int values[] = {counts.all, counts.active, counts.unknown, counts.pending, counts.failed};
    const QString* filters[] = {&NetworkOpsFilter::kAll, &NetworkOpsFilter::kActive, &NetworkOpsFilter::kUnknown,
                                &NetworkOpsFilter::kPending, &NetworkOpsFilter::kFailed};
    for (std::size_t i = 0; i < m_pills.size(); ++i) {
        m_pills[i]->setCount(values[i]);
        m_pills[i]->setChecked(*filters[i] == m_filter);
    }
    fitPills();
    m_cardChip->setText(NetworkOpsElements::cardChipText(s, cardTypes) + QStringLiteral("  ▾"));
    m_cardChip->setChecked(!cardTypes.isEmpty());

    // The section labels separate sessions from failed logins, which is needed only when both
    // kinds can appear together, under the "all" filter. A section without rows loses its label
    // too.
    const bool all = m_filter == NetworkOpsFilter::kAll;
    m_activeLabel->setText(s.nopsActiveSessions(int(pageRows.size())));
    m_activeLabel->setVisible(all && !pageRows.empty());
    m_failedLabel->setText(s.nopsFailedAuths(int(failedRows.size())));
    m_failedLabel->setVisible(all && !failedRows.empty());
    const bool empty = pageRows.empty() && failedRows.empty();
    m_table->setVisible(!empty);
    m_emptyText->setVisible(empty);
    if (empty) {
        QString text = s.nopsEmptyActive();
        // A search outranks the filter: with text in the box, the message says that the search
        // found nothing, whatever pill is chosen. The default text serves both the "all" and the
        // "active" filter.
        if (!m_query.isEmpty())
            text = s.nopsEmptySearch();
        else if (m_filter == NetworkOpsFilter::kFailed)
            text = s.nopsEmptyFailed();
        else if (m_filter == NetworkOpsFilter::kPending)
            text = s.nopsEmptyPending();
        else if (m_filter == NetworkOpsFilter::kUnknown)
            text = s.nopsEmptyUnknown();
        m_emptyText->setText(text);
    } else {
        fitTable();
    }
    m_pager->setVisible(pages > 1);
    const auto [from, to] = NetworkOpsFilter::pageRange(m_pageIndex, int(kept.size()));
    m_pageRange->setText(s.nopsPageRange(from, to, int(kept.size())));
    for (int i = 0; i < int(m_pageButtons.size()); ++i) {
        m_pageButtons[std::size_t(i)]->setVisible(i < NetworkOpsFilter::pageButtons(pages));
        m_pageButtons[std::size_t(i)]->setChecked(i == m_pageIndex);
    }
    m_prev->setEnabled(m_pageIndex > 0);
    m_next->setEnabled(m_pageIndex < pages - 1);

    m_ramBanner->setVisible(m_ramAlertActive && !m_ramAlertDismissed);
    m_ramBannerText->setText(s.nopsRamBanner(oneDecimal(m_ramPercent), int(kRamThreshold)));
    m_tabLog->setCount(int(m_watchdog.kickLog().size()));
    // Last on purpose: the labels, the table height and the pager set above all change the
    // geometry that is settled here.
    settleGeometry();
}

void NetworkOperationsBody::settleGeometry()
{
    // A page of rows of other heights changes the table's height, the card's and the scrolled
    // page's, and whether the page scrolls at all. Left to the event loop, each of these steps
    // is a layout request of its own and the window paints between them: the page, its table
    // included, was painted up to three times for one key. Laid out here, from the table up to
    // the scroll area, it is painted once, at its final size.
    if (!isVisible())
        return;
    // The cast holds because buildMonitorCard() creates the table as a RowActionTableView; it must
    // stay one.
    static_cast<RowActionTableView*>(m_table)->layOutRowsNow();
    // Goes from the inside out, so each parent lays itself out with sizes its children have
    // already settled. It ends at this widget, whose own size does not depend on the rows.
    for (QWidget* w = m_table->parentWidget(); w && w != this; w = w->parentWidget()) {
        if (QLayout* layout = w->layout())
            layout->activate();
        if (qobject_cast<QScrollArea*>(w)) {
            // sendEvent() delivers the request before it returns, so the scroll area updates its
            // bars now. A posted request would wait for the event loop and bring back the extra
            // paint.
            QEvent request(QEvent::LayoutRequest);
            QCoreApplication::sendEvent(w, &request);
        }
    }
}

void NetworkOperationsBody::fitTable()
{
    // The rows' heights are known from what they show: measuring every cell and setting an
    // unchanged height would lay out and repaint the whole page for each key typed.
    QHeaderView* rows = m_table->verticalHeader();
    int total = 0;
    bool resized = false;
    {
        // The view hears of each new height on a timer of its own and repaints the rows below it
        // after the window has painted them: a second paint of the page of rows. It lays them out
        // once here instead, before the window paints.
        const QSignalBlocker quiet(rows);
        // Rows beyond the sessions are failed logins, for which sessionAt() gives a null pointer;
        // the delegate's rowHeight() takes that as its sign for such a row. Only a height that
        // differs is set, but every row counts towards the total.
        for (int r = 0; r < m_model->rowCount(); ++r) {
            const int height = m_delegate->rowHeight(m_model->sessionAt(r));
            if (rows->sectionSize(r) != height) {
                rows->resizeSection(r, height);
                resized = true;
            }
            total += height;
        }
    }
    // The blocked header told the view nothing, so the view must be asked to lay out its rows.
    // Without this it would go on drawing them at their old heights.
    if (resized)
        m_table->doItemsLayout();
    // Header, rows, horizontal scroll bar and 2 pixels to spare. With a header of 24, three rows
    // of 40 and a bar of 10 that makes 24 + 120 + 10 + 2 = 156. The bar's space is reserved even
    // while it is hidden, so the height does not jump when it appears.
    const int height = m_table->horizontalHeader()->sizeHint().height() + total +
                       m_table->horizontalScrollBar()->sizeHint().height() + 2;
    // setFixedHeight() sets both limits, so both are compared; an equal height is left alone and
    // causes no new layout.
    if (m_table->minimumHeight() != height || m_table->maximumHeight() != height)
        m_table->setFixedHeight(height);
}

void NetworkOperationsBody::setFilter(const QString& filter)
{
    m_filter = filter;
    // Another filter keeps other rows, so the old page number would point at an unrelated place or
    // past the end. The search and the card filter start again at the first page for the same
    // reason.
    m_pageIndex = 0;
    rebuild();
}

void NetworkOperationsBody::setPage(int page)
{
    m_pageIndex = std::clamp(page, 0, pageCount() - 1);
    rebuild();
}

void NetworkOperationsBody::setInnerTab(int index)
{
    // Also called by the tab that is already open. Both checked states are written from the index,
    // so exactly one tab is marked after each click.
    m_inner->setCurrentIndex(index);
    m_tabMonitor->setChecked(index == 0);
    m_tabLog->setChecked(index == 1);
}

void NetworkOperationsBody::onSearchEdited(const QString& text)
{
    const QString use = NetworkOpsFilter::searchTextFromInput(text);
    // The box is corrected on the next turn of the event loop, after the line edit has finished
    // with this key. The search itself does not wait: it uses the corrected text at once. By the
    // time the timer fires the box may already hold that text, hence the second comparison.
    if (use != text)
        QTimer::singleShot(0, this, [this, use] {
            if (m_search->text() != use) {
                m_search->setText(use);
                m_search->setCursorPosition(int(use.size()));
            }
        });
    // Spaces at either end stay in the box but out of the query, so typing "ab " searches for "ab"
    // and the user can go on to a second word.
    m_query = use.trimmed();
    m_failedQuery = m_query;
    m_pageIndex = 0;
    rebuild();
}

void NetworkOperationsBody::openCardTypeFilter()
{
    // The lambda captures nothing and takes the pointer as a parameter, because a parameter lives
    // in the coroutine frame while a capture would die with the temporary lambda. The dialog can
    // outlast this body, so the pointer is tested again after the wait.
    detach([](QPointer<NetworkOperationsBody> self) -> QCoro::Task<void> {
        QStringList chosen = self->effectiveCardSelection().values();
        // A QSet has no fixed order; sorting gives the dialog the same list each time it opens.
        chosen.sort();
        const std::optional<QStringList> applied =
            co_await showCardTypeFilterDialog(self, self->inventoryCardNames(), chosen, self->m_locale);
        if (!self)
            co_return;
        // No value leaves selection and page as they were. An empty list is a value too, and
        // clears the selection. The rebuild runs in either case.
        if (applied) {
            self->m_selectedCardTypes = QSet<QString>(applied->begin(), applied->end());
            self->m_pageIndex = 0;
        }
        self->rebuild();
    }(this));
}

// ---------------------------------------------------------------- first frame, streams, timers

void NetworkOperationsBody::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    relayout();
    // Only the first show starts the data flow, and it does so from a zero timer, so that the body
    // can appear before the work begins. Later shows only look for a jump target that was set
    // while the body was hidden.
    if (!m_firstShown) {
        m_firstShown = true;
        QTimer::singleShot(0, this, &NetworkOperationsBody::afterFirstFrame);
    } else if (m_jumpTarget && m_jumpTarget->value()) {
        takeJump(true);
    }
}

void NetworkOperationsBody::afterFirstFrame()
{
    // The jump goes first, so the query is in place before the first sessions arrive and the list
    // is filtered from the start.
    if (m_jumpTarget && m_jumpTarget->value())
        takeJump(false);
    subscribe();
    detach(fetchExtraApiData());
}

void NetworkOperationsBody::subscribe()
{
    MikroTikApiService* api = m_router.apiService();
    if (!api)
        return;
    // The handles are kept for the destructor. This method runs once, from afterFirstFrame(); a
    // second call would connect twice and overwrite the first handles.
    m_statusSub = connect(api, &MikroTikApiService::statusSampled, this, &NetworkOperationsBody::onStatus);
    m_sessionsSub = connect(api, &MikroTikApiService::sessionsUpdated, this,
                            [this](const std::vector<ActiveSession>& list) { detach(updateSessionsList(list)); });
    // The signal only brings later updates, so the sessions the service already has are fetched by
    // hand. They are dropped if a list has come in meanwhile, since that one is newer.
    std::vector<ActiveSession> first = api->initialSessions();
    if (!first.empty() && m_sessions.empty())
        detach(updateSessionsList(std::move(first)));
    m_firstListRetry->start(2s);
}

void NetworkOperationsBody::onJumpNotifier()
{
    // Ignored before the first show: afterFirstFrame() will find the target then. The value test
    // also covers takeJump() clearing the target, which may raise this signal again.
    if (m_firstShown && m_jumpTarget && m_jumpTarget->value())
        takeJump(true);
}

void NetworkOperationsBody::takeJump(bool fillSearchBox)
{
    // The caller must have checked that a value is present. The text is copied, since the target
    // is cleared below and the query must survive that. Clearing it makes each jump count once, so
    // a later show does not bring back an old search.
    const QString text = *m_jumpTarget->value();
    if (fillSearchBox)
        m_search->setText(text);
    m_query = text;
    m_pageIndex = 0;
    rebuild();
    m_jumpTarget->setValue(std::nullopt);
}

void NetworkOperationsBody::onStatus(const RouterStatus& status)
{
    // While the banner is up it quotes the percentage, so each sample redraws it. Without an alert
    // the value is only stored and the rows are spared a rebuild.
    m_ramPercent = status.memoryUsagePercent();
    if (m_ramAlertActive)
        rebuild();
    checkRamPressure();
}

void NetworkOperationsBody::checkRamPressure()
{
    // Turns a stream of samples into one alert per crossing. If the threshold were 85, samples of
    // 80, 86, 90, 84 and 87 would open the dialog at 86, stay quiet at 90, end the alert at 84 and
    // open it again at 87. A sample equal to the threshold counts as pressure.
    if (m_ramAlertDismissed)
        return;
    if (m_ramPercent < kRamThreshold) {
        if (m_ramAlertActive) {
            m_ramAlertActive = false;
            rebuild();
        }
        return;
    }
    if (m_ramAlertActive)
        return;
    m_ramAlertActive = true;
    rebuild();
    // Opened from the event loop and not from within the status signal. The alert may be dismissed
    // in between, so the flag is read again.
    QTimer::singleShot(0, this, [this] {
        if (!m_ramAlertDismissed)
            detach(openRamDialog());
    });
}

QCoro::Task<void> NetworkOperationsBody::openRamDialog()
{
    QPointer<NetworkOperationsBody> self = this;
    const AppStrings s = AppStrings::of(m_locale);
    // The confirm button is the one that dismisses the alert for good, and the cancel button
    // merely acknowledges it. After the latter the banner stays, and the next crossing opens the
    // dialog again. The percentage in the text is the one at opening time.
    auto* dialog = new ConfirmDialog(QStringLiteral("⚠  ") + s.nopsRamTitle(),
                                     s.nopsRamBody(oneDecimal(m_ramPercent), int(kRamThreshold)), s.nopsRamAck(),
                                     s.nopsRamDismissSession(), this);
    dialog->setObjectName(QStringLiteral("nops_ram_dialog"));
    dialog->confirmButton()->setProperty("variant", QStringLiteral("danger"));
    const std::optional<bool> dismissed = co_await showDialog<bool, ConfirmDialog>(
        dialog, [](ConfirmDialog&, int result) -> std::optional<bool> { return result == QDialog::Accepted; });
    if (self && dismissed.value_or(false)) {
        self->m_ramAlertDismissed = true;
        self->rebuild();
    }
}

void NetworkOperationsBody::refreshGateway()
{
    // The tick matters only while the router is not connected: then the memory figure and the
    // failed logins no longer describe anything current and are cleared. The session list is left
    // alone here.
    if (!m_firstShown || m_router.isRouterConnected())
        return;
    m_ramPercent = 0;
    m_failedAuths.clear();
    rebuild();
}

QCoro::Task<void> NetworkOperationsBody::fetchExtraApiData()
{
    MikroTikApiService* api = m_router.apiService();
    // The start, the 60-second timer and a slow router could make two requests overlap;
    // m_fetchingExtra lets only one run. The other tests skip the round silently, and the next
    // tick tries again.
    if (!m_firstShown || !m_router.isRouterConnected() || !api || api->isPaused() || m_fetchingExtra)
        co_return;
    QPointer<NetworkOperationsBody> self = this;
    RouterConfigProvider& router = m_router;
    m_fetchingExtra = true;
    try {
        RouterRows entries;
        // Rows the provider has already loaded are used without asking the router. Otherwise the
        // answer counts only if it is marked ok and carries data.
        if (router.failedLoginsLoaded()) {
            entries = router.failedLoginRows();
        } else {
            const RowsResult result = co_await router.getFailedLogins();
            if (result.ok && result.data)
                entries = *result.data;
        }
        // An empty or failed answer leaves the rows from the last good one in place.
        if (self && !entries.empty()) {
            self->m_failedAuths = buildFailedAuthRows(entries);
            self->rebuild();
        }
    } catch (...) {
        qDebug().noquote() << "Failed to fetch extra API data: " + exceptionText(std::current_exception());
    }
    // Placed after the catch so that the flag falls on success and on failure alike. Left set, it
    // would block every later fetch.
    if (self)
        self->m_fetchingExtra = false;
}

QCoro::Task<void> NetworkOperationsBody::updateSessionsList(std::vector<ActiveSession> sessions)
{
    // The list is taken by value because it must survive the wait in the loader. The loader gets a
    // function that tells whether this body still exists; if it is gone, or no rows come back, the
    // current list stays as it is.
    QPointer<NetworkOperationsBody> self = this;
    std::optional<std::vector<NetworkOpsSession>> rows =
        co_await m_loader->load(std::move(sessions), [self] { return !self.isNull(); });
    if (!self || !rows)
        co_return;
    m_sessions = std::move(*rows);
    // Retires the cached search result, whose indices belong to the list just replaced. It must
    // happen before rebuild(), which compares the numbers.
    ++m_sessionsGeneration;
    // A refresh comes unasked while the user may be reading, so the page is carried over where
    // possible and not set back to the first.
    m_pageIndex = NetworkOpsFilter::pageAfterRefresh(m_pageIndex, int(m_sessions.size()));
    ++m_refreshesApplied;
    rebuild();
}

// ---------------------------------------------------------------- row actions

void NetworkOperationsBody::onRowAction(int kind, int row)
{
    // A row is either a session or a failed login, and the model returns a null pointer for the
    // kind it is not. Sessions act by the button's kind, with unlisted kinds ignored; a failed
    // login has one action, its detail dialog.
    if (const NetworkOpsSession* session = m_model->sessionAt(row)) {
        switch (CellAction::Kind(kind)) {
        // kickUser() and blockMac() take the row by value. The pointer belongs to the model, whose
        // rows may be replaced by a refresh while the confirmation is open.
        case CellAction::Kind::kick: detach(kickUser(*session)); break;
        case CellAction::Kind::block: detach(blockMac(*session)); break;
        case CellAction::Kind::status: detach(showUnknownSessionDialog(this, *session, m_locale)); break;
        default: break;
        }
    } else if (const NetworkOpsFailedAuth* failed = m_model->failedAt(row)) {
        detach(showFailedAuthDialog(this, *failed, m_locale));
    }
}

void NetworkOperationsBody::removeSession(const QString& sessionId)
{
    // Takes the row out at once and does not wait for the router's next list. The list has
    // changed, so the generation goes up here as well.
    std::erase_if(m_sessions, [&](const NetworkOpsSession& s) { return s.sessionId == sessionId; });
    ++m_sessionsGeneration;
    rebuild();
}

QCoro::Task<void> NetworkOperationsBody::kickUser(NetworkOpsSession row)
{
    // The permission is tested here too and not only where the buttons are drawn, so no path to
    // this action skips it.
    if (!NetworkOpsActions::mayControlSessions())
        co_return;
    QPointer<NetworkOperationsBody> self = this;
    const AppStrings s = AppStrings::of(m_locale);
    const bool go = co_await confirm(this, s.nopsKickTitle(), s.nopsKickBody(row.username, row.ip, row.routerProfile),
                                     s.cancel(), s.nopsDisconnect(), QStringLiteral("danger"));
    // Two waits, two tests: the body can be closed during the question and again during the router
    // call. After the second one nothing is shown or removed if it is gone.
    if (!self || !go)
        co_return;
    const NetworkOpsActions::Outcome outcome = co_await m_actions->kick(row, [self] { return !self.isNull(); });
    if (!self)
        co_return;
    // The row goes only when the router call reports done. On failure it stays, so the user can
    // try again, and any other outcome passes without a message.
    if (outcome.kind == Kind::done) {
        self->removeSession(row.sessionId);
        say(s.nopsKickDone(row.username, row.routerProfile), Toast::successColor(), 3000ms);
    } else if (outcome.kind == Kind::failed) {
        say(s.nopsKickFailed(row.username, outcome.error), Toast::errorColor());
    }
}

QCoro::Task<void> NetworkOperationsBody::blockMac(NetworkOpsSession row)
{
    if (!NetworkOpsActions::mayControlSessions())
        co_return;
    const AppStrings s = AppStrings::of(m_locale);
    // A block needs an address, so a row without one ends here with a warning, before the user is
    // asked to confirm something that cannot be done.
    if (row.mac.isEmpty()) {
        say(s.nopsBlockNoMac(), Toast::warningColor());
        co_return;
    }
    QPointer<NetworkOperationsBody> self = this;
    const bool go = co_await confirm(this, s.nopsBlockTitle(), QStringLiteral("MAC: ") + row.mac + QStringLiteral("\n\n") + s.nopsBlockBody(),
                                     s.cancel(), s.nopsBlockAndKick(), QStringLiteral("danger"));
    if (!self || !go)
        co_return;
    const NetworkOpsActions::Outcome outcome = co_await m_actions->block(row, [self] { return !self.isNull(); });
    if (!self)
        co_return;
    switch (outcome.kind) {
    case Kind::done:
        self->removeSession(row.sessionId);
        say(s.nopsBlockedDone(row.mac), Toast::errorColor(), 5000ms);
        break;
    case Kind::stillConnected:
        // Blocked, but the device is still on: the row stays until the router lets it go.
        say(s.nopsBlockStillConnected(row.mac, outcome.error), Toast::errorColor(), 5000ms);
        break;
    case Kind::failed: say(s.nopsBlockFailed(outcome.error), Toast::errorColor()); break;
    default: break;
    }
}

QCoro::Task<void> NetworkOperationsBody::unblockMac(QString mac, WatchdogKickRef entry)
{
    if (!NetworkOpsActions::mayControlSessions())
        co_return;
    const AppStrings s = AppStrings::of(m_locale);
    // The address is checked before the question, as in blockMac(). The log entry travels along to
    // the action, and the session list is not touched: an unblocked device shows up again when the
    // router reports it.
    if (mac.isEmpty()) {
        say(s.nopsUnblockNoMac(), Toast::warningColor());
        co_return;
    }
    QPointer<NetworkOperationsBody> self = this;
    const bool go = co_await confirm(this, s.nopsUnblockTitle(), QStringLiteral("MAC: ") + mac + QStringLiteral("\n\n") + s.nopsUnblockBody(),
                                     s.cancel(), s.nopsUnblock(), QStringLiteral("success"));
    if (!self || !go)
        co_return;
    const NetworkOpsActions::Outcome outcome = co_await m_actions->unblock(mac, entry, [self] { return !self.isNull(); });
    if (!self)
        co_return;
    if (outcome.kind == Kind::done)
        say(s.nopsUnblockedDone(mac), Toast::successColor(), 5000ms);
    else if (outcome.kind == Kind::failed)
        say(s.nopsUnblockFailed(outcome.error), Toast::errorColor());
}

}  // namespace kiv
