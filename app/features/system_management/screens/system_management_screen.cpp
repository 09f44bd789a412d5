#include "system_management_screen.h"

#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/preview/device_capabilities.h"
#include "core/routing/app_routes.h"
#include "core/security/app_router.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "features/accounts/data/rbac_provider.h"
#include "features/system_management/widgets/hub_module_card.h"
#include "providers/router_config_provider.h"
#include "widgets/glass_nav_bar.h"
#include "widgets/live_metric_tile.h"
#include "widgets/navigator.h"
#include "widgets/view_size.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>

namespace kiv {

namespace {
const char* const kHubTileKeys[] = {"live_users", "active_aps", "cpu_load", "ram_usage", "dhcp_pool", "throughput", "uptime", "failed_logins"};

QColor hubTileAccent(int index)
{
    return AppColors::liveTileAccents[static_cast<std::size_t>(index)];
}

HubLiveFigures hubFiguresOf(const RouterConfigProvider& r)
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

void hubClearGrid(QGridLayout* grid)
{
    while (grid->count() > 0)
        delete grid->takeAt(0);
    for (int c = 0; c < grid->columnCount(); ++c)
        grid->setColumnStretch(c, 0);
}
}  // namespace

SystemManagementScreen::SystemManagementScreen(RbacProvider& rbac, RouterConfigProvider& router, LocaleProvider& locale,
                                               Navigator& navigator, DirectPages pages, QWidget* parent)
    : QWidget(parent), m_rbac(rbac), m_router(router), m_locale(locale), m_navigator(navigator), m_pages(std::move(pages))
{
    setObjectName(QStringLiteral("system_management_screen"));
    setProperty("role", QStringLiteral("page"));
    setAttribute(Qt::WA_StyledBackground);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_rail = new GlassNavBar(navigator, locale, NavPillar::system);
    m_rail->setObjectName(QStringLiteral("hub_nav_rail"));
    row->addWidget(m_rail);

    auto* content = new QWidget;
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(24, 20, 24, 12);
    m_column->setSpacing(0);
    row->addWidget(content, 1);
    buildHeader(m_column);

    m_tilesBox = new QWidget;
    m_tilesBox->setObjectName(QStringLiteral("hub_live_tiles"));
    m_tilesGrid = new QGridLayout(m_tilesBox);
    m_tilesGrid->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < 8; ++i) {
        auto* tile = new LiveMetricTile;
        tile->setObjectName(QStringLiteral("hub_tile_%1").arg(QLatin1String(kHubTileKeys[i])));
        m_tileWidgets.push_back(tile);
    }
    m_band = new LiveMetricsBanner(m_tilesBox);
    m_band->setObjectName(QStringLiteral("hub_live_band"));

