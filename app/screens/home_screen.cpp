/*
 * Builds the home page: a navigation rail beside a scroll area holding a header, an optional
 * router banner and three pillar cards. rebuild() throws the scroll content away and makes it anew
 * from m_layout, the user's status and the language; the header builders read m_layout, so it is
 * set first. Changes of user, language or layout lead back to rebuild(), mostly through queued
 * calls, whereas a change in waiting requests only refreshes the bell. Sign-in and router
 * connection run as detached coroutines that check the page still exists after waiting. The banner
 * is the one part carried over from one build to the next.
 */
#include "home_screen.h"

#include "core/layout/screen_type.h"
#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/observability/debug_log.h"
#include "core/preview/device_capabilities.h"
#include "core/routing/app_routes.h"
#include "core/security/app_router.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/detach.h"
#include "features/accounts/data/approval_service.h"
#include "features/accounts/data/rbac_provider.h"
#include "features/accounts/screens/approvals_dialog.h"
#include "features/accounts/services/delegate_saved_login.h"
#include "features/clients_registry/data/clients_provider.h"
#include "features/clients_registry/widgets/pending_adjustments_queue.h"
#include "providers/home_router_link.h"
#include "screens/approval_bell_button.h"
#include "screens/pillar_card.h"
#include "screens/router_connect_banner.h"
#include "screens/router_status_dot.h"
#include "widgets/busy_spinner.h"
#include "widgets/floating_message.h"
#include "widgets/glass_nav_bar.h"
#include "widgets/navigator.h"
#include "widgets/toast.h"
#include "widgets/view_size.h"
#include "widgets/wrap_layout.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace kiv {

namespace {

const QString kTag = QStringLiteral("HomeScreen");
constexpr int kPillarsInRowFrom = 1000;
constexpr int kPhoneHeaderOneRowFrom = 560;

// The phone test comes first, so a phone keeps its tight margins even when its screen type is also
// mobile.
QMargins contentPadding(bool phone, ScreenType type)
{
    if (phone)
        return {12, 10, 12, 12};
    if (type == ScreenType::mobile)
        return {16, 20, 16, 20};
    return {32, 32, 32, 32};
}

QLabel* label(const QString& text, const char* role, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setProperty("role", QString::fromLatin1(role));
    return l;
}

void showMessage(const QString& text, const QColor& colour, const QString& icon)
{
    FloatingMessages::show({text, colour, Toast::kDuration, icon});
}

}  // namespace

HomeScreen::HomeScreen(LocaleProvider& locale, RbacProvider& rbac, ApprovalService& approvals,
                       std::shared_ptr<HomeRouterLink> router, ServiceFactory<CredentialVault> vault, ClientsProvider* clients,
                       Navigator& navigator, HomeScreenHooks hooks, QWidget* parent)
    : QWidget(parent), m_locale(locale), m_rbac(rbac), m_approvals(approvals), m_router(std::move(router)),
      m_vault(std::move(vault)), m_clients(clients),
      m_navigator(navigator), m_hooks(std::move(hooks)), m_rail(new GlassNavBar(navigator, locale, std::nullopt, this)),
      m_scroll(new QScrollArea(this))
{
    setObjectName(QStringLiteral("home_screen"));
    setProperty("role", QStringLiteral("page"));
    setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_rail);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Leaves the viewport unpainted so the page's own background shows through.
    m_scroll->viewport()->setAutoFillBackground(false);
    // The viewport is watched, not the page, because its width is what decides the layout.
    m_scroll->viewport()->installEventFilter(this);
    row->addWidget(m_scroll, 1);

    // Sign-ins, sign-outs and the language rebuild the page once the current event is over (the
    // button that caused them may be part of what goes).
    const auto later = [this] { QMetaObject::invokeMethod(this, &HomeScreen::rebuild, Qt::QueuedConnection); };
    connect(&m_rbac, &RbacProvider::changed, this, later);
    connect(&m_locale, &LocaleProvider::changed, this, later);
    // Request changes touch only the count, so the page is not rebuilt for them.
    connect(&m_approvals, &ApprovalService::changed, this, &HomeScreen::refreshBell);
    // The clients holder is optional; without it the bell counts approvals alone.
    if (m_clients)
        connect(m_clients, &ClientsProvider::changed, this, &HomeScreen::refreshBell);
    // Loading is started and not waited for. The page is built at once, and the bell catches up
    // through the changed signal connected above.
    detach(m_approvals.ensureLoaded());
    rebuild();
}

