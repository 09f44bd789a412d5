/*
 * Builds the page's frame once and then moves the same widgets between arrangements as the width
 * changes. The constructor makes the header, the banner, the selectors and two empty panels;
 * RevealInTurns later calls the builders that fill the panels. relayout() asks backupHubLayout()
 * for the arrangement and rehangs the parts only when the answer differs from m_layout. The tab
 * bar, the slicer and the stack are kept on one index, held in m_current. The Drive state is read
 * by a coroutine that can outlast the page, so it checks a QPointer after its wait.
 */
#include "backup_hub_screen.h"

#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/preview/device_capabilities.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/detach.h"
#include "features/accounts/data/rbac_provider.h"
#include "features/backups/screens/drive_connection_dialog.h"
#include "features/backups/services/google_drive_backup_service.h"
#include "features/backups/widgets/settings_backup_tab.h"
#include "widgets/elided_label.h"
#include "widgets/form_parts.h"
#include "widgets/glass_nav_bar.h"
#include "widgets/kiv_tab_controller_slicer.h"
#include "widgets/reveal_in_turns.h"
#include "widgets/row_stamp_delegate.h"
#include "widgets/swipe_pager.h"
#include "widgets/view_size.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

namespace kiv {

BackupHubScreen::BackupHubScreen(Services services, QWidget* parent) : QWidget(parent), m_s(std::move(services))
{
    setObjectName(QStringLiteral("backup_hub_screen"));
    setProperty("role", QStringLiteral("page"));
    setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_rail = new GlassNavBar(m_s.navigator, m_s.locale, NavPillar::system);
    m_rail->setObjectName(QStringLiteral("backup_hub_rail"));
    row->addWidget(m_rail);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    row->addLayout(column, 1);

    // Header: badge, titles, (the slicer when compact), the Drive button.
    m_header = new QWidget;
    m_header->setObjectName(QStringLiteral("backup_hub_header"));
    m_headerLayout = new QVBoxLayout(m_header);
    m_headerLayout->setSpacing(10);
    m_titleRow = new QHBoxLayout;
    m_titleRow->setSpacing(12);
    auto* badge = new QLabel;
    badge->setObjectName(QStringLiteral("backup_hub_badge"));
    badge->setProperty("role", QStringLiteral("hubIconTile"));
    badge->setPixmap(MaterialIcons::icon(QStringLiteral("backup"), AppColors::systemPillar).pixmap(28, 28));
    m_titleRow->addWidget(badge, 0, Qt::AlignVCenter);
    auto* titles = m_titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_title = roleLabel("headlineSmall", QStringLiteral("backup_hub_title"));
    // One line, cut short where the row is narrow: a whole line would ask the page for more
    // room than a phone has while the header is still laid out for a wider window.
    m_subtitle = new ElidedLabel(QString(), "bodyMedium");
    m_subtitle->setObjectName(QStringLiteral("backup_hub_subtitle"));
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    m_titleRow->addLayout(titles);
    // The holder stays in the title row for good; relayout() puts the slicer into it or takes it
    // out and shifts the row's stretch between the titles and the holder.
    m_slicerHolder = new QWidget;
    auto* holder = new QHBoxLayout(m_slicerHolder);
    holder->setContentsMargins(0, 0, 0, 0);
    m_titleRow->addWidget(m_slicerHolder, 1);
    m_headerLayout->addLayout(m_titleRow);

    // The button has no text of its own: icon, text, dot and state are labels in a layout inside
    // it. QPushButton does not count such a layout in its size hint, so applyTexts() and
    // showDriveStatus() set the minimum size from it.
    m_driveButton = new QPushButton;
    m_driveButton->setObjectName(QStringLiteral("backup_hub_drive_button"));
    m_driveButton->setProperty("variant", QStringLiteral("outlined"));
    m_driveButton->setCursor(Qt::PointingHandCursor);
    auto* drive = new QHBoxLayout(m_driveButton);
    drive->setContentsMargins(12, 6, 12, 6);
    drive->setSpacing(8);
    auto* driveIcon = new QLabel;
    driveIcon->setPixmap(MaterialIcons::icon(QStringLiteral("cloud_sync"), AppColors::primary).pixmap(20, 20));
    drive->addWidget(driveIcon);
    m_driveText = roleLabel("labelMedium", QStringLiteral("backup_hub_drive_text"));
    drive->addWidget(m_driveText);
    m_driveDot = new QLabel;
    m_driveDot->setObjectName(QStringLiteral("backup_hub_drive_dot"));
    m_driveDot->setFixedSize(8, 8);
    drive->addWidget(m_driveDot);
    m_driveStatus = roleLabel("backupStatus", QStringLiteral("backup_hub_drive_status"));
    drive->addWidget(m_driveStatus);
    // Without this the labels would take the mouse events meant for the button under them.
    for (QLabel* l : {driveIcon, m_driveText, m_driveStatus, m_driveDot})
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_driveButton, &QPushButton::clicked, this, [this] { detach(openDriveConnection()); });
    column->addWidget(m_header);

