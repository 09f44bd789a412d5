/*
 * Hosts the cards hub: a header with a tab strip, a push bar, and a stack of empty host pages of
 * which only the current one holds a real tab. updateStrip() picks the set of pages from the view
 * size; a page change leads to showTab(), which deletes the old tab and has makeTab() build the
 * new one. The generate tab's runs go through an engine made on first use, and its
 * generatingChanged signal locks the hub through onBusyChanged() until the run ends. m_phone links
 * these parts: the strip's items and makeTab() both read it, so it has to be set before either is
 * used.
 */
#include "user_manager_screen.h"

#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/preview/device_capabilities.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "features/cards/data/voucher_provider.h"
#include "features/cards/screens/tabs/blueprint_settings_tab.h"
#include "features/cards/screens/tabs/generate_print_tab.h"
#include "features/cards/screens/tabs/inventory_sync_tab.h"
#include "features/cards/services/production_engine_service.h"
#include "features/cards/services/session_card_router.h"
#include "features/cards/widgets/card_push_bar.h"
#include "providers/router_config_provider.h"
#include "providers/settings_provider.h"
#include "widgets/busy_spinner.h"
#include "widgets/glass_nav_bar.h"
#include "widgets/kiv_tab_controller_slicer.h"
#include "widgets/ui_font.h"
#include "widgets/view_size.h"

#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace kiv {

namespace {

// Dims the whole page and holds the "Generating PDF" panel; being on top, it takes every input.
class BusyLayer : public QWidget {
public:
    explicit BusyLayer(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("ch_busy_layer"));
        // A mouse event the layer does not handle would otherwise travel on to the hub as its
        // parent.
        setAttribute(Qt::WA_NoMousePropagation);
        // Lets the layer accept the focus that onBusyChanged() gives it, so key presses stop going
        // to the control used last.
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), AppColors::shade(115));
    }
};

// Takes the engine by value, so the coroutine's frame holds a share of it. The run is only a
// reference: its owner has to keep it alive until the task has finished.
QCoro::Task<std::vector<Voucher>> runOn(std::shared_ptr<ProductionEngineService> engine, ProductionRun& run)
{
    // The engine lives until the run returns, also when the hub closes meanwhile.
    co_return co_await engine->executeProductionRun(run);
}

}  // namespace