HomeScreen::~HomeScreen() = default;

// Uses the layout of the last build, so the result matches the margins now on screen even if the
// viewport has since been resized and a rebuild is still queued.
int HomeScreen::contentWidth() const
{
    const QMargins pad = contentPadding(m_layout.phone, ScreenType(m_layout.screenType));
    return m_scroll->viewport()->width() - pad.left() - pad.right();
}

// Works out the layout without changing anything, so that rebuildIfLayoutChanged() can compare it
// with the one in use. The view's size decides phone, landscape and screen type; the row choices
// depend on the viewport's width less the margins. With margins of 32 on each side, a viewport of
// 1064 leaves 1000 and puts the pillars in a row, while 1063 stacks them. On a phone the margins
// are 12, so the one-row header starts at 584.
HomeScreen::LayoutKey HomeScreen::layoutKeyFor(int viewportWidth) const
{
    LayoutKey key;
    const QSizeF view = viewSize(this);
    key.phone = AndroidUi::isPhone(view);
    key.landscape = AndroidUi::isPhoneLandscape(view);
    key.screenType = int(screenTypeOf(view.width()));
    const QMargins pad = contentPadding(key.phone, ScreenType(key.screenType));
    const int width = viewportWidth - pad.left() - pad.right();
    key.pillarsInRow = width >= kPillarsInRowFrom;
    key.phoneHeaderOneRow = width >= kPhoneHeaderOneRowFrom;
    return key;
}

// Made afresh on each call, so the texts follow the current language. The route in each entry is
// what openPillar() later receives.
std::vector<PillarDef> HomeScreen::pillars() const
{
    const AppStrings s = AppStrings::of(m_locale);
    return {
        {s.systemManagement(), s.systemManagementSub(), QStringLiteral("admin_panel_settings"), navPillarColors(NavPillar::system),
         routes::systemManagement, s.pillarModules(), QStringLiteral("9"), s.pillarStatus(), s.pillarActive()},
        {s.clientsRegistry(), s.clientsRegistrySub(), QStringLiteral("storefront"), navPillarColors(NavPillar::clients),
         routes::clientsRegistry, s.pillarShops(), s.pillarRegistry(), s.pillarSales(), s.pillarTracked()},
        {s.financialCenter(), s.financialCenterSub(), QStringLiteral("account_balance"), navPillarColors(NavPillar::finance),
         routes::financialCenter, s.pillarLedger(), s.pillarLive(), s.pillarReports(), s.pillarMonthly()},
    };
}

