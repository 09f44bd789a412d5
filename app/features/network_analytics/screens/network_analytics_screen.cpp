/*
 * Builds a page with a navigation rail, a header, a band of live router figures and three stacked
 * tabs, and keeps it in step with the router, the language and the window size. A router change
 * only refills the tiles through updateTiles. A size change runs relayout, which moves the same
 * widgets between arrangements instead of creating them anew. A language change runs applyTexts,
 * which sets the texts and then forces both of the others. The fleet is initialised only after the
 * first show, from the event loop, with a refresh following a short wait.
 */
#include "network_analytics_screen.h"

#include "core/data/local/app_database.h"
#include "core/fleet/modem_fleet_service.h"
#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/preview/device_capabilities.h"
#include "core/services/mikrotik_api_service.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/detach.h"
#include "core/utils/wakeable_delay.h"
#include "features/network_analytics/widgets/general_dashboard_body.h"
#include "providers/network_ops_jump_target.h"
#include "providers/router_config_provider.h"
#include "widgets/glass_nav_bar.h"
#include "widgets/kiv_tab_controller_slicer.h"
#include "widgets/live_metric_tile.h"
#include "widgets/ui_font.h"
#include "widgets/view_size.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace kiv {

namespace {

constexpr std::chrono::milliseconds kRefreshAfterInit{300};

// Several tones share a colour, for example users and memory. The switch has no default, so a
// compiler can warn about a tone left out; the last return covers a value outside the enumerators.
QColor toneColor(LiveTileTone tone)
{
    switch (tone) {
    case LiveTileTone::users:
    case LiveTileTone::memory:
        return AppColors::analyticsUsers;
    case LiveTileTone::accessPoints:
    case LiveTileTone::network:
        return AppColors::analyticsData;
    case LiveTileTone::cpu:
        return AppColors::analyticsCpu;
    case LiveTileTone::throughput:
        return AppColors::analyticsThroughput;
    case LiveTileTone::uptime:
        return AppColors::analyticsUptime;
    case LiveTileTone::alert:
        return AppColors::analyticsAlert;
    }
    return AppColors::analyticsUsers;
}

// Takes a snapshot of the provider, so that the tile texts are worked out from plain values. The
// uptime is passed as a bare count, so the provider's duration has to be in seconds to fit the
// field.
HubLiveFigures figuresOf(const RouterConfigProvider& r)
{
    HubLiveFigures f;
    f.connected = r.isRouterConnected();
    f.cpuPct = r.cpuPct();
    f.ramPct = r.ramPct();
    f.uptimeSec = r.uptime().count();
    f.liveUsers = r.liveUsers();
    f.activeModems = r.activeModems();
    f.totalModems = r.totalModems();
    f.bandwidthMbps = r.bandwidthMbps();
    f.dhcpActive = r.dhcpActive();
    f.dhcpTotal = r.dhcpTotal();
    f.failedConn = r.failedConn();
    return f;
}

// The lookup goes by the exact normalised signature, so a body with a differently declared
// setActive is passed over silently, as are a null body and a plain placeholder widget. The direct
// connection means the slot has finished when this returns.
void setBodyActive(QWidget* body, bool active)
{
    // Bodies that follow the active signal have a setActive(bool) slot.
    if (body && body->metaObject()->indexOfMethod("setActive(bool)") >= 0)
        QMetaObject::invokeMethod(body, "setActive", Qt::DirectConnection, Q_ARG(bool, active));
}

}  // namespace