    m_restartBanner = new QFrame;
    m_restartBanner->setObjectName(QStringLiteral("backup_hub_restart_banner"));
    m_restartBanner->setProperty("role", QStringLiteral("backupBanner"));
    m_restartBanner->setProperty("tone", QStringLiteral("amber"));
    auto* restart = new QHBoxLayout(m_restartBanner);
    restart->setContentsMargins(12, 10, 12, 10);
    auto* restartIcon = new QLabel;
    restartIcon->setPixmap(MaterialIcons::icon(QStringLiteral("restart_alt"), AppColors::backupAmber).pixmap(24, 24));
    restart->addWidget(restartIcon, 0, Qt::AlignTop);
    auto* restartTexts = new QVBoxLayout;
    m_restartTitle = new QLabel;
    m_restartTitle->setProperty("role", QStringLiteral("backupBannerText"));
    m_restartTitle->setProperty("tone", QStringLiteral("amber"));
    QFont bold = m_restartTitle->font();
    bold.setBold(true);
    m_restartTitle->setFont(bold);
    m_restartText = new QLabel;
    m_restartText->setObjectName(QStringLiteral("backup_hub_restart_text"));
    m_restartText->setProperty("role", QStringLiteral("backupBannerText"));
    m_restartText->setProperty("tone", QStringLiteral("amber"));
    m_restartText->setWordWrap(true);
    // The text comes from the database tab; plain text keeps it from being read as markup.
    m_restartText->setTextFormat(Qt::PlainText);
    restartTexts->addWidget(m_restartTitle);
    restartTexts->addWidget(m_restartText);
    restart->addLayout(restartTexts, 1);
    m_restartBanner->hide();
    auto* bannerRow = new QHBoxLayout;
    bannerRow->setContentsMargins(16, 0, 16, 0);
    bannerRow->addWidget(m_restartBanner);
    column->addLayout(bannerRow);