// Replaces the whole content of the scroll area. Widgets from the previous build are destroyed
// here, so code that runs from one of them should queue this call instead of making it directly.
void HomeScreen::rebuild()
{
    // Comes before the header builders and buildPillars(), which choose their form from m_layout.
    m_layout = layoutKeyFor(m_scroll->viewport()->width());
    m_built = true;
    const QMargins pad = contentPadding(m_layout.phone, ScreenType(m_layout.screenType));

    // The banner lives on while the owner status stays the same.
    const bool showBanner = !m_layout.phone && m_rbac.can(SystemPermission::canAccessRouterAPI);
    const bool ownerKey = m_rbac.isOwner();
    // The banner goes when it is no longer wanted, or when the user has changed between owner and
    // non-owner. In the second case the next block makes a new one for the new status.
    if (m_banner && (!showBanner || m_bannerOwnerKey != ownerKey)) {
        delete m_banner;
        m_banner = nullptr;
    }
    // Takes the banner out of the old content before setWidget() deletes that content along with
    // its children.
    if (m_banner)
        m_banner->setParent(this);
    if (showBanner && !m_banner) {
        m_banner = new RouterConnectBanner(*m_router, m_rbac, m_vault, m_locale, m_navigator, this);
        m_bannerOwnerKey = ownerKey;
    }
    // The name carries the owner status, so the banner can be told apart as "router_banner_true"
    // or "router_banner_false".
    if (m_banner)
        m_banner->setObjectName(QStringLiteral("router_banner_") + (ownerKey ? QStringLiteral("true") : QStringLiteral("false")));

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(pad);
    column->setSpacing(0);
    column->addWidget(m_layout.phone ? buildPhoneHeader() : buildHeader());
    if (m_layout.phone) {
        column->addSpacing(10);
        auto* rule = new QFrame(content);
        rule->setProperty("role", QStringLiteral("divider"));
        column->addWidget(rule);
        column->addSpacing(12);
    } else {
        column->addSpacing(20);
    }
    if (m_banner) {
        column->addWidget(m_banner);
        // Changing a widget's parent hides it, so a banner that was carried over has to be shown
        // again.
        m_banner->show();
        column->addSpacing(24);
    }
    column->addWidget(buildPillars());
    column->addStretch(1);
    // The scroll area takes ownership of the new content and deletes the old one.
    m_scroll->setWidget(content);
    // Has to follow setWidget(), which turns background filling on for the widget it is given.
    content->setAutoFillBackground(false);
    // A newly built bell starts at zero and without a tooltip; this gives it the current count.
    refreshBell();
}

// Acts only when the layout key differs, so dragging a window edge rebuilds the page when a
// threshold is crossed and not at each pixel.
void HomeScreen::rebuildIfLayoutChanged()
{
    if (!m_built || layoutKeyFor(m_scroll->viewport()->width()) == m_layout)
        return;
    rebuild();
}

bool HomeScreen::eventFilter(QObject* watched, QEvent* event)
{
    // Not inside the scroll area's own resize: its content is replaced.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        QMetaObject::invokeMethod(this, &HomeScreen::rebuildIfLayoutChanged, Qt::QueuedConnection);
    // The resize is only observed; the event still goes on to the viewport.
    return QWidget::eventFilter(watched, event);
}

void HomeScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The page is first built in the constructor, before it has its final size, so the layout is
    // checked again when it is shown.
    rebuildIfLayoutChanged();
    if (m_firstFrameDone)
        return;
    // Later shows, such as coming back to this page, check the layout but do not try to connect
    // again from here.
    m_firstFrameDone = true;
    // After the first frame: the phone preview connects the owner or a signed-in delegate.
    QTimer::singleShot(0, this, [this] {
        // The page may have been hidden between the show event and this timer.
        if (!isVisible() || !m_layout.phone)
            return;
        if (m_rbac.isOwner() || m_rbac.delegateUsername())
            detach(m_router->autoConnectIfNeeded());
    });
}

// Paints the logo tile at twice its size for sharp edges on dense screens. For size 52 the pixmap
// is 104 by 104 pixels, but the device pixel ratio of 2 lets the drawing below keep to coordinates
// from 0 to 52.
QWidget* HomeScreen::titleTile(int size)
{
    auto* tile = new QLabel;
    tile->setFixedSize(size, size);
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, size, size);
    g.setColorAt(0, AppColors::brandDark);
    g.setColorAt(1, AppColors::brand);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(0, 0, size, size), size * 0.27, size * 0.27);
    const int icon = size / 2;
    p.drawPixmap((size - icon) / 2, (size - icon) / 2, MaterialIcons::icon(QStringLiteral("cell_tower"), AppColors::onAccent).pixmap(icon, icon));
    // Painting must be finished before the pixmap is handed to the label.
    p.end();
    tile->setPixmap(pixmap);
    return tile;
}