// The first tab is clamped to the three pages: 7 opens the last one and -1 the first. The widgets
// are built before the signals are connected, because the slots use the strip, the pages and the
// tiles without null checks.
NetworkAnalyticsScreen::NetworkAnalyticsScreen(Services services, Bodies bodies, int initialTab, QWidget* parent)
    : QWidget(parent),
      m_router(services.router),
      m_fleet(services.fleet),
      m_loops(services.loops),
      m_locale(services.locale),
      m_monitoring(services.monitoring),
      m_database(services.database),
      m_jumpTarget(services.jumpTarget),
      m_activeIndex(std::clamp(initialTab, 0, 2))
{
    setObjectName(QStringLiteral("network_analytics_screen"));
    setProperty("role", QStringLiteral("page"));
    setAttribute(Qt::WA_StyledBackground);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_rail = new GlassNavBar(services.navigator, m_locale, NavPillar::system);
    m_rail->setObjectName(QStringLiteral("na_nav_rail"));
    row->addWidget(m_rail);
    auto* content = new QWidget;
    m_column = new QVBoxLayout(content);
    m_column->setSpacing(0);
    row->addWidget(content, 1);

    // The strip starts as a child of the screen and in no layout; relayout places it in the header
    // row or in its own row.
    m_strip = new KivTabControllerSlicer({}, KivSlicerTheme::crimsonRed, this);
    m_strip->setObjectName(QStringLiteral("na_tab_strip"));
    buildHeader();
    m_column->addWidget(m_header);
    buildLiveBar();
    m_column->addWidget(m_band);
    m_stripGap = new QWidget;
    m_stripGap->setObjectName(QStringLiteral("na_strip_row"));
    auto* stripRow = new QVBoxLayout(m_stripGap);
    stripRow->setContentsMargins(0, 16, 0, 10);
    m_column->addWidget(m_stripGap);

    m_pages = new QStackedWidget;
    m_pages->setObjectName(QStringLiteral("na_pages"));
    m_dashboard = new GeneralDashboardBody(m_fleet, m_loops, m_locale);
    m_pages->addWidget(m_dashboard);
    // The reports body may keep this callback, so it holds a guarded pointer and does nothing once
    // the screen is gone.
    const UserJump jump = [self = QPointer<NetworkAnalyticsScreen>(this)](const QString& name) {
        if (self)
            self->jumpToUser(name);
    };
    // A missing factory still yields an empty page, because the tabs are addressed by the fixed
    // indexes 0, 1 and 2.
    QWidget* reports = bodies.systemReports ? bodies.systemReports(jump) : new QWidget;
    m_pages->addWidget(reports);
    QWidget* operations = bodies.networkOperations ? bodies.networkOperations() : new QWidget;
    m_pages->addWidget(operations);
    m_pages->setCurrentIndex(m_activeIndex);
    m_column->addWidget(m_pages, 1);
    m_strip->bind(m_pages);
    setBodyActive(m_dashboard, m_activeIndex == 0);
    setBodyActive(reports, m_activeIndex == 1);
    // The third page is told once that it is active, whichever tab opens first; onTabChanged
    // switches only the first two.
    setBodyActive(operations, true);
    // Connected after the initial page was set, so choosing that page does not count as a tab
    // change.
    connect(m_pages, &QStackedWidget::currentChanged, this, &NetworkAnalyticsScreen::onTabChanged);

    connect(&m_router, &RouterConfigProvider::changed, this, &NetworkAnalyticsScreen::updateTiles);
    connect(&m_locale, &LocaleProvider::changed, this, &NetworkAnalyticsScreen::applyTexts);
    // Puts the strip, the title and the tile area into their layouts for the first time.
    relayout(true);
    applyTexts();
}

// The wait is empty when the screen was never shown or has no database.
NetworkAnalyticsScreen::~NetworkAnalyticsScreen()
{
    // The waiting reload resumes from the event loop, finds the screen gone and stops.
    if (m_reloadWait)
        m_reloadWait->wake();
}

// Creates the header's widgets without placing them: m_headerRow stays empty until relayout fills
// it for the current form.
void NetworkAnalyticsScreen::buildHeader()
{
    m_header = new QWidget;
    m_header->setObjectName(QStringLiteral("na_header"));
    m_headerRow = new QHBoxLayout(m_header);
    m_headerRow->setContentsMargins(0, 0, 0, 12);
    m_headerRow->setSpacing(10);
    m_headerIcon = new QLabel(m_header);
    m_headerIcon->setObjectName(QStringLiteral("na_header_icon"));
    m_headerIcon->setProperty("role", QStringLiteral("hubIconTile"));
    m_headerIcon->setAlignment(Qt::AlignCenter);
    m_title = new QLabel(m_header);
    m_title->setObjectName(QStringLiteral("na_title"));
    m_title->setTextFormat(Qt::PlainText);
    m_subtitle = new QLabel(m_header);
    m_subtitle->setObjectName(QStringLiteral("na_subtitle"));
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setProperty("role", QStringLiteral("bodyMedium"));
    m_subtitle->setWordWrap(true);
}

