/*
 * Shows the form for connecting to a router and keeps it in step with a
 * RouterConnectionScreenState, which holds the values and does the work. Edits and clicks go from
 * the widgets into the state; its changed signal comes back to refresh(), which sets the widgets
 * from the state again. The router provider's changed signal also leads to refresh(), and a
 * language change goes through applyTexts(), which ends there too. Owners and delegates share one
 * widget tree, and refresh() decides which parts are visible. Because texts wrap, the card's width
 * is set first and its height is then computed from it.
 */
#include "router_connection_screen.h"

#include "core/domain/accounts/system_permission.h"
#include "core/locale/locale_provider.h"
#include "core/network/tofu_certificate_store.h"
#include "core/security/credential_vault.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/detach.h"
#include "features/accounts/data/rbac_provider.h"
#include "features/router_session/screens/reset_certificate_dialog.h"
#include "providers/router_config_provider.h"
#include "screens/access_denied_screen.h"
#include "widgets/busy_spinner.h"
#include "widgets/floating_approval_messages.h"
#include "widgets/floating_message.h"
#include "widgets/glass_nav_bar.h"
#include "widgets/navigator.h"
#include "widgets/premium_enterprise_card.h"
#include "widgets/toast.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace kiv {

namespace {
// The operator's words for a failed connect: the screen's own pairs.
QString gistText(const AppStrings& s, RouterErrorGist gist)
{
    // There is no default branch, so a compiler can warn when a new gist is added without a text.
    // The value "other" leaves the switch and gets the general sentence at the end.
    switch (gist) {
    case RouterErrorGist::credentials:
        return s.s(QStringLiteral("The router refused the user name or password."),
                   QStringLiteral("رفض الراوتر اسم المستخدم أو كلمة المرور."));
    case RouterErrorGist::unreachable:
        return s.s(QStringLiteral("The router did not answer on this address and port."),
                   QStringLiteral("لم يستجب الراوتر على هذا العنوان والمنفذ."));
    case RouterErrorGist::timeout:
        return s.s(QStringLiteral("The router took too long to answer."), QStringLiteral("استغرق الراوتر وقتًا طويلًا في الرد."));
    case RouterErrorGist::certificate:
        return s.s(QStringLiteral("The router's certificate has changed."), QStringLiteral("تغيّرت شهادة الراوتر."));
    case RouterErrorGist::other:
        break;
    }
    return s.s(QStringLiteral("The connection to the router failed."), QStringLiteral("فشل الاتصال بالراوتر."));
}
}  // namespace

namespace {

constexpr int kCardMaxWidth = 500;
// Used both as the layout margin around the card and in the width computed by eventFilter(). The
// two must agree, or the card would be wider than the room left for it.
constexpr int kSideMargin = 16;

// Creates a label without text: the key becomes the object name and the role a property that the
// stylesheet can select on. The words arrive later from applyTexts() or refresh(), so that a
// language change can replace them.
QLabel* label(QWidget* parent, const QString& key, const QString& role)
{
    auto* l = new QLabel(parent);
    l->setObjectName(key);
    l->setProperty("role", role);
    return l;
}

QPushButton* button(QWidget* parent, const QString& key, const QString& variant)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(key);
    // An empty variant leaves the property unset rather than set to an empty string; the connect
    // button is made this way.
    if (!variant.isEmpty())
        b->setProperty("variant", variant);
    return b;
}

// Re-applies the stylesheet after a dynamic property changed.
void restyle(QWidget* w)
{
    // Qt does not re-evaluate property selectors when a dynamic property changes, so the old style
    // is removed and applied anew. Call this after setProperty(), not before.
    w->style()->unpolish(w);
    w->style()->polish(w);
}

void setTextKeepingCursor(QLineEdit* field, const QString& text)
{
    // setText() moves the cursor to the end and emits textChanged. Typing in the middle of a field
    // passes through the state and may come back through refresh() with the same text; skipping it
    // then leaves the cursor in place and ends the round trip.
    if (field->text() != text)
        field->setText(text);
}


}  // namespace

QWidget* RouterConnectionScreen::create(RouterConfigProvider& router, const RbacProvider& rbac, LocaleProvider& locale,
                                        Navigator& navigator, Services services)
{
    // The permission is checked once, when the page is made, and the screen itself gets no access
    // to the rights. Both results are created without a parent, so the caller has to take
    // ownership.
    if (!rbac.canAct(SystemPermission::canAccessRouterAPI))
        return new AccessDeniedScreen(locale, navigator);
    return new RouterConnectionScreen(router, locale, &navigator, std::move(services));
}