// Creates the title, status pill, delegate control and bell once, then arranges them in one of two
// ways. Wide screens get a single row; mobile ones get the title and bell on top, with the other
// two wrapping below. The header has no parent yet, as the layout in rebuild() adopts it.
QWidget* HomeScreen::buildHeader()
{
    const AppStrings s = AppStrings::of(m_locale);
    const bool mobile = ScreenType(m_layout.screenType) == ScreenType::mobile;
    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("home_header"));

    auto* titleBlock = new QWidget(header);
    auto* titleRow = new QHBoxLayout(titleBlock);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(14);
    titleRow->addWidget(titleTile(mobile ? 44 : 52), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel* title = label(QStringLiteral("Kiv"), "homeTitle", titleBlock);
    QLabel* subtitle = label(s.headerSubtitle(), "bodyMedium", titleBlock);
    // Only the mobile header lets the subtitle wrap, as there it has less width to share.
    subtitle->setWordWrap(mobile);
    texts->addWidget(title, 0, Qt::AlignLeading);
    texts->addWidget(subtitle, 0, Qt::AlignLeading);
    titleRow->addLayout(texts, 1);

    auto* pill = new QFrame(header);
    pill->setObjectName(QStringLiteral("status_pill"));
    pill->setProperty("role", QStringLiteral("statusPill"));
    // At least twice its corner radius: a style sheet draws a radius larger than half the height
    // as square corners, which the Latin font's shorter line gave the pill.
    pill->setMinimumHeight(32);
    auto* pillRow = new QHBoxLayout(pill);
    pillRow->setContentsMargins(12, 6, 14, 6);
    pillRow->setSpacing(8);
    auto* dot = new QLabel(pill);
    dot->setProperty("role", QStringLiteral("statusDot"));
    dot->setFixedSize(8, 8);
    pillRow->addWidget(dot);
    pillRow->addWidget(label(s.allSystemsOperational(), "statusPillText", pill));

    QWidget* delegate = buildDelegateControl();
    // Null unless the user is the owner, hence the tests before it is added to a layout.
    QWidget* bell = buildApprovalBell(false);

    if (!mobile) {
        auto* row = new QHBoxLayout(header);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(16);
        row->addWidget(titleBlock, 1);
        row->addWidget(delegate, 0, Qt::AlignVCenter);
        row->addWidget(pill, 0, Qt::AlignVCenter);
        if (bell)
            row->addWidget(bell, 0, Qt::AlignVCenter);
        return header;
    }
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    top->addWidget(titleBlock, 1);
    if (bell)
        top->addWidget(bell, 0, Qt::AlignTop);
    column->addLayout(top);
    auto* wrap = new QWidget(header);
    auto* flow = new WrapLayout(8, 8, false, wrap);
    flow->addWidget(delegate);
    flow->addWidget(pill);
    column->addWidget(wrap);
    return header;
}

// The compact counterpart of buildHeader(): a small tile, the router dot in place of the status
// pill, and a compact bell.
QWidget* HomeScreen::buildPhoneHeader()
{
    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("home_phone_header"));
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(titleTile(36), 0, Qt::AlignVCenter);
    QLabel* title = label(QStringLiteral("Kiv"), "homePhoneTitle", header);
    title->setWordWrap(true);
    // A Latin title keeps to the leading side in Arabic too.
    title->setAlignment((m_locale.isRTL() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter);
    row->addWidget(title, 1);
    QWidget* delegate = buildDelegateControl();
    auto* dot = new RouterStatusDot(*m_router, m_locale, header);
    connect(dot, &QAbstractButton::clicked, this, [this] { detach(onRouterDotTap()); });
    QWidget* bell = buildApprovalBell(true);
    // With enough width the delegate control sits in the row, between title and dot. Otherwise it
    // is added below the row at the end, so exactly one of the two branches places it.
    if (m_layout.phoneHeaderOneRow)
        row->addWidget(delegate, 0, Qt::AlignVCenter);
    row->addWidget(dot, 0, Qt::AlignVCenter);
    if (bell)
        row->addWidget(bell, 0, Qt::AlignVCenter);
    column->addLayout(row);
    if (!m_layout.phoneHeaderOneRow)
        column->addWidget(delegate, 0, Qt::AlignLeading);
    return header;
}