void NetworkAnalyticsScreen::buildLiveBar()
{
    m_tilesRow = new QWidget;
    m_tilesRow->setObjectName(QStringLiteral("na_live_tiles"));
    auto* tilesLayout = new QHBoxLayout(m_tilesRow);
    tilesLayout->setContentsMargins(0, 0, 0, 0);
    // The keys only form object names. What a tile shows follows from its position in
    // networkLiveBarTiles, so a tile added or moved there needs the same change here.
    static const char* const keys[] = {"live_users", "active_aps", "cpu_usage", "ram_usage",
                                       "dhcp_pool", "throughput", "router_uptime", "failed_logins"};
    for (const char* key : keys) {
        auto* tile = new LiveMetricTile;
        tile->setObjectName(QStringLiteral("na_tile_%1").arg(QLatin1String(key)));
        tilesLayout->addWidget(tile);
        m_tiles.push_back(tile);
    }
    m_tilesScroll = new QScrollArea;
    m_tilesScroll->setObjectName(QStringLiteral("na_live_scroll"));
    m_tilesScroll->setFrameShape(QFrame::NoFrame);
    m_tilesScroll->setWidgetResizable(true);
    m_tilesScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tilesScroll->viewport()->setAutoFillBackground(false);
    m_tilesScroll->setWidget(m_tilesRow);
    // This has to come after setWidget, which switches the background filling of its widget on.
    m_tilesRow->setAutoFillBackground(false);

    // The row sits under the compact scope or a plain holder, by the arrangement.
    auto* holder = new QWidget;
    m_bandSlot = new QVBoxLayout(holder);
    m_bandSlot->setContentsMargins(0, 0, 0, 0);
    // Two holders are made once and relayout shows one of them. Each gets its own layout, so the
    // tile area can move between them without being rebuilt.
    m_compactScope = new LiveMetricCompactScope;
    new QVBoxLayout(m_compactScope);
    m_compactScope->layout()->setContentsMargins(0, 0, 0, 0);
    m_regularScope = new QWidget;
    m_regularScope->setObjectName(QStringLiteral("na_live_regular"));
    new QVBoxLayout(m_regularScope);
    m_regularScope->layout()->setContentsMargins(0, 0, 0, 0);
    m_bandSlot->addWidget(m_compactScope);
    m_bandSlot->addWidget(m_regularScope);
    m_band = new LiveMetricsBanner(holder);
    m_band->setObjectName(QStringLiteral("na_live_band"));
}

void NetworkAnalyticsScreen::applyTexts()
{
    const AppStrings s = AppStrings::of(m_locale);
    m_title->setText(s.smModNetworkAnalytics());
    m_subtitle->setText(s.naSubtitle());
    m_strip->slicer()->setItems({{s.naTabGeneral(), QStringLiteral("dashboard")},
                                 {s.naTabAps(), QStringLiteral("sensors")},
                                 {s.naTabUsers(), QStringLiteral("group")}});
    // The items were just replaced, so the selected one is set again from the page on show.
    m_strip->slicer()->setSelectedIndex(m_pages->currentIndex());
    // With the same size relayout would return early, yet the title's font depends on the
    // language; forgetting the placed form makes it run in full.
    m_placed.reset();
    relayout();
    updateTiles();
}

void NetworkAnalyticsScreen::updateTiles()
{
    const AppStrings s = AppStrings::of(m_locale);
    const std::vector<LiveBarTile> tiles = networkLiveBarTiles(figuresOf(m_router), s);
    // Tiles and figures are paired by index and the shorter list ends the loop, so a surplus on
    // either side is ignored.
    for (std::size_t i = 0; i < tiles.size() && i < m_tiles.size(); ++i) {
        const LiveBarTile& t = tiles[i];
        LiveMetricTile::Data d;
        d.icon = t.icon;
        d.accent = toneColor(t.accent);
        d.value = t.value;
        d.label = t.label;
        d.caption = t.caption;
        d.isLive = t.isLive;
        d.isWarning = t.isWarning;
        d.showBar = t.showBar;
        d.barValue = t.barValue;
        d.barColor = toneColor(t.barTone);
        m_tiles[i]->setData(std::move(d));
    }
}