// Builds the frame around the tabs; updateStrip() at the end creates the pages. The router holder
// may be null, which engine() allows for, while the other holders are references that must outlive
// the hub.
UserManagerScreen::UserManagerScreen(VoucherProvider& vouchers, SettingsProvider& settings, RouterConfigProvider* router,
                                     LocaleProvider& locale, Navigator& navigator, CardsHubServices services, QWidget* parent)
    : QWidget(parent), m_vouchers(vouchers), m_settings(settings), m_router(router), m_locale(locale),
      m_services(std::move(services))
{
    setObjectName(QStringLiteral("user_manager_screen"));
    setProperty("role", QStringLiteral("page"));
    setAttribute(Qt::WA_StyledBackground);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_nav = new GlassNavBar(navigator, locale, NavPillar::system);
    row->addWidget(m_nav);
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    row->addLayout(column, 1);

    m_header = new QWidget;
    m_header->setObjectName(QStringLiteral("ch_header"));
    m_header->setProperty("role", QStringLiteral("setupPane"));
    m_header->setAttribute(Qt::WA_StyledBackground);
    auto* shadow = new QGraphicsDropShadowEffect(m_header);
    shadow->setColor(AppColors::shade(20));
    shadow->setOffset(0, 2);
    shadow->setBlurRadius(8);
    m_header->setGraphicsEffect(shadow);
    // Installed empty; applyTexts() places the header's widgets in it and relies on this layout
    // being a grid.
    new QGridLayout(m_header);
    m_iconTile = new QLabel;
    m_iconTile->setObjectName(QStringLiteral("ch_icon_tile"));
    m_iconTile->setProperty("role", QStringLiteral("hubIconTile"));
    static_cast<QLabel*>(m_iconTile)->setAlignment(Qt::AlignCenter);
    static_cast<QLabel*>(m_iconTile)->setPixmap(MaterialIcons::icon(QStringLiteral("factory"), AppColors::cardsAccent).pixmap(24, 24));
    m_title = new QLabel;
    m_title->setObjectName(QStringLiteral("ch_title"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_strip = new KivTabControllerSlicer({}, KivSlicerTheme::crimsonRed);
    m_strip->setObjectName(QStringLiteral("ch_strip"));
    column->addWidget(m_header);
    m_pushBar = new CardPushBar(locale, m_services.cardPush);
    column->addWidget(m_pushBar);

    m_pages = new QStackedWidget;
    m_pages->setObjectName(QStringLiteral("ch_pages"));
    column->addWidget(m_pages, 1);
    // Every page change ends in showTab(), whether it comes from the strip or from
    // setCurrentIndex().
    connect(m_pages, &QStackedWidget::currentChanged, this, &UserManagerScreen::showTab);

    // The layer is a child of the hub but in none of its layouts, so it can cover everything; its
    // geometry has to be set by hand.
    m_busyLayer = new BusyLayer(this);
    auto* layerColumn = new QVBoxLayout(m_busyLayer);
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("ch_busy_panel"));
    panel->setProperty("role", QStringLiteral("busyPanel"));
    panel->setAttribute(Qt::WA_StyledBackground);
    auto* panelColumn = new QVBoxLayout(panel);
    panelColumn->setContentsMargins(32, 28, 32, 28);
    panelColumn->setSpacing(12);
    auto* ring = new BusySpinner(AppColors::primary, 4);
    ring->setFixedSize(52, 52);
    panelColumn->addWidget(ring, 0, Qt::AlignHCenter);
    m_busyTitle = new QLabel;
    m_busyTitle->setObjectName(QStringLiteral("ch_busy_title"));
    m_busyTitle->setFont(uiFont(18, QFont::Bold));
    m_busyTitle->setAlignment(Qt::AlignCenter);
    m_busyText = new QLabel;
    m_busyText->setObjectName(QStringLiteral("ch_busy_text"));
    m_busyText->setProperty("role", QStringLiteral("captionMuted"));
    m_busyText->setAlignment(Qt::AlignCenter);
    panelColumn->addWidget(m_busyTitle);
    panelColumn->addWidget(m_busyText);
    layerColumn->addWidget(panel, 0, Qt::AlignCenter);
    m_busyLayer->hide();

    connect(&m_locale, &LocaleProvider::changed, this, &UserManagerScreen::applyTexts);
    updateStrip();
    applyTexts();
}

UserManagerScreen::~UserManagerScreen()
{
    // The shown tab goes first: a generate tab writes its waiting layout while the hub is whole.
    delete m_shown.data();
}

// Takes effect at once if the blueprint page is showing, by replacing its tab. The maker has to
// return a new widget each time, because the hub deletes the tab when it is left.
void UserManagerScreen::setBlueprintTabMaker(PageMaker maker)
{
    m_blueprintMaker = std::move(maker);
    if (m_pages->currentIndex() == 0)
        showTab(0);
}

int UserManagerScreen::tabCount() const { return m_pages->count(); }
int UserManagerScreen::currentIndex() const { return m_pages->currentIndex(); }
// Ignored during a run, because a page change would delete the generate tab and with it the state
// that is running.
void UserManagerScreen::setCurrentIndex(int index)
{
    if (!m_busy)
        m_pages->setCurrentIndex(index);
}
QWidget* UserManagerScreen::currentTab() const { return m_shown; }

// Sets the texts and also lays out the header again, since the title's font, the item list and the
// grid depend on language and view size. It can be repeated freely.
void UserManagerScreen::applyTexts()
{
    const AppStrings s = AppStrings::of(m_locale);
    setLayoutDirection(m_locale.isRTL() ? Qt::RightToLeft : Qt::LeftToRight);
    m_title->setText(s.chTitle());
    // The order must match the indexes makeTab() understands: blueprint, generate, inventory on a
    // wide view, and blueprint, inventory on a phone.
    std::vector<KivSlicerTabItem> items = {{s.chTabA(), QStringLiteral("tune")}};
    if (!m_phone)
        items.push_back({s.chTabB(), QStringLiteral("print")});
    items.push_back({s.colLiveInventory(), QStringLiteral("inventory_2")});
    m_strip->slicer()->setItems(std::move(items));
    m_busyTitle->setText(s.chGenerating());
    m_busyText->setText(s.chGeneratingSub());

    // Header: the title over the strip, or one row in a phone preview lying sideways.
    const bool landscape = AndroidUi::isPhoneLandscape(viewSize(this));
    const bool narrow = screenTypeOf(this) == ScreenType::mobile;
    const bool arabic = s.isArabic();
    m_title->setFont(uiFont(landscape ? 14 : 20, QFont::Bold, arabic ? 0 : (landscape ? 0.4 : 0.8)));
    m_title->setWordWrap(!landscape);
    // The cap leaves the strip room in the single row; QWIDGETSIZE_MAX lifts it again when the
    // view is no longer sideways.
    m_title->setMaximumWidth(landscape ? 200 : QWIDGETSIZE_MAX);
    m_iconTile->setFixedSize(landscape ? 32 : 44, landscape ? 32 : 44);
    m_strip->slicer()->setDense(landscape);
    auto* grid = static_cast<QGridLayout*>(m_header->layout());
    // The widgets take different cells in the two arrangements, so the grid is emptied before they
    // are placed anew. They remain children of the header throughout.
    while (grid->count() > 0)
        delete grid->takeAt(0);  // the layout item, not its widget
    const int side = narrow ? 14 : 24;
    grid->setContentsMargins(side, landscape ? 6 : 14, side, landscape ? 6 : 12);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    // Column stretch outlives the items, so without this reset column 2 would go on taking space
    // after a change from the sideways arrangement.
    for (int c = 0; c < 3; ++c)
        grid->setColumnStretch(c, 0);
    if (landscape) {
        grid->addWidget(m_iconTile, 0, 0);
        grid->addWidget(m_title, 0, 1);
        grid->addWidget(m_strip, 0, 2);
        grid->setColumnStretch(2, 1);
    } else {
        grid->addWidget(m_iconTile, 0, 0);
        grid->addWidget(m_title, 0, 1);
        // The strip spans both columns of the second row, under the icon and the title.
        grid->addWidget(m_strip, 1, 0, 1, 2);
        grid->setColumnStretch(1, 1);
    }
}

// Called on every resize and show. The pages are rebuilt only when the rule returns a strip;
// otherwise just the header is adapted, and the open tab keeps its contents.
void UserManagerScreen::updateStrip()
{
    const bool phone = AndroidUi::isPhone(viewSize(this));
    const std::optional<CardsHubTabRule::Strip> strip = m_rule.update(phone, m_pages->currentIndex());
    if (!strip) {
        applyTexts();
        return;
    }
    // Set before applyTexts() and showTab() below, which choose the strip's items and the kind of
    // tab by it.
    m_phone = phone;
    {
        // Removing and adding pages changes the current index several times. Unblocked, each
        // change would call showTab() and build a tab in a half-finished stack.
        const QSignalBlocker quiet(m_pages);
        delete m_shown.data();
        while (m_pages->count() > 0) {
            QWidget* host = m_pages->widget(0);
            // removeWidget() only takes the page out of the stack and does not delete it, hence
            // the delete that follows.
            m_pages->removeWidget(host);
            delete host;
        }
        for (int i = 0; i < strip->tabCount; ++i) {
            auto* host = new QWidget;
            auto* l = new QVBoxLayout(host);
            l->setContentsMargins(0, 0, 0, 0);
            m_pages->addWidget(host);
        }
        m_pages->setCurrentIndex(strip->startIndex);
    }
    applyTexts();
    m_strip->bind(m_pages);
    // Called directly because the blocker swallowed the signal for the start page.
    showTab(strip->startIndex);
}

// Builds the tab for an index under the current layout. Index 1 is the generate tab only on a wide
// view; whatever is neither generate nor inventory becomes the blueprint tab.
QWidget* UserManagerScreen::makeTab(int index)
{
    const bool generate = !m_phone && index == 1;
    const bool inventory = index == CardsHubTabRule::liveInventoryIndex(m_phone);
    if (generate) {
        // The branding is fetched once, when the tab is built, whereas the provisioning engine is
        // looked up each time the function is called, so a changed setting is followed. If the
        // settings holder is gone, the default applies.
        auto builder = std::make_shared<const ProductionRunBuilder>(
            m_services.preferences, m_services.branding ? m_services.branding() : nullptr,
            [settings = QPointer<SettingsProvider>(&m_settings)] {
                return settings ? settings->settings().provisioningEngine : AppSettings{}.provisioningEngine;
            });
        GeneratePrintTabState::Services services{m_services.preferences, std::move(builder),
                                                 [this](ProductionRun& run) {
                                                     // Called for its effect: it makes sure m_engine
                                                     // exists before the pointer is copied into runOn().
                                                     engine();
                                                     return runOn(m_engine, run);
                                                 },
                                                 m_services.may, m_services.urlOpener};
        auto state = std::make_unique<GeneratePrintTabState>(m_vouchers, m_locale, std::move(services));
        // The hub's busy layer follows the run while the tab is there.
        connect(state.get(), &GeneratePrintTabState::generatingChanged, this, &UserManagerScreen::onBusyChanged);
        // The tab takes over the state. The connection made above stays valid, because moving the
        // unique_ptr does not move the object.
        return new GeneratePrintTab(std::move(state), m_locale, m_services.filePicker);
    }
    if (inventory)
        return new InventorySyncTab(m_vouchers, m_settings, m_locale);
    return m_blueprintMaker ? m_blueprintMaker() : new BlueprintSettingsTab(m_vouchers, m_locale,
                                                                      {m_services.may, m_services.isOwner,
                                                                       m_services.approvals, m_services.ids});
}

// Keeps at most one tab alive: the old one is deleted before the new one is built, so both never
// work on the holders together.
void UserManagerScreen::showTab(int index)
{
    // A left tab is dropped with what it had not saved; it starts afresh when shown again.
    delete m_shown.data();
    QWidget* host = m_pages->widget(index);
    // An index without a page, such as -1 for an empty stack, leaves the hub with no tab.
    if (!host)
        return;
    m_shown = makeTab(index);
    // Adding the tab to the layout makes the host its parent, so it would also be deleted along
    // with the host.
    host->layout()->addWidget(m_shown);
}

// Made at the first run and reused for later ones. It holds a plain pointer to the card holder,
// which therefore has to outlive a run still going after the hub has closed. Without a router
// holder the session is null.
ProductionEngineService& UserManagerScreen::engine()
{
    if (!m_engine) {
        MikroTikApiService* session = m_router ? m_router->apiService() : nullptr;
        m_engine = std::make_shared<ProductionEngineService>(std::make_shared<SessionCardRouter>(session), &m_vouchers,
                                                             m_services.may);
    }
    return *m_engine;
}

// Locks the hub for the length of a run and unlocks it afterwards. m_busy stops page changes from
// code, and the disabled widgets and the layer stop those from the operator.
void UserManagerScreen::onBusyChanged(bool busy)
{
    m_busy = busy;
    m_nav->setEnabled(!busy);
    m_strip->setEnabled(!busy);
    m_pages->setEnabled(!busy);
    m_busyLayer->setGeometry(rect());
    m_busyLayer->setVisible(busy);
    if (busy) {
        // Raised each time, so that the layer lies above its sibling widgets whatever their order.
        m_busyLayer->raise();
        m_busyLayer->setFocus();
    }
}

void UserManagerScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // No layout resizes the layer, so it has to follow the hub here, even while hidden.
    m_busyLayer->setGeometry(rect());
    updateStrip();
}

void UserManagerScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The constructor measured the view before the hub was laid out, so the choice between phone
    // and wide is checked again once it shows.
    updateStrip();
}

}  // namespace kiv