// Returns one of two widgets: a sign-in button while no delegate is signed in, or a chip with the
// delegate's name and a sign-out button. Neither has a parent until the caller puts it in a
// layout, so the result must always be placed.
QWidget* HomeScreen::buildDelegateControl()
{
    const AppStrings s = AppStrings::of(m_locale);
    const std::optional<QString>& delegate = m_rbac.delegateUsername();
    if (!delegate) {
        auto* holder = new QWidget;
        auto* row = new QHBoxLayout(holder);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        auto* button = new QPushButton(QStringLiteral("Delegate Sign In"), holder);
        button->setObjectName(QStringLiteral("delegate_sign_in_button"));
        button->setProperty("variant", QStringLiteral("outlined"));
        button->setProperty("density", QStringLiteral("compact"));
        button->setCursor(Qt::PointingHandCursor);
        // Set while a saved login is being tried. The disabled button keeps a second press from
        // starting another attempt at the same time.
        if (m_delegateBusy) {
            auto* spinner = new BusySpinner(AppColors::primary, 2, holder);
            spinner->setFixedSize(16, 16);
            row->addWidget(spinner, 0, Qt::AlignVCenter);
            button->setEnabled(false);
        } else {
            button->setIcon(MaterialIcons::icon(QStringLiteral("login"), AppColors::primary));
        }
        connect(button, &QPushButton::clicked, this, [this] { detach(onDelegateSignInPressed()); });
        row->addWidget(button);
        return holder;
    }
    auto* chip = new QFrame;
    chip->setObjectName(QStringLiteral("delegate_chip"));
    chip->setProperty("role", QStringLiteral("delegateChip"));
    auto* row = new QHBoxLayout(chip);
    row->setContentsMargins(10, 4, 4, 4);
    row->setSpacing(6);
    auto* icon = new QLabel(chip);
    icon->setPixmap(MaterialIcons::icon(QStringLiteral("verified_user"), AppColors::success).pixmap(16, 16));
    row->addWidget(icon);
    row->addWidget(label(*delegate, "delegateName", chip));
    auto* signOut = new QPushButton(QStringLiteral("Sign Out"), chip);
    signOut->setObjectName(QStringLiteral("delegate_sign_out_button"));
    signOut->setProperty("variant", QStringLiteral("textButton"));
    signOut->setCursor(Qt::PointingHandCursor);
    connect(signOut, &QPushButton::clicked, this, &HomeScreen::signOut);
    row->addWidget(signOut);
    return chip;
}

// Makes a new bell for the owner and records it in m_bell for refreshBell(). For other users
// m_bell is cleared, so that refreshBell() does not reach for the bell of an earlier build.
QWidget* HomeScreen::buildApprovalBell(bool compact)
{
    if (!m_rbac.isOwner()) {
        m_bell = nullptr;
        return nullptr;
    }
    m_bell = new ApprovalBellButton(compact);
    connect(m_bell, &QAbstractButton::clicked, this, [this] {
        ApprovalsDialogOptions options;
        options.showClientAdjustments = true;
        if (m_clients) {
            // The dialog's callbacks hold a guarded pointer: if the clients holder goes while they
            // are still in use, they answer 0 or null instead of reaching into a destroyed object.
            QPointer<ClientsProvider> clients = m_clients;
            options.clientAdjustmentCount = [clients] {
                // The same sum that refreshBell() adds to the approvals; change both together, or
                // the bell and the dialog will disagree.
                return clients ? clients->pendingAdjustmentsCount() + int(clients->pendingShopAdjustments().size()) : 0;
            };
            options.clientAdjustmentsHolder = m_clients;
            options.makeCompactQueue = [clients]() -> QWidget* {
                return clients ? new PendingAdjustmentsQueue(*clients, true, false) : nullptr;
            };
        }
        detach(showApprovalsDialog(this, m_locale, m_approvals, std::move(options)));
    });
    return m_bell;
}