// Chooses the arrangement for the current size and moves the existing widgets into it. It runs on
// every resize, so it returns early while both the bar's arrangement and the header form are those
// already placed. Anything else that affects the layout must reset m_placed or pass force, as
// applyTexts does for the language.
void NetworkAnalyticsScreen::relayout(bool force)
{
    const QSizeF view = viewSize(this);
    const bool phone = AndroidUi::isPhone(view);
    const bool landscape = AndroidUi::isPhoneLandscape(view);
    const int contentWidth = width() - m_rail->railWidth();
    const int side = phone ? 10 : 24;
    // The bar gets what is left after the rail, the page margins and the band's own inset. On a
    // large view 1200 px wide with a rail of 80, that is 1120 - 48 - 28 = 1044.
    m_arrangement = kiv::liveBarArrangement(contentWidth - 2 * side - (phone ? 20 : 28), phone, landscape);
    const int headerForm = landscape ? 2 : (phone ? 1 : 0);
    if (!force && m_placed && m_placed->first == m_arrangement && m_placed->second == headerForm)
        return;
    m_placed = std::make_pair(m_arrangement, headerForm);
    const bool arabic = m_locale.isRTL();

    // Header: icon box, title and subtitle; one compact row with the strip when lying sideways.
    m_column->setContentsMargins(side, phone ? 8 : 20, side, 8);
    // takeAt hands over the layout item, so it must be deleted here. This frees the items and the
    // nested text column, while the widgets stay alive as children of the header and are added
    // again below.
    while (m_headerRow->count() > 0)
        delete m_headerRow->takeAt(0);
    const int iconPx = landscape ? 16 : (phone ? 18 : 22);
    m_headerIcon->setPixmap(MaterialIcons::icon(QStringLiteral("analytics"), AppColors::systemPillar).pixmap(iconPx, iconPx));
    // The box is the icon plus its padding: 16 + 8 = 24 in landscape, 18 + 16 = 34 on an upright
    // phone and 22 + 16 = 38 otherwise.
    m_headerIcon->setFixedSize(iconPx + (landscape ? 8 : 16), iconPx + (landscape ? 8 : 16));
    const double titlePx = landscape ? 14 : (phone ? 16 : 18);
    m_title->setFont(uiFont(titlePx, QFont::Black, arabic || landscape ? 0 : -0.5));
    m_title->setMaximumWidth(landscape ? 190 : QWIDGETSIZE_MAX);
    m_subtitle->setVisible(!phone);
    m_headerRow->addWidget(m_headerIcon, 0, Qt::AlignVCenter);
    auto* stripRow = static_cast<QVBoxLayout*>(m_stripGap->layout());
    if (landscape) {
        m_headerRow->setContentsMargins(0, 0, 0, 6);
        m_headerRow->addWidget(m_title, 0, Qt::AlignVCenter);
        // There is a single strip for both places: adding it to a layout takes it out of the one
        // that held it and gives it the new parent.
        m_headerRow->addWidget(m_strip, 1);
        // Hidden as a whole, since its margins would otherwise leave an empty gap above the pages.
        m_stripGap->hide();
    } else {
        m_headerRow->setContentsMargins(0, 0, 0, phone ? 8 : 12);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(m_title);
        texts->addWidget(m_subtitle);
        m_headerRow->addLayout(texts, 1);
        // Adding the strip again while it is already in this row leaves no second entry, because
        // Qt removes the old one first.
        stripRow->addWidget(m_strip);
        stripRow->setContentsMargins(0, phone ? 6 : 16, 0, phone ? 6 : 10);
        m_stripGap->show();
    }
    m_strip->slicer()->setDense(phone);
    m_strip->slicer()->setStackedLabelSize(phone && !landscape ? std::optional<double>(11.5) : std::nullopt);
    // Elide the one-line title in the compact row.
    m_title->setWordWrap(!landscape);

    // The live bar.
    m_band->setPhoneLayout(phone, landscape);
    const LiveBarArrangement& a = m_arrangement;
    QWidget* scope = a.compact ? static_cast<QWidget*>(m_compactScope) : m_regularScope;
    // The tile area must be under its scope before the loop below, where each tile's form is
    // chosen by the scope it sits in.
    scope->layout()->addWidget(m_tilesScroll);
    m_compactScope->setVisible(a.compact);
    m_regularScope->setVisible(!a.compact);
    auto* tilesLayout = static_cast<QHBoxLayout*>(m_tilesRow->layout());
    tilesLayout->setSpacing(a.gap);
    for (LiveMetricTile* tile : m_tiles) {
        tile->setForm(liveMetricTileFormFor(LiveMetricCompactScope::of(tile), landscape));
        tile->setFixedHeight(a.tileHeight);
        // A scrolling row has tiles of one set width. Otherwise both limits that setFixedWidth
        // left from an earlier arrangement have to be lifted, or the tiles could not share the
        // row's width.
        if (a.scrolls) {
            tile->setFixedWidth(a.tileWidth);
        } else {
            tile->setMinimumWidth(0);
            tile->setMaximumWidth(QWIDGETSIZE_MAX);
        }
    }
    m_tilesScroll->setHorizontalScrollBarPolicy(a.scrolls ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // The bar's height is added so that it does not cover the tiles: tiles of 72 px with a bar of
    // 14 make the area 86 px high.
    const int bar = a.scrolls ? m_tilesScroll->horizontalScrollBar()->sizeHint().height() : 0;
    m_tilesScroll->setFixedHeight(a.tileHeight + bar);
}

void NetworkAnalyticsScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

// A widget can be shown many times, so the flag lets the first load be queued once. The zero timer
// runs it when control is back in the event loop, and with the screen as its context it is dropped
// if the screen is destroyed first.
void NetworkAnalyticsScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    relayout();
    if (!m_firstShown) {
        m_firstShown = true;
        QTimer::singleShot(0, this, &NetworkAnalyticsScreen::afterFirstFrame);
    }
}