    // Body: the selectors over the tab pages, or the two panels side by side.
    m_body = new QVBoxLayout;
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(0);
    column->addLayout(m_body, 1);
    m_tabBar = new QTabBar;
    m_tabBar->setObjectName(QStringLiteral("backup_hub_tab_bar"));
    // Index 0 is the database and index 1 the router, here and in the slicer's items, m_tabPages
    // and applyTexts(). A change of order has to be made in all of them.
    m_tabBar->addTab(MaterialIcons::icon(QStringLiteral("storage"), AppColors::onSurfaceMuted), QString());
    m_tabBar->addTab(MaterialIcons::icon(QStringLiteral("router"), AppColors::onSurfaceMuted), QString());
    m_tabBar->setExpanding(true);
    m_slicer = new KivTabControllerSlicer({{QString(), QStringLiteral("storage")}, {QString(), QStringLiteral("router")}},
                                          KivSlicerTheme::crimsonRed);
    m_slicer->setObjectName(QStringLiteral("backup_hub_slicer"));
    m_slicer->slicer()->setDense(true);
    m_slicer->setMaximumWidth(380);
    m_tabs = new QStackedWidget;
    m_tabs->setObjectName(QStringLiteral("backup_hub_tabs"));
    for (int i = 0; i < 2; ++i) {
        m_tabPages[std::size_t(i)] = new QWidget;
        auto* page = new QVBoxLayout(m_tabPages[std::size_t(i)]);
        page->setContentsMargins(16, 16, 16, 16);
        m_tabs->addWidget(m_tabPages[std::size_t(i)]);
    }
    m_slicer->bind(m_tabs);
    m_swipe = new SwipePager(m_tabs);
    // The tab bar and the stack drive each other. The circle ends because both emit currentChanged
    // only for a real change: a click on tab 1 sets the stack to 1, the stack sets the bar to 1,
    // and the bar, already there, stays silent.
    connect(m_tabBar, &QTabBar::currentChanged, this, [this](int index) { setCurrentTab(index); });
    connect(m_tabs, &QStackedWidget::currentChanged, this, [this](int index) {
        m_current = index;
        m_tabBar->setCurrentIndex(index);
    });
    m_wide = new QWidget;
    m_wide->setObjectName(QStringLiteral("backup_hub_wide"));
    m_wideLayout = new QHBoxLayout(m_wide);
    m_wideLayout->setContentsMargins(16, 16, 16, 16);
    m_wideLayout->setSpacing(16);

    // The panels' bodies come in the turns after the first show, each laid out and painted in a
    // turn of its own; until then the panels stand empty. The first turn paints the frame alone
    // (the turns' timer would otherwise run before the first paint).
    m_dbPanel = buildDatabasePanel();
    // This panel has no margins of its own, since the card inside it carries them; the database
    // panel is the opposite and holds its margins itself.
    m_routerPanel = new QWidget;
    m_routerPanel->setObjectName(QStringLiteral("backup_hub_router_panel"));
    auto* routerColumn = new QVBoxLayout(m_routerPanel);
    routerColumn->setContentsMargins(0, 0, 0, 0);
    // The database tab comes before the router card, so that m_lastInChain already points into the
    // first body when the second one joins the focus chain.
    m_parts = new RevealInTurns(this, {[] {}, [this] { buildDatabaseTab(); }, [this] { buildRouterCard(); }}, {});

    connect(&m_s.locale, &LocaleProvider::changed, this, &BackupHubScreen::applyTexts);
    applyTexts();
    // Needs both panels to exist. The router card does not yet, so its margins are set when it is
    // built.
    relayout();
    // Until the answer arrives m_driveConfigured is empty and the header reads as not configured.
    detach(refreshDriveStatus());
}

namespace {

// A body built after its page stands at the end of the window's focus chain: Tab reaches its
// widgets right after `anchor` instead, in their own order. Returns the last of them (or anchor).
QWidget* followInFocusChain(QWidget* anchor, QWidget* part)
{
    // The widgets are collected before the chain is changed, because setTabOrder() relinks the
    // very chain the loop below walks.
    std::vector<QWidget*> order;
    if (part->focusPolicy() != Qt::NoFocus)
        order.push_back(part);
    // The focus chain is a ring through the whole window, so the walk ends when it is back at
    // `part`; widgets outside the body are passed over.
    for (QWidget* w = part->nextInFocusChain(); w != part; w = w->nextInFocusChain())
        if (w->focusPolicy() != Qt::NoFocus && part->isAncestorOf(w))
            order.push_back(w);
    QWidget* previous = anchor;
    for (QWidget* w : order) {
        QWidget::setTabOrder(previous, w);
        previous = w;
    }
    return previous;
}

// Shows a body added to its panel and gives it its place at once: a list in it that fills
// before the panel's next layout would measure its rows for a width it never has.
void placeNow(QWidget* panel, QWidget* body)
{
    body->show();
    // activate() lays the panel out now instead of waiting for the posted layout request.
    panel->layout()->activate();
}

}  // namespace