RouterConnectionScreen::RouterConnectionScreen(RouterConfigProvider& router, LocaleProvider& locale,
                                               Navigator* navigator, Services services, QWidget* parent)
    : QWidget(parent), m_router(router), m_locale(locale), m_navigator(navigator)
{
    setObjectName(QStringLiteral("router_connection_screen"));
    setProperty("role", QStringLiteral("page"));
    setAttribute(Qt::WA_StyledBackground);

    RouterConnectionScreenState::Dependencies deps;
    deps.router = &router;
    // The services are moved out member by member, so approvalMessages is still intact when it is
    // tested below. If none was supplied, the floating messages are used. The router and the
    // locale are passed on by address and must outlive this screen.
    deps.vault = std::move(services.vault);
    deps.pins = std::move(services.pins);
    deps.locale = &locale;
    deps.approvalMessages =
        services.approvalMessages ? services.approvalMessages : std::make_shared<FloatingApprovalMessages>();
    m_state = new RouterConnectionScreenState(std::move(deps), this);

    // The widgets have to exist before the signals are connected and before applyTexts() runs,
    // since both refresh() and applyTexts() use them without checking for null.
    build();
    connect(m_state, &RouterConnectionScreenState::changed, this, &RouterConnectionScreen::refresh);
    connect(m_state, &RouterConnectionScreenState::message, this, &RouterConnectionScreen::showMessage);
    connect(&m_router, &RouterConfigProvider::changed, this, &RouterConnectionScreen::refresh);
    connect(&m_locale, &LocaleProvider::changed, this, &RouterConnectionScreen::applyTexts);
    applyTexts();
    // Started last, so that whatever the state reports while loading finds its slots connected and
    // the widgets already filled.
    run(m_state->loadSavedCredentials());
}

RouterConnectionScreen::~RouterConnectionScreen() = default;

// Constructors and click handlers cannot await a task, so it is handed to detach() and nothing
// here waits for its end. Results reach the screen through the state's signals instead.
void RouterConnectionScreen::run(QCoro::Task<void> task) { detach(std::move(task)); }

