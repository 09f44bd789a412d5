/*
 * Paints the router banner and runs its one button. What it shows follows from look(), worked out
 * afresh from the link's connected state and the saved configuration, so no look is stored.
 * refresh() turns that into texts, icons and button state; it runs after a change of the link or
 * the language, after the vault read and around a connect attempt. The two coroutines are started
 * detached, so each checks after its wait that the banner still exists. relayout() separately
 * moves the same widgets between a one-row and a two-row arrangement.
 */
#include "router_connect_banner.h"

#include "core/layout/screen_type.h"
#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/observability/debug_log.h"
#include "core/routing/app_routes.h"
#include "core/routing/route_navigator.h"
#include "core/security/credential_vault.h"
#include "core/services/saved_router_config.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/detach.h"
#include "core/utils/wakeable_delay.h"
#include "features/accounts/data/rbac_provider.h"
#include "providers/home_router_link.h"
#include "widgets/busy_spinner.h"
#include "widgets/floating_message.h"
#include "widgets/toast.h"
#include "widgets/view_size.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>

namespace kiv {

namespace {

const QString kTag = QStringLiteral("RouterConnectBanner");

struct LookStyle {
    QColor from;
    QColor to;
    QString icon;
};

// notConfigured leaves the switch and shares the final return, so a value outside the enum would
// get that style too.
LookStyle styleOf(RouterConnectBanner::Look look)
{
    switch (look) {
    case RouterConnectBanner::Look::connected:
        return {AppColors::routerConnected, AppColors::routerConnectedEnd, QStringLiteral("router")};
    case RouterConnectBanner::Look::saved:
        return {AppColors::routerSaved, AppColors::routerSavedEnd, QStringLiteral("wifi_off")};
    case RouterConnectBanner::Look::notConfigured:
        break;
    }
    return {AppColors::routerNotConfigured, AppColors::routerNotConfiguredEnd, QStringLiteral("settings_input_antenna")};
}

// Shows the text cut to the label's width and keeps the whole text in the "fullText" property.
// eventFilter() cuts again from that property, because a text already shortened could not grow
// back when the label widens.
void setElided(QLabel* label, const QString& text)
{
    label->setProperty("fullText", text);
    // A label without a width counts as 10000 px wide, which leaves the text practically whole
    // until a resize brings the real width.
    const int width = label->width() > 0 ? label->width() : 10000;
    label->setText(label->fontMetrics().elidedText(text, Qt::ElideRight, width));
    // The tooltip carries the whole text when it was cut and is cleared when it fits.
    label->setToolTip(label->text() == text ? QString() : text);
}

}  // namespace

RouterConnectBanner::RouterConnectBanner(HomeRouterLink& router, RbacProvider& rbac, ServiceFactory<CredentialVault> vault,
                                         LocaleProvider& locale, RouteNavigator& navigator, QWidget* parent)
    : QFrame(parent), m_router(router), m_rbac(rbac), m_vault(std::move(vault)), m_locale(locale), m_navigator(navigator),
      m_icon(new QLabel(this)), m_title(new QLabel(this)), m_subtitle(new QLabel(this)), m_action(new QPushButton(this)),
      m_spinner(new BusySpinner(AppColors::onAccent, 2, this)), m_texts(new QWidget(this))
{
    setObjectName(QStringLiteral("router_banner"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_icon->setProperty("role", QStringLiteral("bannerIcon"));
    m_icon->setFixedSize(44, 44);
    m_icon->setAlignment(Qt::AlignCenter);
    m_title->setProperty("role", QStringLiteral("bannerTitle"));
    m_title->setObjectName(QStringLiteral("router_banner_title"));
    m_subtitle->setProperty("role", QStringLiteral("bannerSubtitle"));
    m_subtitle->setObjectName(QStringLiteral("router_banner_subtitle"));
    for (QLabel* label : {m_title, m_subtitle}) {
        // With the Ignored policy the text's length does not set the label's width. Otherwise a
        // long title would push the row wider, and each cut would change the width it was measured
        // against.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        label->installEventFilter(this);
    }
    auto* texts = new QVBoxLayout(m_texts);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    m_action->setObjectName(QStringLiteral("router_banner_button"));
    m_action->setProperty("density", QStringLiteral("compact"));
    m_action->setCursor(Qt::PointingHandCursor);
    m_spinner->setFixedSize(14, 14);
    m_spinner->hide();
    // The look is read at the time of the click, so one connection serves all three looks.
    // autoConnect() itself tells a saved configuration from a missing one.
    connect(m_action, &QPushButton::clicked, this, [this] {
        if (look() == Look::connected)
            disconnectPressed();
        else
            detach(autoConnect());
    });
    connect(&m_router, &HomeRouterLink::changed, this, &RouterConnectBanner::refresh);
    connect(&m_locale, &LocaleProvider::changed, this, &RouterConnectBanner::refresh);
    relayout();
    refresh();
    // This stays last: the coroutine starts running at once, and without a vault it reaches
    // refresh() before the constructor returns, so the widgets and the layout must be ready.
    detach(loadSavedConfig());
}

// Decides whether refresh() shows the button, and is asked again by autoConnect() and
// disconnectPressed(), which are public and can be called without it.
bool RouterConnectBanner::canManageRouter() const
{
    return m_rbac.isOwner() || m_rbac.canAct(SystemPermission::canAccessRouterAPI);
}

RouterConnectBanner::Look RouterConnectBanner::look() const
{
    // A live connection wins over the saved configuration, so a connected router shows as
    // connected even before the vault has been read.
    if (m_router.isRouterConnected())
        return Look::connected;
    return m_savedConfig ? Look::saved : Look::notConfigured;
}

// isVisibleTo() ignores whether the banner itself is on screen, so the button is also found before
// the page is shown.
QPushButton* RouterConnectBanner::button() const { return m_action->isVisibleTo(this) ? m_action : nullptr; }

// The host of the link's current configuration comes first, then the saved one; the result is
// empty when neither gives a host.
QString RouterConnectBanner::shownAddress() const
{
    if (const std::optional<MikroTikConfig> current = m_router.config(); current && !current->host.isEmpty())
        return current->host;
    return m_savedConfig ? m_savedConfig->host : QString();
}

QCoro::Task<void> RouterConnectBanner::loadSavedConfig()
{
    QPointer<RouterConnectBanner> self = this;
    try {
        const std::shared_ptr<CredentialVault> vault = m_vault ? m_vault() : nullptr;
        // Thrown to share the catch below: a missing vault is logged like a failed read and leaves
        // m_savedConfig empty.
        if (!vault)
            throw std::runtime_error("no credential vault");
        const auto stored = co_await vault->readRouterCredentials();
        // The banner may have been deleted during the read; no member may be touched before this
        // check.
        if (!self)
            co_return;
        m_savedConfig = savedRouterConfig(stored);
    } catch (const std::exception& e) {
        logLine(kTag, QString::fromUtf8(e.what()));
    }
    if (!self)
        co_return;
    // Set after a failure as well, so isLoaded() means that the attempt is over, not that a
    // configuration was found.
    m_loaded = true;
    refresh();
}

// Connects with the saved configuration, or opens the connection page when there is none. The
// attempt ends in one of four ways: true, false, no answer within the limit, or an exception.
QCoro::Task<void> RouterConnectBanner::autoConnect()
{
    if (!canManageRouter())
        co_return;
    const AppStrings strings = AppStrings::forCode(m_locale.languageCode());
    if (!m_savedConfig) {
        m_navigator.pushNamed(routes::routerConnection);
        co_return;
    }
    QPointer<RouterConnectBanner> self = this;
    // refresh() reads this flag to disable the button and show the spinner, which keeps a second
    // click out while the attempt runs.
    m_connecting = true;
    refresh();
    m_router.disconnectRouter(false);
    // Stays empty when the time limit passes first; otherwise it holds the link's own yes or no.
    std::optional<bool> answer;
    bool failed = false;
    try {
        answer = co_await runWithin(m_router.connectToRouter(*m_savedConfig), m_connectLimit);
    } catch (const std::exception& e) {
        failed = true;
        if (self)
            logLine(kTag, QStringLiteral("connect failed: %1").arg(QString::fromUtf8(e.what())));
    }
    if (!self)
        co_return;
    // An exception gets the same message as a time-out, and a plain "no" gets its own. Success
    // shows no message, as the banner's look tells it.
    if (failed || !answer)
        FloatingMessages::show({strings.connectionTimedOut(), Toast::warningColor(), Toast::kDuration, QStringLiteral("warning")});
    else if (!*answer)
        FloatingMessages::show({strings.autoConnectFailed(), Toast::errorColor(), Toast::kDuration, QStringLiteral("error")});
    m_connecting = false;
    refresh();
}

// Does not call refresh() itself: the new state reaches the banner through the link's changed
// signal.
void RouterConnectBanner::disconnectPressed()
{
    if (!canManageRouter())
        return;
    m_router.disconnectRouter(false);
    const AppStrings strings = AppStrings::of(m_locale);
    FloatingMessages::show({strings.routerDisconnected(), AppColors::onSurface, Toast::kDuration, QStringLiteral("info")});
}

void RouterConnectBanner::refresh()
{
    const AppStrings s = AppStrings::of(m_locale);
    const Look current = look();
    const bool manage = canManageRouter();
    const QString address = shownAddress();
    m_icon->setPixmap(MaterialIcons::icon(styleOf(current).icon, AppColors::onAccent).pixmap(24, 24));
    switch (current) {
    case Look::connected:
        setElided(m_title, s.routerConnected());
        setElided(m_subtitle, address.isEmpty() ? s.routerActiveSession() : address);
        break;
    case Look::saved:
        // The right to manage is tested first: a user without it reads that the router is not
        // connected, whatever the reason, and sees no address below.
        setElided(m_title, !manage              ? s.aprRouterNotConnected()
                           : m_router.routerLost() ? s.routerStoppedAnswering()
                                                   : s.savedTapToConnect());
        setElided(m_subtitle, manage ? address : s.aprRouterOwnerManaged());
        break;
    case Look::notConfigured:
        setElided(m_title, s.noRouterConfigured());
        setElided(m_subtitle, manage ? s.openRouterToConfig() : s.aprRouterOwnerManaged());
        break;
    }
    m_action->setVisible(manage);
    if (current == Look::connected) {
        m_action->setProperty("variant", QStringLiteral("bannerOutlined"));
        m_action->setIcon(MaterialIcons::icon(QStringLiteral("link_off"), AppColors::onAccent));
        m_action->setText(s.disconnect());
        m_action->setEnabled(true);
        // The link can report the connection while autoConnect() is still waiting, so the spinner
        // is hidden here without regard to m_connecting.
        m_spinner->hide();
    } else {
        m_action->setProperty("variant", QStringLiteral("bannerFilled"));
        // The icon is dropped while connecting, as the spinner beside the button takes its part.
        m_action->setIcon(m_connecting ? QIcon() : MaterialIcons::icon(QStringLiteral("bolt"), AppColors::onSurface));
        m_action->setText(m_connecting ? s.connecting() : current == Look::saved ? s.connect() : s.configure());
        m_action->setEnabled(!m_connecting);
        // The spinner is a sibling of the button, not its child, so hiding the button would not
        // hide it; hence the second test of manage.
        m_spinner->setVisible(manage && m_connecting);
    }
    // A style sheet matches property selectors when a widget is polished, so the new "variant"
    // shows once the button is polished again.
    m_action->style()->unpolish(m_action);
    m_action->style()->polish(m_action);
    update();
}

// Rebuilds the arrangement when the screen type crosses the mobile limit. m_narrow starts empty
// and equals neither value, so the first call always builds.
void RouterConnectBanner::relayout()
{
    const bool narrow = screenTypeOf(this) == ScreenType::mobile;
    if (m_narrow == narrow)
        return;
    m_narrow = narrow;
    // A widget takes one layout at a time, so the old one must go first. Deleting it removes the
    // nested rows but not the widgets, which belong to the banner; m_texts keeps its own inner
    // layout.
    delete layout();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 14, 20, 14);
    outer->setSpacing(12);
    auto* first = new QHBoxLayout;
    first->setSpacing(0);
    first->addWidget(m_icon);
    first->addSpacing(16);
    first->addWidget(m_texts, 1);
    outer->addLayout(first);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setSpacing(8);
    buttonRow->addWidget(m_spinner, 0, Qt::AlignVCenter);
    // On a narrow screen the button stretches across its own row; otherwise it keeps its natural
    // width at the end of the first row.
    buttonRow->addWidget(m_action, narrow ? 1 : 0);
    if (narrow) {
        outer->addLayout(buttonRow);
    } else {
        first->addSpacing(12);
        first->addLayout(buttonRow);
    }
}

void RouterConnectBanner::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // Called for each resize, but it returns early unless the screen type has changed.
    relayout();
}

bool RouterConnectBanner::eventFilter(QObject* watched, QEvent* event)
{
    // The texts are cut to their own width, known once the row is laid out.
    if ((watched == m_title || watched == m_subtitle) && event->type() == QEvent::Resize) {
        auto* label = static_cast<QLabel*>(watched);
        setElided(label, label->property("fullText").toString());
    }
    return QFrame::eventFilter(watched, event);
}

void RouterConnectBanner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const LookStyle style = styleOf(look());
    QLinearGradient g(rect().topLeft(), rect().bottomRight());
    g.setColorAt(0, style.from);
    g.setColorAt(1, style.to);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(rect()), 16, 16);
}

}  // namespace kiv