// Makes the heading and the divider only, and keeps the column in m_dbColumn so that
// buildDatabaseTab() can add the body under them later.
QWidget* BackupHubScreen::buildDatabasePanel()
{
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("backup_hub_database_panel"));
    panel->setProperty("role", QStringLiteral("backupPanel"));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    auto* header = new QHBoxLayout;
    auto* icon = new QLabel;
    icon->setPixmap(MaterialIcons::icon(QStringLiteral("backup"), AppColors::primary).pixmap(28, 28));
    header->addWidget(icon, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    m_dbTitle = roleLabel("titleLarge", QStringLiteral("backup_hub_database_title"));
    m_dbSubtitle = roleLabel("bodyMedium", QStringLiteral("backup_hub_database_subtitle"));
    m_dbSubtitle->setWordWrap(true);
    titles->addWidget(m_dbTitle);
    titles->addWidget(m_dbSubtitle);
    header->addLayout(titles, 1);
    column->addLayout(header);
    auto* line = new QFrame;
    line->setProperty("role", QStringLiteral("divider"));
    line->setFixedHeight(1);
    column->addWidget(line);
    m_dbColumn = column;
    return panel;
}

void BackupHubScreen::buildDatabaseTab()
{
    // Without a factory an empty widget fills the place, and the steps below work the same.
    QWidget* tab = m_s.databaseTab ? m_s.databaseTab() : new QWidget;
    if (auto* backups = qobject_cast<SettingsBackupTab*>(tab)) {
        // The tab may have been blocked before this connection existed, and that signal would have
        // reached nobody. The state is therefore asked for once, right after connecting.
        connect(backups, &SettingsBackupTab::restartRequired, this, &BackupHubScreen::showRestartBanner);
        if (backups->isBlocked())
            showRestartBanner(backups->restartText());
    }
    m_dbColumn->addWidget(tab, 1);
    placeNow(m_dbPanel, tab);
    m_lastInChain = followInFocusChain(m_driveButton, tab);
}

// Fills the router panel. The card's margins must be set here: the relayout() calls before this
// found m_routerCard null and skipped it, and a later one returns early while the layout stays the
// same.
void BackupHubScreen::buildRouterCard()
{
    m_routerCard = m_s.routerCard ? m_s.routerCard() : new QWidget;
    if (m_routerCard->layout()) {
        const int inner = panelMargin();
        m_routerCard->layout()->setContentsMargins(inner, inner, inner, inner);
    }
    m_routerPanel->layout()->addWidget(m_routerCard);
    placeNow(m_routerPanel, m_routerCard);
    // Follows the last widget of the database tab, or the Drive button if no body has joined the
    // chain yet.
    m_lastInChain = followInFocusChain(m_lastInChain ? m_lastInChain : m_driveButton, m_routerCard);
}

bool BackupHubScreen::isBuilt() const { return m_parts->isDone(); }

// A phone gives the panels' contents the room of their margins.
int BackupHubScreen::panelMargin() const { return m_layout.phone ? 10 : 16; }

int BackupHubScreen::currentTab() const { return m_current; }

// Brings the stack and the tab bar to one index. Values outside the two tabs are clamped: -1 gives
// 0 and 5 gives 1. Also runs in the wide layout, where it sets the tab that shows once the window
// is narrow again.
void BackupHubScreen::setCurrentTab(int index)
{
    m_current = std::clamp(index, 0, 1);
    m_tabs->setCurrentIndex(m_current);
    m_tabBar->setCurrentIndex(m_current);
}

// Runs at construction and on each locale change. It ends in showDriveStatus(), because the
// state's wording depends on the language too.
void BackupHubScreen::applyTexts()
{
    const AppStrings s = AppStrings::of(m_s.locale);
    m_title->setText(s.bkTitle());
    m_subtitle->setFullText(s.bkSubtitle());
    m_driveText->setText(s.bkDriveConn());
    m_driveButton->setToolTip(s.bkDriveTip());
    m_driveButton->setAccessibleName(s.bkDriveConn());
    m_driveButton->setMinimumSize(m_driveButton->layout()->sizeHint());
    m_tabBar->setTabText(0, s.bkTabKiv());
    m_tabBar->setTabText(1, s.bkTabMt());
    m_slicer->slicer()->setItems({{s.bkTabKiv(), QStringLiteral("storage")}, {s.bkTabMt(), QStringLiteral("router")}});
    m_dbTitle->setText(s.bkKivPanel());
    m_dbSubtitle->setText(s.bkKivPanelSub());
    showDriveStatus();
}