// Creates the whole widget tree once, with the parts for both owners and delegates, and wires the
// input widgets to the state. Nothing is rebuilt later: refresh() only shows, hides and refills
// these widgets. Texts that depend on the language are left out here.
void RouterConnectionScreen::build()
{
    // The navigation rail of the System pillar (a page shown without a navigator has none).
    QWidget* rail = m_navigator ? new GlassNavBar(*m_navigator, m_locale, NavPillar::system, this) : nullptr;

    // Header: antenna, title, status dot and word.
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("router_connection_header"));
    auto* antenna = new QLabel(header);
    antenna->setPixmap(MaterialIcons::icon(QStringLiteral("settings_input_antenna"), AppColors::primary).pixmap(28, 28));
    m_headerTitle = label(header, QStringLiteral("router_connection_title"), QStringLiteral("headlineSmall"));
    m_statusDot = label(header, QStringLiteral("router_status_dot"), QStringLiteral("rcStatusDot"));
    // The label never gets a text, so without a fixed size it would have nothing to give it a
    // shape. Its look follows the "on" property that refresh() sets.
    m_statusDot->setFixedSize(8, 8);
    m_statusWord = label(header, QStringLiteral("router_status_word"), QStringLiteral("rcStatusWord"));
    auto* status = new QHBoxLayout;
    status->setSpacing(6);
    status->addWidget(m_statusDot);
    status->addWidget(m_statusWord);
    status->addStretch();
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(m_headerTitle);
    titles->addLayout(status);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(24, 16, 24, 8);
    headerRow->setSpacing(12);
    headerRow->addWidget(antenna);
    headerRow->addLayout(titles, 1);

    // The card.
    auto* body = new QWidget;
    // The body has no parent at first; it is handed to the PremiumEnterpriseCard further down,
    // once its column is complete.
    body->setObjectName(QStringLiteral("router_card_body"));
    auto* routerIcon = new QLabel(body);
    routerIcon->setPixmap(MaterialIcons::icon(QStringLiteral("router"), AppColors::primary).pixmap(56, 56));
    routerIcon->setAlignment(Qt::AlignCenter);
    m_title = label(body, QStringLiteral("router_title"), QStringLiteral("headlineSmall"));
    m_title->setAlignment(Qt::AlignCenter);

    // The owner's connected view.
    m_connectedPanel = new QWidget(body);
    // Takes the place of the form while an owner is connected. A connected delegate keeps the form
    // and gets a separate disconnect button below it.
    m_connectedPanel->setObjectName(QStringLiteral("router_connected_panel"));
    auto* check = new QLabel(m_connectedPanel);
    check->setPixmap(MaterialIcons::icon(QStringLiteral("check_circle"), AppColors::success).pixmap(22, 22));
    m_connectedTo = label(m_connectedPanel, QStringLiteral("router_connected_to"), QStringLiteral("titleMedium"));
    m_connectedTo->setWordWrap(true);
    m_version = label(m_connectedPanel, QStringLiteral("router_os_version"), QStringLiteral("bodyMedium"));
    m_ownerDisconnect = button(m_connectedPanel, QStringLiteral("router_disconnect_button"), QStringLiteral("dangerOutlined"));
    m_ownerDisconnect->setIcon(MaterialIcons::icon(QStringLiteral("link_off"), AppColors::danger));
    connect(m_ownerDisconnect, &QPushButton::clicked, this, [this] { m_state->disconnect(); });
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    lines->addWidget(m_connectedTo);
    lines->addWidget(m_version);
    auto* connectedRow = new QHBoxLayout;
    connectedRow->setSpacing(10);
    connectedRow->addWidget(check, 0, Qt::AlignTop);
    connectedRow->addLayout(lines, 1);
    auto* connectedColumn = new QVBoxLayout(m_connectedPanel);
    connectedColumn->setContentsMargins(0, 0, 0, 0);
    connectedColumn->setSpacing(20);
    connectedColumn->addLayout(connectedRow);
    connectedColumn->addWidget(m_ownerDisconnect);

    // The form.
    m_formPanel = new QWidget(body);
    m_formPanel->setObjectName(QStringLiteral("router_form"));
    m_cloud = new QCheckBox(m_formPanel);
    m_cloud->setObjectName(QStringLiteral("router_cloud_switch"));
    m_cloudTitle = label(m_formPanel, QStringLiteral("router_cloud_title"), QStringLiteral("rcSwitchTitle"));
    m_cloudTitle->setBuddy(m_cloud);
    m_cloudSub = label(m_formPanel, QStringLiteral("router_cloud_sub"), QStringLiteral("labelMedium"));
    // Passes on only a real difference from the state. refresh() also blocks this signal while it
    // sets the box, so a redraw is not mistaken for a click by the user.
    connect(m_cloud, &QCheckBox::toggled, this, [this](bool on) {
        if (on != m_state->cloudMode())
            m_state->setCloudMode(on);
    });

    m_hostLabel = label(m_formPanel, QStringLiteral("router_host_label"), QStringLiteral("rcFieldLabel"));
    m_host = new QLineEdit(m_formPanel);
    m_host->setObjectName(QStringLiteral("router_host_field"));
    // Addresses are written from left to right, so the field keeps that direction even when the
    // page around it is mirrored for Arabic.
    m_host->setLayoutDirection(Qt::LeftToRight);
    m_host->setProperty("density", QStringLiteral("compact"));
    connect(m_host, &QLineEdit::textChanged, this, [this](const QString& t) { m_state->setHost(t); });
    m_savedMark = new QLabel(m_formPanel);
    m_savedMark->setObjectName(QStringLiteral("router_saved_mark"));
    m_savedMark->setPixmap(MaterialIcons::icon(QStringLiteral("bookmark"), AppColors::success).pixmap(20, 20));
    m_hostError = label(m_formPanel, QStringLiteral("router_host_error"), QStringLiteral("dangerText"));

    m_portLabel = label(m_formPanel, QStringLiteral("router_port_label"), QStringLiteral("rcFieldLabel"));
    m_port = new QLineEdit(m_formPanel);
    m_port->setObjectName(QStringLiteral("router_port_field"));
    m_port->setLayoutDirection(Qt::LeftToRight);
    // This is a hint for on-screen keyboards and not a validator: the field can still hold other
    // characters, and setPort() receives the text as it stands.
    m_port->setInputMethodHints(Qt::ImhDigitsOnly);
    m_port->setProperty("density", QStringLiteral("compact"));
    connect(m_port, &QLineEdit::textChanged, this, [this](const QString& t) { m_state->setPort(t); });
    // The caption is the same in both languages, which is why it is set here and not in
    // applyTexts().
    m_ssl = new QCheckBox(QStringLiteral("SSL/TLS"), m_formPanel);
    m_ssl->setObjectName(QStringLiteral("router_ssl_box"));
    connect(m_ssl, &QCheckBox::toggled, this, [this](bool on) {
        if (on != m_state->useSsl())
            m_state->setSsl(on);
    });

    m_usernameLabel = label(m_formPanel, QStringLiteral("router_username_label"), QStringLiteral("rcFieldLabel"));
    m_username = new QLineEdit(m_formPanel);
    m_username->setObjectName(QStringLiteral("router_username_field"));
    m_username->setProperty("density", QStringLiteral("compact"));
    connect(m_username, &QLineEdit::textChanged, this, [this](const QString& t) { m_state->setUsername(t); });
    m_usernameError = label(m_formPanel, QStringLiteral("router_username_error"), QStringLiteral("dangerText"));

    m_passwordLabel = label(m_formPanel, QStringLiteral("router_password_label"), QStringLiteral("rcFieldLabel"));
    m_password = new QLineEdit(m_formPanel);
    m_password->setObjectName(QStringLiteral("router_password_field"));
    m_password->setProperty("density", QStringLiteral("compact"));
    connect(m_password, &QLineEdit::textChanged, this, [this](const QString& t) { m_state->setPassword(t); });
    m_eye = new QToolButton(m_formPanel);
    m_eye->setObjectName(QStringLiteral("router_password_eye"));
    m_eye->setProperty("role", QStringLiteral("dialogClose"));
    m_eye->setIconSize(QSize(20, 20));
    // The click changes only the state. The echo mode, the icon and the tooltip follow together in
    // refresh(), so they cannot disagree.
    connect(m_eye, &QToolButton::clicked, this, [this] { m_state->togglePasswordHidden(); });
    m_passwordNote = label(m_formPanel, QStringLiteral("router_password_note"), QStringLiteral("captionMuted"));
    m_passwordNote->setWordWrap(true);

    // A list tile: title and subtitle, the switch at the end.
    auto* cloudLines = new QVBoxLayout;
    cloudLines->setSpacing(0);
    cloudLines->addWidget(m_cloudTitle);
    cloudLines->addWidget(m_cloudSub);
    auto* cloudText = new QHBoxLayout;
    cloudText->addLayout(cloudLines, 1);
    cloudText->addWidget(m_cloud, 0, Qt::AlignVCenter);
    auto* hostRow = new QHBoxLayout;
    hostRow->setSpacing(8);
    hostRow->addWidget(m_host, 1);
    hostRow->addWidget(m_savedMark);
    auto* portColumn = new QVBoxLayout;
    portColumn->setSpacing(4);
    portColumn->addWidget(m_portLabel);
    portColumn->addWidget(m_port);
    auto* portRow = new QHBoxLayout;
    portRow->setSpacing(16);
    auto* sslColumn = new QVBoxLayout;
    // The stretch pushes the box to the bottom of its column, level with the port field and not
    // with the label above that field.
    sslColumn->addStretch();
    sslColumn->addWidget(m_ssl);
    portRow->addLayout(portColumn, 1);
    portRow->addLayout(sslColumn);
    auto* passwordRow = new QHBoxLayout;
    passwordRow->setSpacing(4);
    passwordRow->addWidget(m_password, 1);
    passwordRow->addWidget(m_eye);
    auto* form = new QVBoxLayout(m_formPanel);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(4);
    form->addLayout(cloudText);
    form->addSpacing(12);
    form->addWidget(m_hostLabel);
    form->addLayout(hostRow);
    form->addWidget(m_hostError);
    form->addSpacing(12);
    form->addLayout(portRow);
    form->addSpacing(12);
    form->addWidget(m_usernameLabel);
    form->addWidget(m_username);
    form->addWidget(m_usernameError);
    form->addSpacing(12);
    form->addWidget(m_passwordLabel);
    form->addLayout(passwordRow);
    form->addWidget(m_passwordNote);

    // The error box.
    m_errorBox = new QFrame(body);
    m_errorBox->setObjectName(QStringLiteral("router_error_box"));
    m_errorBox->setProperty("role", QStringLiteral("rcErrorBox"));
    m_errorIcon = new QLabel(m_errorBox);
    m_errorText = label(m_errorBox, QStringLiteral("router_error_text"), QStringLiteral("rcErrorText"));
    m_errorText->setWordWrap(true);
    m_errorText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_resetSsl = button(m_errorBox, QStringLiteral("router_reset_ssl_button"), QStringLiteral("warning"));
    m_resetSsl->setProperty("density", QStringLiteral("compact"));
    m_resetSsl->setIcon(MaterialIcons::icon(QStringLiteral("lock_reset"), AppColors::onAccent));
    // Goes through confirmReset() rather than straight to the state, so the stored certificate is
    // not reset before the user has agreed.
    connect(m_resetSsl, &QPushButton::clicked, this, [this] { run(confirmReset()); });
    m_tipsTitle = label(m_errorBox, QStringLiteral("router_tips_title"), QStringLiteral("rcTipsTitle"));
    m_tips = label(m_errorBox, QStringLiteral("router_tips"), QStringLiteral("rcTips"));
    m_tips->setWordWrap(true);
    // The connect errors themselves are technical English: in Arabic the message says what went
    // wrong in the operator's words and the English text stays below it, left to right.
    m_errorDetail = label(m_errorBox, QStringLiteral("router_error_detail"), QStringLiteral("captionMuted"));
    m_errorDetail->setWordWrap(true);
    m_errorDetail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_errorDetail->setLayoutDirection(Qt::LeftToRight);
    // AlignAbsolute keeps "left" as the physical left. Without it Qt may mirror the alignment in a
    // right-to-left setting.
    m_errorDetail->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignTop);
    auto* message = new QWidget(m_errorBox);
    m_errorIcon->setParent(message);
    m_errorText->setParent(message);
    // AlignLeading follows the reading direction, unlike the detail text above, so this message
    // starts at the right in Arabic.
    m_errorText->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    auto* messageRow = new QHBoxLayout(message);
    messageRow->setContentsMargins(0, 0, 0, 0);
    messageRow->setSpacing(10);
    messageRow->addWidget(m_errorIcon, 0, Qt::AlignTop);
    messageRow->addWidget(m_errorText, 1);
    auto* box = new QVBoxLayout(m_errorBox);
    box->setContentsMargins(14, 14, 14, 14);
    box->setSpacing(8);
    box->addWidget(message);
    box->addWidget(m_errorDetail);
    box->addWidget(m_resetSsl);
    box->addWidget(m_tipsTitle);
    box->addWidget(m_tips);

    // The buttons.
    m_save = button(body, QStringLiteral("router_save_button"), QStringLiteral("outlined"));
    m_save->setIcon(MaterialIcons::icon(QStringLiteral("save"), AppColors::primary));
    connect(m_save, &QPushButton::clicked, this, [this] { run(m_state->saveCredentials()); });
    m_connect = button(body, QStringLiteral("router_connect_button"), QString());
    m_connectSpinner = new BusySpinner(AppColors::onAccent, 2, m_connect);
    m_connectSpinner->setFixedSize(22, 22);
    // The button gets a layout of its own just to centre the spinner on its face. While work is
    // running, refresh() empties the caption and shows the spinner in its place; otherwise the two
    // would overlap.
    auto* spinnerRow = new QHBoxLayout(m_connect);
    spinnerRow->setContentsMargins(0, 0, 0, 0);
    spinnerRow->addWidget(m_connectSpinner, 0, Qt::AlignCenter);
    connect(m_connect, &QPushButton::clicked, this, [this] {
        // Ownership is asked at the moment of the click, not when the page is built. Owners
        // connect directly, while others go through delegateConnect(); both use this one button.
        if (RouterConnectionScreenState::isOwner())
            run(m_state->connect());
        else
            run(m_state->delegateConnect());
    });
    m_delegateDisconnect = button(body, QStringLiteral("router_delegate_disconnect_button"),
                                  QStringLiteral("dangerOutlined"));
    m_delegateDisconnect->setIcon(MaterialIcons::icon(QStringLiteral("link_off"), AppColors::danger));
    connect(m_delegateDisconnect, &QPushButton::clicked, this, [this] { m_state->disconnect(); });
    m_delegateConnect = m_connect;
    // Enter in a field connects, as the button does while it is offered.
    for (QLineEdit* field : {m_host, m_port, m_username, m_password})
        connect(field, &QLineEdit::returnPressed, this, [this] {
            // click() does nothing on a disabled button but would still work on a hidden one, so
            // visibility has to be tested as well. A connected delegate, for example, still sees
            // the fields while the connect button is hidden, and Enter must not start another
            // connection.
            if (m_connect->isVisible() && m_connect->isEnabled())
                m_connect->click();
        });

    // Both views stand in this one column. A hidden widget takes no room in a box layout, so the
    // visible parts close up without any change to the layout.
    auto* card = new QVBoxLayout(body);
    card->setContentsMargins(0, 0, 0, 0);
    card->setSpacing(16);
    card->addWidget(routerIcon);
    card->addWidget(m_title);
    card->addWidget(m_connectedPanel);
    card->addWidget(m_formPanel);
    card->addWidget(m_errorBox);
    card->addWidget(m_save);
    card->addWidget(m_connect);
    card->addWidget(m_delegateDisconnect);
    // Created with an empty title, because the title depends on the state and is set in refresh().
    m_card = new PremiumEnterpriseCard(QString(), body);
    m_card->setObjectName(QStringLiteral("router_connection_card"));

    // A scrolling column with the card centred.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("router_connection_content"));
    content->setProperty("role", QStringLiteral("page"));
    content->setAttribute(Qt::WA_StyledBackground);
    auto* centred = new QHBoxLayout;
    centred->addStretch();
    centred->addWidget(m_card);
    centred->addStretch();
    auto* contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(kSideMargin, 8, kSideMargin, 24);
    contentColumn->addLayout(centred);
    contentColumn->addStretch();
    m_scroll = new QScrollArea(this);
    auto* scroll = m_scroll;
    scroll->setObjectName(QStringLiteral("router_connection_scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // No sideways scrolling is needed, since eventFilter() fits the card's width to the viewport.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);

    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header);
    column->addWidget(scroll, 1);
    auto* page = new QHBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    if (rail)
        page->addWidget(rail);
    page->addLayout(column, 1);
    // The viewport is watched and not the window, because a vertical scroll bar that appears
    // narrows the viewport while the window keeps its size. It is installed after m_scroll and
    // m_card are set, as eventFilter() uses both.
    scroll->viewport()->installEventFilter(this);
    // The card may be taller than the window: a field or button reached by Tab scrolls into view.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // The signal covers the whole application: "now" is null when focus leaves it, and it may
        // be a widget on another page. Only widgets inside this scroll area are brought into view,
        // with 16 pixels to spare at the sides and 24 above and below.
        if (now && m_scroll->widget()->isAncestorOf(now))
            m_scroll->ensureWidgetVisible(now, 16, 24);
    });
}