// Adds up the approvals and the two kinds of client request. With 2 approvals, 3 pending
// adjustments and 1 shop adjustment the bell shows 6. It may be called at any time, and does
// nothing when there is no bell.
void HomeScreen::refreshBell()
{
    if (!m_bell)
        return;
    int count = m_approvals.pendingCount();
    if (m_clients)
        count += m_clients->pendingAdjustmentsCount() + int(m_clients->pendingShopAdjustments().size());
    m_bell->setCount(count, AppStrings::of(m_locale).aprTitle());
}

QWidget* HomeScreen::buildPillars()
{
    auto* area = new QWidget;
    area->setObjectName(QStringLiteral("home_pillars"));
    const std::vector<PillarDef> defs = pillars();
    // Stays empty off the phone, which leaves the cards without a factor; on a phone it is 1.0 in
    // landscape and 1.2 upright.
    std::optional<double> factor;
    if (m_layout.phone)
        factor = m_layout.landscape ? 1.0 : 1.2;
    // The cast gives both branches a common type, since the row and column layouts are unrelated
    // to each other except through QBoxLayout.
    QBoxLayout* box = m_layout.pillarsInRow ? static_cast<QBoxLayout*>(new QHBoxLayout(area)) : new QVBoxLayout(area);
    box->setContentsMargins(0, 0, 0, 0);
    // Only stacked cards on a phone use the tighter gap of 10.
    box->setSpacing(m_layout.pillarsInRow || !m_layout.phone ? 16 : 10);
    for (const PillarDef& def : defs) {
        auto* card = new PillarCard(def, factor, area);
        // Copied for the click handler, which outlives the local list of definitions.
        const QString route = def.route;
        connect(card, &QAbstractButton::clicked, this, [this, route] { openPillar(route); });
        box->addWidget(card, 1);
    }
    return area;
}

// May start a router connection on the way, but the page is pushed without waiting for it. A
// delegate triggers this on every layout, the owner only on a phone, and neither does when the
// router is already directly connected.
void HomeScreen::openPillar(const QString& route)
{
    const bool delegate = m_rbac.delegateUsername().has_value();
    if ((delegate || (m_layout.phone && m_rbac.isOwner())) && !m_router->isDirectRouterConnected())
        detach(m_router->autoConnectIfNeeded());
    AppRouter::guardedPush(m_navigator, route);
}

// On a phone a saved login is tried first, and success skips the dialog. If there is none or it
// fails, the dialog opens, with the saved address filled in where there was one. Other layouts go
// straight to the dialog. Both successful paths end in connectRouterForDelegate().
QCoro::Task<void> HomeScreen::onDelegateSignInPressed()
{
    // Tested after the waits below, as the page may be closed while a login or the dialog is
    // pending; members must not be used before that test.
    QPointer<HomeScreen> self = this;
    std::optional<QString> initialEmail;
    if (m_layout.phone) {
        const std::optional<DelegateSavedCredentials> saved = co_await DelegateSavedLogin::read();
        if (!self)
            co_return;
        if (saved) {
            m_delegateBusy = true;
            // Draws the spinner and the disabled button; the second rebuild, after the attempt,
            // removes them whether it succeeded or not.
            rebuild();
            const bool signedIn = co_await signInWithSaved(*saved);
            if (!self)
                co_return;
            m_delegateBusy = false;
            rebuild();
            if (signedIn) {
                co_await connectRouterForDelegate();
                co_return;
            }
            initialEmail = saved->email;
        }
    }
    // Without a dialog hook the press ends here.
    if (!m_hooks.showDelegateSignInDialog)
        co_return;
    const bool signedIn = co_await m_hooks.showDelegateSignInDialog(this, initialEmail);
    if (!self || !signedIn)
        co_return;
    rebuild();
    co_await connectRouterForDelegate();
}