void BackupHubScreen::showRestartBanner(const QString& text)
{
    m_restartTitle->setText(AppStrings::of(m_s.locale).bknRestartTitle());
    m_restartText->setText(text);
    m_restartBanner->show();
}

// isHidden() reads the banner's own flag; isVisible() would also be false while the page itself is
// not on screen.
bool BackupHubScreen::isRestartBannerShown() const { return !m_restartBanner->isHidden(); }

// An unknown state is shown like a missing configuration. The state's text changes the button's
// width, so the minimum size is taken again.
void BackupHubScreen::showDriveStatus()
{
    const AppStrings s = AppStrings::of(m_s.locale);
    const bool configured = m_driveConfigured.value_or(false);
    m_driveStatus->setText(configured ? s.bkConfigured() : s.bkNotConfigured());
    m_driveButton->setMinimumSize(m_driveButton->layout()->sizeHint());
    setStyleProperty(m_driveStatus, "configured", configured);
    m_driveDot->setPixmap(MaterialIcons::icon(QStringLiteral("circle"), configured ? AppColors::backupTeal : AppColors::backupOrange)
                              .pixmap(8, 8));
}

// The local shared pointer keeps the Drive service alive through the wait even if the page is
// destroyed meanwhile. After the wait no member may be touched before `self` is checked, since the
// coroutine outlives the widget. Without a service the state stays unknown.
QCoro::Task<void> BackupHubScreen::refreshDriveStatus()
{
    QPointer<BackupHubScreen> self = this;
    std::shared_ptr<GoogleDriveBackupService> drive = m_s.drive;
    if (!drive)
        co_return;
    const bool configured = co_await drive->isConfigured();
    if (!self)
        co_return;
    m_driveConfigured = configured;
    showDriveStatus();
}

QCoro::Task<void> BackupHubScreen::openDriveConnection()
{
    QPointer<BackupHubScreen> self = this;
    if (!m_s.driveForm)
        co_return;
    co_await showDriveConnectionDialog(this, m_s.locale, m_s.rbac, m_s.driveForm());
    if (!self)
        co_return;
    // The dialog may have stored a new key or folder id, so the state is asked for again however
    // it was closed.
    co_await refreshDriveStatus();
}

void BackupHubScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

// The rail counts only while it is visible, which it is not before the first show. With a width of
// 1,150 and a rail of, say, 80, the content measures 1,150 before the show and 1,070 after it, on
// the other side of the 1,100 limit; hence the second look here.
void BackupHubScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    relayout();
}