bool RouterConnectionScreen::eventFilter(QObject* watched, QEvent* event)
{
    // The card takes a fixed width (at most 500 px, less on a narrow screen), so that its
    // wrapped texts are measured at the width they are drawn at.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize) {
        // A viewport 900 wide gives min(500, 868) = 500, and one 420 wide gives min(500, 388) =
        // 388. Below 32 the result is negative, for instance -12 at 20, and is raised to 0 before
        // it is applied.
        const int width = std::min(kCardMaxWidth, m_scroll->viewport()->width() - 2 * kSideMargin);
        if (m_card->width() != width)
            m_card->setFixedWidth(std::max(width, 0));
        // Has to follow the width change, because the height is computed from the card's current
        // width.
        fitCardHeight();
    }
    // The resize is only observed, not consumed: the event goes on to the base class and the
    // viewport still handles it.
    return QWidget::eventFilter(watched, event);
}

void RouterConnectionScreen::fitCardHeight()
{
    // The scroll area sizes its page by minimum sizes, which leave out the extra lines of
    // wrapped texts: the card asks for its height at its width itself. The layouts keep the
    // sizes of a part until it reports a change, which a part just shown or refilled has not
    // done yet: they are dropped first, or the card would take too little and squeeze its fields.
    QWidget* body = m_card->body();
    // Only the direct children of the body are needed here, since they are the parts stacked in
    // the card's column: the panels, the error box and the buttons.
    for (QWidget* part : body->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        part->updateGeometry();
    body->updateGeometry();
    QLayout* layout = m_card->layout();
    // The minimum is replaced and not merely raised, so the card can become shorter again once the
    // error box or the form is hidden. A layout whose height does not depend on its width keeps
    // its present minimum.
    if (layout && layout->hasHeightForWidth())
        m_card->setMinimumHeight(layout->totalHeightForWidth(m_card->width()));
}

// Sets the texts that depend on the language alone. It runs once from the constructor and again
// whenever the locale reports a change.
void RouterConnectionScreen::applyTexts()
{
    const AppStrings s = AppStrings::of(m_locale);
    m_headerTitle->setText(s.rnetRcHeader());
    m_cloudTitle->setText(s.rnetRcCloudLogin());
    m_cloud->setAccessibleName(s.rnetRcCloudLogin());
    m_cloudSub->setText(s.rnetRcCloudLoginSub());
    m_portLabel->setText(s.rnetRcApiPort());
    m_usernameLabel->setText(s.rnetRcAdminUser());
    m_passwordLabel->setText(s.password());
    m_savedMark->setToolTip(s.rnetRcLoadedSaved());
    m_savedMark->setAccessibleName(s.rnetRcLoadedSaved());
    m_resetSsl->setText(s.rnetRcResetSslBtn());
    m_ownerDisconnect->setText(s.disconnect());
    // "RouterOS v7" is Latin: on its own it would stand at the left in Arabic too.
    m_version->setAlignment((m_locale.isRTL() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter);
    // The screen's own pair.
    m_delegateDisconnect->setText(s.s(QStringLiteral("Disconnect"), QStringLiteral("قطع الاتصال")));
    // Labels that depend on both the language and the state, such as the host label and the save
    // caption, are set in refresh(), so a language change is complete only after this call.
    refresh();
}

// Brings the widgets in line with the state from scratch, without keeping track of what changed.
// It may run after a single keystroke, so it must stay free of side effects on the state: the
// boxes are set with signals blocked and the fields are written only when their text differs.
void RouterConnectionScreen::refresh()
{
    const AppStrings s = AppStrings::of(m_locale);
    const RouterConnectionScreenState& st = *m_state;
    const bool owner = RouterConnectionScreenState::isOwner();
    const bool connected = st.isConnected();

    m_statusWord->setText(connected ? s.rnetRcConnected() : s.rnetRcDisconnected());
    m_statusDot->setProperty("on", connected);
    m_statusWord->setProperty("on", connected);
    restyle(m_statusDot);
    restyle(m_statusWord);

    m_card->setTitle(st.cardTitle(s));
    m_title->setText(st.title(s));
    // Only an owner with a live connection gets the short view. For an owner without one, and for
    // a delegate in either case, the form and the save button stay visible.
    const bool connectedView = owner && connected;
    m_connectedPanel->setVisible(connectedView);
    if (connectedView) {
        m_connectedTo->setText(st.connectedToLine(s));
        m_version->setText(st.versionLine(s));
    }
    m_formPanel->setVisible(!connectedView);
    m_save->setVisible(!connectedView);

    // The form.
    {
        // setChecked() emits toggled, which would send the value back into the state. The blockers
        // last until the end of this scope, after which clicks are reported again.
        const QSignalBlocker b1(m_cloud), b2(m_ssl);
        m_cloud->setChecked(st.cloudMode());
        m_ssl->setChecked(st.useSsl());
    }
    m_hostLabel->setText(st.cloudMode() ? s.rnetRcCloudAddress() : s.rnetRcRouterIp());
    m_host->setPlaceholderText(st.cloudMode() ? QStringLiteral("a1b2c3d4e5f6.sn.mynetname.net")
                                              : QStringLiteral("192.168.88.1"));
    m_savedMark->setVisible(st.loadedFromSaved());
    setTextKeepingCursor(m_host, st.host());
    // The port is written before the error box is filled, because the port tip further down reads
    // it from this field.
    setTextKeepingCursor(m_port, st.port());
    setTextKeepingCursor(m_username, st.username());
    setTextKeepingCursor(m_password, st.password());
    m_password->setEchoMode(st.passwordHidden() ? QLineEdit::Password : QLineEdit::Normal);
    // The tooltip names what a click will do and not the present condition: while the password is
    // hidden it offers to show it. The icon follows the same rule.
    const QString eyeText = st.passwordHidden() ? s.rnetRcShowPwd() : s.rnetRcHidePwd();
    m_eye->setIcon(MaterialIcons::icon(st.passwordHidden() ? QStringLiteral("visibility")
                                                           : QStringLiteral("visibility_off"),
                                       AppColors::onSurfaceMuted));
    m_eye->setToolTip(eyeText);
    m_eye->setAccessibleName(eyeText);
    const std::optional<QString> note = st.passwordNote(s);
    m_passwordNote->setVisible(note.has_value());
    // The label is emptied when there is no note, so an earlier one does not linger in the hidden
    // widget. The two error labels below work the same way.
    m_passwordNote->setText(note.value_or(QString()));
    m_hostError->setVisible(st.hostError().has_value());
    m_hostError->setText(st.hostError().value_or(QString()));
    m_usernameError->setVisible(st.usernameError().has_value());
    m_usernameError->setText(st.usernameError().value_or(QString()));
    for (QLineEdit* field : {m_host, m_username}) {
        const bool bad = (field == m_host ? st.hostError() : st.usernameError()).has_value();
        // Restyling is comparatively costly and refresh() runs often, so it happens only when the
        // mark changes. A property that was never set reads as false, so a field without an error
        // needs no restyle on the first run.
        if (field->property("error").toBool() != bad) {
            field->setProperty("error", bad);
            restyle(field);
        }
    }

    // The error box.
    const bool boxShown = !connectedView && st.errorMessage().has_value();
    // The box stays hidden in the owner's connected view even if the state still holds an error.
    // The same condition ensures that the message has a value before it is dereferenced in the
    // block below.
    m_errorBox->setVisible(boxShown);
    if (boxShown) {
        const RouterErrorBoxKind kind = st.boxKind();
        // A certificate problem gets the warning tone and the reset button in place of the tips.
        // Other kinds get the error tone and no reset button.
        const bool certificate = kind == RouterErrorBoxKind::certificate;
        m_errorBox->setProperty("tone", certificate ? QStringLiteral("warning") : QStringLiteral("error"));
        m_errorText->setProperty("tone", certificate ? QStringLiteral("warning") : QStringLiteral("error"));
        restyle(m_errorBox);
        restyle(m_errorText);
        m_errorIcon->setPixmap(MaterialIcons::icon(certificate ? QStringLiteral("gpp_maybe") : QStringLiteral("error"),
                                                   certificate ? AppColors::warning : AppColors::danger)
                                   .pixmap(22, 22));
        const bool rtl = m_locale.isRTL();
        // In Arabic the main line is the short sentence chosen by gistText(), and the original
        // message goes into the detail label below. Otherwise the original message is the main
        // line and the detail label is hidden, so the same words do not appear twice.
        m_errorText->setText(rtl ? gistText(s, RouterConnectionRules::gistOf(*st.errorMessage())) : *st.errorMessage());
        m_errorDetail->setVisible(rtl);
        m_errorDetail->setText(*st.errorMessage());
        m_resetSsl->setVisible(certificate);
        m_tipsTitle->setVisible(!certificate);
        m_tips->setVisible(!certificate);
        if (kind == RouterErrorBoxKind::credentials) {
            m_tipsTitle->setText(s.rnetRcCredTroubleshoot());
            m_tips->setText(RouterConnectionRules::menuPathsFor(
                s.rnetRcCredTip1() + QLatin1Char('\n') + s.rnetRcCredTip2() + QLatin1Char('\n') + s.rnetRcCredTip3(), rtl));
        } else if (kind == RouterErrorBoxKind::fixSuggestions) {
            m_tipsTitle->setText(s.rnetRcAutoFix());
            // The tip quotes the port now in the field, so a user who typed 8729 reads about 8729
            // and not about a preset number.
            m_tips->setText(RouterConnectionRules::menuPathsFor(s.rnetRcFixTip1() + QLatin1Char('\n') + s.rnetRcFixTipPort(m_port->text()), rtl));
        }
    }
    // Set outside the block above, so the button is already right when the box next appears.
    m_resetSsl->setEnabled(!st.busy());

    // The buttons.
    m_save->setText(st.saveLabel(s));
    m_save->setEnabled(!st.busy());
    // An owner who is not connected and a delegate who is not connected both get the connect
    // button. A connected delegate does not, and sees the disconnect button set further down
    // instead, so the two are not offered together.
    const bool showConnect = !connectedView && (owner || !connected);
    m_connect->setVisible(showConnect);
    m_connect->setEnabled(!st.busy());
    // The empty caption makes room for the spinner shown two lines below. The bolt icon, which
    // only delegates get, is dropped while busy for the same reason.
    m_connect->setText(st.busy() ? QString() : s.rnetRcConnectServer());
    m_connect->setIcon(!owner && !st.busy() ? MaterialIcons::icon(QStringLiteral("bolt"), AppColors::onAccent) : QIcon());
    m_connectSpinner->setVisible(st.busy());
    m_delegateDisconnect->setVisible(!owner && connected);
    // Comes last, because the visibility and the texts set above decide how tall the card has to
    // be.
    fitCardHeight();
}

// Turns a tone from the state into the colour and icon of a floating message. The state names only
// the kind of message, which keeps colours and icon names on this side.
void RouterConnectionScreen::showMessage(const QString& text, RouterConnectionScreenState::Tone tone, bool bookmark,
                                         int durationMs)
{
    using Tone = RouterConnectionScreenState::Tone;
    FloatingMessage m;
    m.text = text;
    m.duration = std::chrono::milliseconds(durationMs);
    switch (tone) {
    case Tone::success:
        m.colour = Toast::successColor();
        m.icon = QStringLiteral("check_circle");
        break;
    case Tone::error:
        m.colour = Toast::errorColor();
        m.icon = QStringLiteral("error");
        break;
    case Tone::warning:
        m.colour = Toast::warningColor();
        m.icon = QStringLiteral("warning");
        break;
    case Tone::neutral:
        m.colour = AppColors::routerPaneAccent;
        m.icon = QStringLiteral("info");
        break;
    case Tone::plain:
        m.colour = AppColors::iconInk;
        m.icon = QStringLiteral("info");
        break;
    }
    // Replaces only the icon and keeps the colour of the tone, so a success message with a
    // bookmark still has the success colour. It must come after the switch, which would otherwise
    // overwrite it.
    if (bookmark)
        m.icon = QStringLiteral("bookmark");
    FloatingMessages::show(m);
}

// Asks first and resets only after a clear yes; a cancelled or unanswered dialog ends the
// coroutine without touching the state.
QCoro::Task<void> RouterConnectionScreen::confirmReset()
{
    // The screen may be destroyed while the dialog is open. The guard lives in the coroutine's own
    // frame and becomes null in that case, so it can be tested without going through "this".
    QPointer<RouterConnectionScreen> self = this;
    const bool confirmed = co_await showResetCertificateDialog(this, AppStrings::of(m_locale));
    // Tested before m_state is used, since after the wait that member may belong to a destroyed
    // screen. Nothing after the last co_await uses the screen, so no second test is needed there.
    if (!self || !confirmed)
        co_return;
    co_await m_state->resetCertificate();
}

}  // namespace kiv