// Answers true only once a delegate session has been started. The credentials are taken by value
// so that the coroutine has its own copy across its waits. Exceptions are logged and reported as
// false, which sends the caller on to the dialog.
QCoro::Task<bool> HomeScreen::signInWithSaved(DelegateSavedCredentials saved)
{
    QPointer<HomeScreen> self = this;
    try {
        const DelegateAuthResult result = co_await m_rbac.authenticateDelegate(saved.email, saved.password);
        if (!self)
            co_return false;
        switch (result.status) {
        case DelegateAuthStatus::ok:
            // Caught by the handler below, so an answer without an account counts as an ordinary
            // failed attempt.
            if (!result.account)
                throw std::runtime_error("no account in the answer");
            m_rbac.startDelegateSession(*result.account);
            co_return true;
        case DelegateAuthStatus::invalidCredentials:
        case DelegateAuthStatus::mustChangePassword:
            // These credentials will not work on the next try either, so they are forgotten. A
            // locked account keeps them, since the login itself was not rejected as wrong.
            co_await DelegateSavedLogin::clear();
            co_return false;
        case DelegateAuthStatus::locked:
            co_return false;
        }
    } catch (const std::exception& e) {
        logLine(kTag, QStringLiteral("saved delegate login failed: %1").arg(QString::fromUtf8(e.what())));
    }
    co_return false;
}

// Runs after a successful sign-in. It checks the user again, since the session may have ended or
// the owner may be active by the time it is reached.
QCoro::Task<void> HomeScreen::connectRouterForDelegate()
{
    if (m_rbac.isOwner() || !m_rbac.delegateUsername())
        co_return;
    // Fetched before the wait, from the language code in force when the attempt starts.
    const AppStrings strings = AppStrings::forCode(m_locale.languageCode());
    QPointer<HomeScreen> self = this;
    const RouterAutoConnectResult result = co_await m_router->connectFromVault(false);
    if (!self)
        co_return;
    // A result without a text needs no message, so the page stays quiet.
    if (const std::optional<QString> text = strings.aprRouterConnectMsg(result))
        showMessage(*text, Toast::warningColor(), QStringLiteral("warning"));
}

// Goes from the cheapest answer to the dearest: already connected, not permitted, then a real
// connection attempt. Unlike connectRouterForDelegate(), it also confirms success, because the
// user asked by tapping.
QCoro::Task<void> HomeScreen::onRouterDotTap()
{
    const AppStrings strings = AppStrings::of(m_locale);
    if (m_router->isRouterConnected()) {
        showMessage(strings.routerConnected(), AppColors::onSurface, QStringLiteral("info"));
        co_return;
    }
    // The owner passes without the permission test; others need the router permission, and without
    // it they are only told that the router is not connected.
    if (!m_rbac.isOwner() && !m_rbac.canAct(SystemPermission::canAccessRouterAPI)) {
        showMessage(strings.aprRouterNotConnected(), AppColors::onSurface, QStringLiteral("info"));
        co_return;
    }
    QPointer<HomeScreen> self = this;
    const RouterAutoConnectResult result = co_await m_router->connectFromVault(true);
    if (!self)
        co_return;
    // There is nothing to connect to yet, so the connection page opens instead of a warning.
    if (result == RouterAutoConnectResult::notConfigured) {
        m_navigator.pushNamed(routes::routerConnection);
        co_return;
    }
    if (const std::optional<QString> text = strings.aprRouterConnectMsg(result))
        showMessage(*text, Toast::warningColor(), QStringLiteral("warning"));
    else
        showMessage(strings.routerConnected(), AppColors::onSurface, QStringLiteral("info"));
}

// Ends the session and, on a phone, forgets the saved login too; otherwise the next press of the
// sign-in button would sign the same delegate straight back in. Other layouts do not read the
// saved login, so they leave it alone. The rebuild is queued because the button that was clicked
// belongs to the content it deletes.
void HomeScreen::signOut()
{
    m_rbac.endDelegateSession();
    if (m_layout.phone)
        detach(DelegateSavedLogin::clear());
    QMetaObject::invokeMethod(this, &HomeScreen::rebuild, Qt::QueuedConnection);
}

}  // namespace kiv