// Takes the movable parts out of their places, hangs them where the new layout wants them, then
// sets stretches, margins and the tab again. Panels are moved, not rebuilt, so the bodies keep
// their state.
void BackupHubScreen::relayout()
{
    const QSizeF view = viewSize(this);
    const double content = width() - (m_rail->isVisible() ? m_rail->railWidth() : 0);
    const BackupHubLayout next = backupHubLayout(content, AndroidUi::isPhone(view), AndroidUi::isPhoneLandscape(view),
                                                 screenTypeOf(this));
    // The flag forces the first arrangement through even if the computed layout equals the default
    // one in m_layout. Afterwards this return keeps each resize step cheap.
    if (m_layoutSet && next == m_layout)
        return;
    m_layoutSet = true;
    m_layout = next;
    const int keep = m_current;

    // Take every moving part out, then put it where this layout wants it.
    for (QWidget* w : std::initializer_list<QWidget*>{m_tabBar, m_slicer, m_tabs, m_wide}) {
        // removeWidget() leaves the widget a visible child of the page, so it is hidden as well;
        // the chosen arrangement shows again what it uses.
        m_body->removeWidget(w);
        w->hide();
    }
    // The slicer and the Drive button each have two possible homes. Both are asked, as removing a
    // widget from a layout that does not hold it does nothing.
    m_slicerHolder->layout()->removeWidget(m_slicer);
    m_headerLayout->removeWidget(m_driveButton);
    m_titleRow->removeWidget(m_driveButton);
    m_slicer->setParent(nullptr);

    if (m_layout.wide) {
        // Adding a panel to a layout under another parent takes it out of the old one, so the
        // panels need no removal when the view turns wide or narrow.
        m_wideLayout->addWidget(m_dbPanel, 1);
        // The divider is made once and found by name afterwards. Adding panel, divider and panel
        // in this sequence puts each at the end in turn, which keeps the line in the middle on
        // later passes too.
        auto* line = m_wide->findChild<QFrame*>(QStringLiteral("backup_hub_wide_divider"));
        if (!line) {
            line = new QFrame;
            line->setObjectName(QStringLiteral("backup_hub_wide_divider"));
            line->setProperty("role", QStringLiteral("vertDivider"));
            line->setFixedWidth(1);
        }
        m_wideLayout->addWidget(line);
        m_wideLayout->addWidget(m_routerPanel, 1);
        m_body->addWidget(m_wide, 1);
        m_wide->show();
    } else {
        m_tabPages[0]->layout()->addWidget(m_dbPanel);
        m_tabPages[1]->layout()->addWidget(m_routerPanel);
        for (QWidget* page : m_tabPages)
            page->layout()->setContentsMargins(m_layout.tabMargin, m_layout.tabMargin, m_layout.tabMargin, m_layout.tabMargin);
        if (m_layout.selector == BackupHubSelector::tabBar) {
            m_body->addWidget(m_tabBar);
            m_tabBar->show();
        } else if (m_layout.selector == BackupHubSelector::slicer) {
            m_body->addWidget(m_slicer);
            m_slicer->show();
        }
        m_body->addWidget(m_tabs, 1);
        m_tabs->show();
    }
    if (m_layout.slicerInHeader) {
        m_slicerHolder->layout()->addWidget(m_slicer);
        m_slicer->show();
    }
    // The titles take the row's room, unless the slicer stands beside them.
    m_titleRow->setStretchFactor(m_titles, m_layout.slicerInHeader ? 0 : 1);
    m_titleRow->setStretchFactor(m_slicerHolder, m_layout.slicerInHeader ? 1 : 0);
    // The Drive button closes the title row, or stands under it on a mobile width.
    if (m_layout.headerStacked)
        m_headerLayout->addWidget(m_driveButton, 0, Qt::AlignLeading);
    else
        m_titleRow->addWidget(m_driveButton, 0, Qt::AlignVCenter);
    // The narrow tab view follows a swipe, except on a phone (its selector alone changes tabs).
    m_swipe->setEnabled(!m_layout.wide && m_layout.swipeable);
    m_subtitle->setVisible(m_layout.showSubtitles);
    m_dbSubtitle->setVisible(m_layout.showSubtitles);
    if (m_layout.compactHeader)
        m_headerLayout->setContentsMargins(12, 6, 12, 6);
    else if (m_layout.headerStacked)
        m_headerLayout->setContentsMargins(16, 14, 16, 10);
    else
        m_headerLayout->setContentsMargins(24, 18, 24, 10);
    // The router card is null until its turn has come; buildRouterCard() then applies the same
    // margin.
    const int inner = panelMargin();
    for (QWidget* panel : {m_dbPanel, m_routerCard})
        if (panel && panel->layout())
            panel->layout()->setContentsMargins(inner, inner, inner, inner);
    // A change of parent hides a widget, so both panels are shown explicitly.
    m_dbPanel->show();
    m_routerPanel->show();
    // Puts the tab from before the move back, in case moving the parts changed it.
    setCurrentTab(keep);
}

}  // namespace kiv