void NetworkAnalyticsScreen::afterFirstFrame()
{
    // Catches up with a page that was switched before the screen was visible, and resumes
    // monitoring even when the tab is unchanged.
    onTabChanged();
    if (!m_database)
        return;
    // init has to come before the delayed refresh; without a database neither happens.
    m_fleet.init(*m_database);
    m_reloadWait = WakeableDelay::start(kRefreshAfterInit);
    // The lambda captures nothing on purpose: it is a temporary and its captures would be gone
    // when the coroutine resumes, whereas parameters live in the coroutine's frame. Sharing the
    // wait keeps it alive there even after the screen has released its own pointer.
    detach([](QPointer<NetworkAnalyticsScreen> self, std::shared_ptr<WakeableDelay> wait) -> QCoro::Task<void> {
        co_await wait->wait();
        // A user who has left the screen during the wait causes no refresh.
        if (self && self->isVisible())
            self->m_fleet.forceRefreshAfterInit();
    }(this, m_reloadWait));
}

// Tells the first two bodies which of them is on show. While the screen is hidden m_activeIndex is
// left as it was, so the difference is still seen by a later call. Monitoring is resumed on each
// call, whether or not the index changed.
void NetworkAnalyticsScreen::onTabChanged()
{
    const int index = m_pages->currentIndex();
    if (isVisible() && index != m_activeIndex) {
        m_activeIndex = index;
        setBodyActive(m_pages->widget(0), index == 0);
        setBodyActive(m_pages->widget(1), index == 1);
    }
    // The strip switches pages without an animation, so every change here has settled.
    if (m_monitoring)
        m_monitoring->resumeMonitoring();
}

// The name is stored before the page is switched, so it is already there when the third page comes
// up. If that page is already current, the switch emits nothing and the stored value is the only
// signal.
void NetworkAnalyticsScreen::jumpToUser(const QString& username)
{
    if (m_jumpTarget)
        m_jumpTarget->setValue(username);
    m_pages->setCurrentIndex(2);
}

// Read from the pages rather than from m_activeIndex, which can lag behind while the screen is
// hidden.
int NetworkAnalyticsScreen::currentTab() const
{
    return m_pages->currentIndex();
}

// An index without a page gives a null pointer.
QWidget* NetworkAnalyticsScreen::tabBody(int index) const
{
    return m_pages->widget(index);
}

}  // namespace kiv