    m_cardsBox = new QWidget;
    m_cardsBox->setObjectName(QStringLiteral("hub_module_cards"));
    m_cardsGrid = new QGridLayout(m_cardsBox);
    m_cardsGrid->setContentsMargins(0, 0, 0, 0);
    for (HubModule module : hubModules()) {
        auto* card = new HubModuleCard;
        const QString key = hubCardText(module, AppStrings::of(locale), false, false).key;
        card->setObjectName(QStringLiteral("hub_card_") + key);
        connect(card, &QAbstractButton::clicked, this, [this, module] { open(module); });
        m_cardWidgets[module] = card;
    }

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("hub_scroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* scrollBody = new QWidget;
    m_scrollColumn = new QVBoxLayout(scrollBody);
    m_scrollColumn->setContentsMargins(0, 0, 0, 0);
    m_scrollColumn->setSpacing(0);
    m_scroll->setWidget(scrollBody);
    m_fixedSlot = new QVBoxLayout;
    m_fixedSlot->setSpacing(0);
    m_column->addLayout(m_fixedSlot);
    m_column->addWidget(m_scroll, 1);

    connect(&m_router, &RouterConfigProvider::changed, this, &SystemManagementScreen::updateBand);
    connect(&m_rbac, &RbacProvider::changed, this, &SystemManagementScreen::updateCards);
    connect(&m_locale, &LocaleProvider::changed, this, &SystemManagementScreen::applyTexts);
    relayout(true);
    applyTexts();
}

void SystemManagementScreen::buildHeader(QVBoxLayout* column)
{
    m_header = new QWidget;
    m_header->setObjectName(QStringLiteral("hub_header"));
    auto* row = new QHBoxLayout(m_header);
    row->setContentsMargins(0, 0, 0, 16);
    row->setSpacing(12);
    m_headerIcon = new QLabel;
    m_headerIcon->setObjectName(QStringLiteral("hub_header_icon"));
    row->addWidget(m_headerIcon, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_title = new QLabel;
    m_title->setObjectName(QStringLiteral("hub_title"));
    m_title->setProperty("role", QStringLiteral("headlineSmall"));
    m_subtitle = new QLabel;
    m_subtitle->setObjectName(QStringLiteral("hub_subtitle"));
    m_subtitle->setProperty("role", QStringLiteral("bodyMedium"));
    m_subtitle->setWordWrap(true);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    row->addLayout(titles, 1);
    column->addWidget(m_header);
}

void SystemManagementScreen::applyTexts()
{
    const AppStrings s = AppStrings::of(m_locale);
    m_title->setText(s.systemManagement());
    m_subtitle->setText(s.smSubtitle());
    m_subtitle->setMaximumHeight(m_subtitle->fontMetrics().lineSpacing() * 2 + 2);
    updateBand();
    updateCards();
}

void SystemManagementScreen::updateBand()
{
    const AppStrings s = AppStrings::of(m_locale);
    const std::vector<HubLiveTile> tiles = hubLiveTiles(buildHubLiveBoxes(hubFiguresOf(m_router), s), s);
    for (size_t i = 0; i < tiles.size() && i < m_tileWidgets.size(); ++i) {
        const HubLiveTile& t = tiles[i];
        LiveMetricTile::Data d;
        d.icon = t.icon;
        d.accent = hubTileAccent(int(i));
        d.value = t.value;
        d.label = t.label;
        d.caption = t.caption;
        d.isLive = t.isLive;
        d.isWarning = t.isWarning;
        d.showBar = t.showBar;
        d.barValue = t.barValue;
        // RAM's bar is blue, DHCP's green; either turns red on its alert.
        d.barColor = t.barAlert ? AppColors::danger : (t.key == QLatin1String("ram_usage") ? AppColors::primary : AppColors::success);
        m_tileWidgets[i]->setData(std::move(d));
    }
}

void SystemManagementScreen::updateCards()
{
    const AppStrings s = AppStrings::of(m_locale);
    const bool preview = DevicePreview::isPreviewMode();
    for (auto& [module, card] : m_cardWidgets) {
        const HubCardText t = hubCardText(module, s, m_rbac.isOwner(), preview);
        card->setContent(t.icon, t.title, t.subtitle, t.badge);
    }
}

int SystemManagementScreen::contentWidth() const { return width() - m_rail->railWidth(); }

void SystemManagementScreen::relayout(bool force)
{
    const QSizeF view = viewSize(this);
    const bool phone = AndroidUi::isPhone(view);
    const bool landscape = AndroidUi::isPhoneLandscape(view);
    const int content = contentWidth();
    m_cards = hubCardArrangement(content);
    // The band is as wide as the content less its own margins.
    m_tiles = hubTileArrangement(content - 48 - 28, phone, landscape);
    const bool phoneChanged = m_placedPhone != phone;
    if (force || phoneChanged) {
        m_placedPhone = phone;
        m_headerIcon->setPixmap(MaterialIcons::icon(QStringLiteral("admin_panel_settings"), AppColors::systemPillar)
                                    .pixmap(phone ? 28 : 40, phone ? 28 : 40));
        m_subtitle->setVisible(!phone);
        m_column->setContentsMargins(phone ? 12 : 24, phone ? 10 : 20, phone ? 12 : 24, 12);
        m_band->setPhoneLayout(phone, landscape);
    }
    if (force || m_placedTiles != m_tiles)
        placeTiles();
    if (force || !m_placedCards || m_placedCards->onlyGridScrolls != m_cards.onlyGridScrolls || m_placedCards->columns != m_cards.columns
        || m_placedCards->spacing != m_cards.spacing)
        placeCards();
    m_placedCards = m_cards;
    sizeCards();
}

void SystemManagementScreen::placeTiles()
{
    m_placedTiles = m_tiles;
    hubClearGrid(m_tilesGrid);
    m_tilesGrid->setSpacing(m_tiles.spacing);
    const bool landscapeRow = m_tiles.compact && m_tiles.tileHeight == LiveMetricTile::compactHeightFor(true);
    for (size_t i = 0; i < m_tileWidgets.size(); ++i) {
        LiveMetricTile* tile = m_tileWidgets[i];
        tile->setForm(!m_tiles.compact ? LiveMetricTile::Form::regular
                                       : (landscapeRow ? LiveMetricTile::Form::compactRow : LiveMetricTile::Form::compact));
        tile->setFixedHeight(m_tiles.tileHeight);
        m_tilesGrid->addWidget(tile, int(i) / m_tiles.columns, int(i) % m_tiles.columns);
    }
    for (int c = 0; c < m_tiles.columns; ++c)
        m_tilesGrid->setColumnStretch(c, 1);
}

void SystemManagementScreen::placeCards()
{
    // Wide: the band stays under the header and only the grid scrolls; narrow: all of it scrolls.
    for (QLayout* slot : {static_cast<QLayout*>(m_fixedSlot), static_cast<QLayout*>(m_scrollColumn)})
        while (slot->count() > 0)
            delete slot->takeAt(0);
    if (m_cards.onlyGridScrolls) {
        m_fixedSlot->addWidget(m_band);
        m_fixedSlot->addSpacing(16);
    } else {
        m_scrollColumn->addWidget(m_band);
        m_scrollColumn->addSpacing(16);
    }
    m_scrollColumn->addWidget(m_cardsBox);
    m_scrollColumn->addStretch();
    hubClearGrid(m_cardsGrid);
    m_cardsGrid->setSpacing(m_cards.spacing);
    int i = 0;
    for (HubModule module : hubModules()) {
        m_cardsGrid->addWidget(m_cardWidgets[module], i / m_cards.columns, i % m_cards.columns);
        ++i;
    }
    for (int c = 0; c < m_cards.columns; ++c)
        m_cardsGrid->setColumnStretch(c, 1);
}

void SystemManagementScreen::sizeCards()
{
    const int width = m_scroll->viewport()->width() > 0 ? m_scroll->viewport()->width() : contentWidth() - 48;
    const double column = (width - m_cards.spacing * (m_cards.columns - 1)) / double(m_cards.columns);
    const int height = hubCardHeight(m_cards, column);
    for (auto& [module, card] : m_cardWidgets)
        card->setFixedHeight(height);
}

void SystemManagementScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void SystemManagementScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    relayout();
}

void SystemManagementScreen::open(HubModule module)
{
    HubViewer viewer;
    viewer.owner = m_rbac.isOwner();
    viewer.delegateSignedIn = m_rbac.delegateUsername().has_value();
    viewer.canActCreateBackups = m_rbac.canAct(SystemPermission::canCreateBackups);
    viewer.canActDeleteBackups = m_rbac.canAct(SystemPermission::canDeleteBackups);
    const HubCardOpen how = hubCardOpen(module, viewer);
    switch (how.kind) {
    case HubCardOpen::Kind::guardedRoute:
        AppRouter::guardedPush(m_navigator, how.route);
        return;
    case HubCardOpen::Kind::accessDenied:
        m_navigator.pushNamed(routes::accessDenied);
        return;
    case HubCardOpen::Kind::directPage:
        break;
    }
    std::function<QWidget*()> factory;
    QString name;
    if (module == HubModule::networkAnalytics) {
        factory = m_pages.networkAnalytics;
        name = routes::networkDashboard;
    } else if (module == HubModule::backupCenter) {
        factory = m_pages.backupHub;
    } else {
        factory = m_pages.onlineVending;
    }
    if (factory)
        m_navigator.push(factory(), name);
}

}  // namespace kiv
