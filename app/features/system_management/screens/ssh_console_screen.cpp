#include "ssh_console_screen.h"

#include "core/layout/screen_type.h"
#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/preview/device_preview.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/detach.h"
#include "features/accounts/data/rbac_provider.h"
#include "features/system_management/models/ssh_console_state.h"
#include "features/system_management/widgets/ssh_macro_views.h"
#include "features/system_management/widgets/ssh_output_pane.h"
#include "features/system_management/widgets/term_field.h"
#include "widgets/busy_spinner.h"
#include "widgets/confirm_dialog.h"
#include "widgets/form_parts.h"
#include "widgets/glass_nav_bar.h"
#include "widgets/pc_only_notice.h"
#include "widgets/view_size.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace kiv {

namespace {

QString dotStyle(const QColor& colour)
{
    return QStringLiteral("background: %1; border-radius: 5px;").arg(colour.name());
}

QString chipStyle()
{
    return QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 14px; padding: 4px 14px; }"
                          "QPushButton:checked { background: %4; color: %5; border-color: %4; }"
                          "QPushButton:focus { border-color: %4; }")
        .arg(AppColors::terminalField.name(), AppColors::onDarkMuted.name(), AppColors::terminalOutline.name(),
             AppColors::primary.name(), AppColors::onAccent.name());
}

}  // namespace

SSHConsoleScreen::SSHConsoleScreen(RbacProvider& rbac, LocaleProvider& locale, Navigator& navigator, Services services,
                                   QWidget* parent)
    : QWidget(parent),
      m_state(std::make_unique<SshConsoleState>(services.hostKeys, &rbac)),
      m_services(std::move(services))
{
    setObjectName(QStringLiteral("ssh_console_screen"));
    setProperty("role", QStringLiteral("page"));
    setAttribute(Qt::WA_StyledBackground);
    const AppStrings strings = AppStrings::of(locale);
    setLayoutDirection(strings.isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_rail = new GlassNavBar(navigator, locale, NavPillar::system);
    m_rail->setObjectName(QStringLiteral("ssh_nav_rail"));
    row->addWidget(m_rail);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    row->addLayout(column, 1);
    column->addWidget(buildHeader());

    m_body = new QStackedWidget;
    m_body->setObjectName(QStringLiteral("ssh_body"));
    m_notice = new PcOnlyNotice(strings.smPcOnlyTitle(), strings.smSshPcOnlyBody());
    m_notice->setObjectName(QStringLiteral("ssh_pc_only"));
    auto* noticePage = new QWidget;
    auto* noticeColumn = new QVBoxLayout(noticePage);
    noticeColumn->setContentsMargins(24, 24, 24, 24);
    noticeColumn->addWidget(m_notice);
    noticeColumn->addStretch();
    m_body->addWidget(noticePage);
    m_body->addWidget(buildConnectionPanel());
    m_body->addWidget(buildSession());
    column->addWidget(m_body, 1);

    SshConsoleState* state = m_state.get();
    connect(state, &SshConsoleState::changed, this, &SSHConsoleScreen::refresh);
    connect(state, &SshConsoleState::linesAdded, m_output, &SshOutputPane::appendLines);
    connect(state, &SshConsoleState::outputCleared, m_output, &SshOutputPane::clearLines);
    connect(state, &SshConsoleState::commandTaken, m_command, &QLineEdit::clear);
    connect(state, &SshConsoleState::commandFinished, this, [this] {
        m_output->scrollToEnd();
        m_command->setFocus();
    });
    state->writeBanner();
    refresh();
    relayout();
    // After the first frame: the stored router connection fills the fields.
    QPointer<SSHConsoleScreen> self = this;
    QTimer::singleShot(0, this, [this, self] {
        detach([](QPointer<SSHConsoleScreen> screen, std::shared_ptr<CredentialVault> vault) -> QCoro::Task<void> {
            if (!screen)
                co_return;
            co_await screen->m_state->loadStoredConnection(vault);
            if (!screen)
                co_return;
            // The form was built before the stored values came.
            SshConsoleState& state = *screen->m_state;
            screen->m_host->setText(state.host());
            screen->m_port->setText(QString::number(state.port()));
            screen->m_username->setText(state.username());
            screen->m_password->setText(state.password());
            screen->refresh();
        }(self, m_services.vault));
    });
}

// The state (its SSH service) goes first: a running command is cancelled and the session closes
// without waiting for the router.
SSHConsoleScreen::~SSHConsoleScreen()
{
    disconnect(m_state.get(), nullptr, this, nullptr);
    m_state.reset();
}

QWidget* SSHConsoleScreen::buildHeader()
{
    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("ssh_header"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(24, 16, 24, 12);
    row->setSpacing(12);
    row->addWidget(iconLabel(QStringLiteral("terminal"), AppColors::systemPillar, 28));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* title = roleLabel("headlineSmall", QStringLiteral("ssh_title"));
    title->setText(QStringLiteral("SSH Console"));
    titles->addWidget(title);
    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(6);
    m_dot = new QLabel;
    m_dot->setObjectName(QStringLiteral("ssh_status_dot"));
    m_dot->setFixedSize(10, 10);
    statusRow->addWidget(m_dot);
    m_status = roleLabel("bodyMedium", QStringLiteral("ssh_status"));
    m_status->setWordWrap(false);
    statusRow->addWidget(m_status);
    statusRow->addStretch();
    titles->addLayout(statusRow);
    row->addLayout(titles, 1);
    m_disconnect = new QPushButton(QStringLiteral("Disconnect"));
    m_disconnect->setObjectName(QStringLiteral("ssh_disconnect"));
    m_disconnect->setIcon(MaterialIcons::icon(QStringLiteral("link_off"), AppColors::onAccent));
    m_disconnect->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 8px; padding: 6px 14px; font-weight: 600; }")
                                    .arg(AppColors::danger.name(), AppColors::onAccent.name()));
    connect(m_disconnect, &QPushButton::clicked, this, [this] { detach(m_state->disconnect()); });
    row->addWidget(m_disconnect);
    return header;
}

QWidget* SSHConsoleScreen::buildConnectionPanel()
{
    m_panel = new QScrollArea;
    m_panel->setObjectName(QStringLiteral("ssh_panel_scroll"));
    m_panel->setWidgetResizable(true);
    m_panel->setFrameShape(QFrame::NoFrame);
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("ssh_panel"));
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setStyleSheet(QStringLiteral("#ssh_panel { background: %1; border-radius: 14px; }"
                                        "#ssh_panel QLabel { color: %2; }")
                             .arg(AppColors::terminalBackground.name(), AppColors::terminalText.name()));
    auto* outer = new QWidget;
    auto* outerColumn = new QVBoxLayout(outer);
    outerColumn->setContentsMargins(24, 8, 24, 24);
    outerColumn->addWidget(panel);
    outerColumn->addStretch();
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(20, 18, 20, 18);
    column->setSpacing(10);

    auto* targetRow = new QHBoxLayout;
    m_target = new QLabel;
    m_target->setObjectName(QStringLiteral("ssh_target"));
    m_target->setLayoutDirection(Qt::LeftToRight);
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    mono.setBold(true);
    m_target->setFont(mono);
    m_target->setWordWrap(true);
    targetRow->addWidget(m_target, 1);
    m_toggleForm = new QPushButton;
    m_toggleForm->setObjectName(QStringLiteral("ssh_toggle_form"));
    m_toggleForm->setProperty("variant", QStringLiteral("text"));
    m_toggleForm->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: none; }"
                                               "QPushButton:hover, QPushButton:focus { background: %2; }")
                                    .arg(AppColors::accentBlue.name(), AppColors::darkSurfaceRaised.name()));
    connect(m_toggleForm, &QPushButton::clicked, this, [this] { m_state->setFormShown(!m_state->formShown()); });
    targetRow->addWidget(m_toggleForm);
    column->addLayout(targetRow);
    m_user = new QLabel;
    m_user->setObjectName(QStringLiteral("ssh_user"));
    m_user->setLayoutDirection(Qt::LeftToRight);
    column->addWidget(m_user);

    m_connect = new QPushButton;
    m_connect->setObjectName(QStringLiteral("ssh_connect"));
    m_connect->setMinimumHeight(44);
    m_connect->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 10px; font-weight: 700; }"
                                            "QPushButton:disabled { background: %3; color: %4; }"
                                            "QPushButton:focus { border: 2px solid %5; }")
                                 .arg(AppColors::success.name(), AppColors::onAccent.name(), AppColors::darkTrack.name(),
                                      AppColors::onDarkMuted.name(), AppColors::onAccent.name()));
    connect(m_connect, &QPushButton::clicked, this, [this] { detach(connectNow()); });
    column->addWidget(m_connect);

    m_error = roleLabel("errorBox", QStringLiteral("ssh_error"));
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_error);
    m_trustKey = new QPushButton(QStringLiteral("Trust the new host key"));
    m_trustKey->setObjectName(QStringLiteral("ssh_trust_key"));
    m_trustKey->setIcon(MaterialIcons::icon(QStringLiteral("key"), AppColors::onAccent));
    m_trustKey->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 8px; padding: 6px 14px; }")
                                  .arg(AppColors::warningStrong.name(), AppColors::onAccent.name()));
    connect(m_trustKey, &QPushButton::clicked, this, [this] { detach(trustNewKey()); });
    column->addWidget(m_trustKey, 0, Qt::AlignLeading);
    column->addWidget(buildForm());
    m_panel->setWidget(outer);
    return m_panel;
}

QWidget* SSHConsoleScreen::buildForm()
{
    m_form = new QWidget;
    m_form->setObjectName(QStringLiteral("ssh_form"));
    auto* column = new QVBoxLayout(m_form);
    column->setContentsMargins(0, 6, 0, 0);
    column->setSpacing(8);
    auto* hostRow = new QHBoxLayout;
    m_host = new TermField({QStringLiteral("ssh_host"), QStringLiteral("Host"), m_state->host(),
                            QStringLiteral("192.168.88.1")});
    m_port = new TermField({QStringLiteral("ssh_port"), QStringLiteral("Port"), QString::number(m_state->port()),
                            QStringLiteral("22"), false, 1, true});
    hostRow->addWidget(m_host, 3);
    hostRow->addWidget(m_port, 1);
    column->addLayout(hostRow);
    m_username = new TermField({QStringLiteral("ssh_username"), QStringLiteral("Username"), m_state->username(),
                                QStringLiteral("admin")});
    column->addWidget(m_username);
    m_password = new TermField({QStringLiteral("ssh_password"), QStringLiteral("Password"), m_state->password(),
                                QStringLiteral("\u2022\u2022\u2022\u2022\u2022\u2022"), true});
    column->addWidget(m_password);
    m_key = new TermField({QStringLiteral("ssh_private_key"), QStringLiteral("Private Key (PEM)"), m_state->privateKey(),
                           QStringLiteral("-----BEGIN OPENSSH PRIVATE KEY-----"), false, 4});
    column->addWidget(m_key);
    auto* chips = new QHBoxLayout;
    m_passwordChip = new QPushButton(QStringLiteral("Password"));
    m_passwordChip->setObjectName(QStringLiteral("ssh_auth_password"));
    m_keyChip = new QPushButton(QStringLiteral("PKI"));
    m_keyChip->setObjectName(QStringLiteral("ssh_auth_key"));
    for (QPushButton* chip : {m_passwordChip, m_keyChip}) {
        chip->setCheckable(true);
        chip->setAutoExclusive(true);
        chip->setStyleSheet(chipStyle());
        chips->addWidget(chip);
    }
    chips->addStretch();
    column->addLayout(chips);
    connect(m_passwordChip, &QPushButton::clicked, this, [this] { m_state->setPasswordAuth(true); });
    connect(m_keyChip, &QPushButton::clicked, this, [this] { m_state->setPasswordAuth(false); });
    SshConsoleState* state = m_state.get();
    connect(m_host, &TermField::changed, state, &SshConsoleState::setHost);
    connect(m_port, &TermField::changed, state, &SshConsoleState::setPortText);
    connect(m_username, &TermField::changed, state, &SshConsoleState::setUsername);
    connect(m_password, &TermField::changed, state, &SshConsoleState::setPassword);
    connect(m_key, &TermField::changed, state, &SshConsoleState::setPrivateKey);
    // Enter in a one-line field connects.
    for (TermField* field : {m_host, m_port, m_username, m_password})
        if (auto* edit = qobject_cast<QLineEdit*>(field->input()))
            connect(edit, &QLineEdit::returnPressed, this, [this] { detach(connectNow()); });
    return m_form;
}

QWidget* SSHConsoleScreen::buildSession()
{
    m_session = new QWidget;
    m_session->setObjectName(QStringLiteral("ssh_session"));
    auto* column = new QVBoxLayout(m_session);
    column->setContentsMargins(24, 0, 24, 16);
    column->setSpacing(0);
    m_strip = new MacroStrip;
    column->addWidget(m_strip);
    auto* middle = new QHBoxLayout;
    middle->setSpacing(0);
    m_output = new SshOutputPane;
    middle->addWidget(m_output, 1);
    m_sidebar = new MacroSidebar;
    middle->addWidget(m_sidebar);
    column->addLayout(middle, 1);
    connect(m_strip, &MacroStrip::run, this, [this](const QString& command) { detach(runQuickCommand(command)); });
    connect(m_sidebar, &MacroSidebar::run, this, [this](const QString& command) { detach(runQuickCommand(command)); });

    auto* line = new QWidget;
    line->setObjectName(QStringLiteral("ssh_command_row"));
    line->setAttribute(Qt::WA_StyledBackground);
    line->setLayoutDirection(Qt::LeftToRight);
    line->setStyleSheet(QStringLiteral("#ssh_command_row { background: %1; border-top: 1px solid %2; }"
                                       "QLabel { color: %3; font-family: monospace; font-weight: 700; }"
                                       "QLineEdit { background: transparent; border: none; color: %4; font-family: monospace; }")
                            .arg(AppColors::terminalField.name(), AppColors::terminalOutline.name(),
                                 AppColors::terminalPrompt.name(), AppColors::terminalText.name()));
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(12, 8, 8, 8);
    auto* prompt = new QLabel(QStringLiteral("$ "));
    row->addWidget(prompt);
    m_command = new QLineEdit;
    m_command->setObjectName(QStringLiteral("ssh_command"));
    m_command->setPlaceholderText(QStringLiteral("Enter command..."));
    m_command->installEventFilter(this);
    row->addWidget(m_command, 1);
    m_send = new QPushButton;
    m_send->setObjectName(QStringLiteral("ssh_send"));
    m_send->setIcon(MaterialIcons::icon(QStringLiteral("send"), AppColors::primary));
    m_send->setProperty("variant", QStringLiteral("text"));
    m_send->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; border-radius: 8px; padding: 6px; }"
                                         "QPushButton:hover, QPushButton:focus { background: %1; }")
                              .arg(AppColors::darkSurfaceRaised.name()));
    m_send->setAccessibleName(QStringLiteral("Send"));
    row->addWidget(m_send);
    const auto submit = [this] { detach(m_state->executeCommand(m_command->text())); };
    connect(m_command, &QLineEdit::returnPressed, this, submit);
    connect(m_send, &QPushButton::clicked, this, submit);
    column->addWidget(line);
    return m_session;
}

bool SSHConsoleScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_command && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            if (const std::optional<QString> text = m_state->historyCommand(key == Qt::Key_Up)) {
                m_command->setText(*text);
                m_command->setCursorPosition(int(text->size()));
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<void> SSHConsoleScreen::connectNow()
{
    QPointer<SSHConsoleScreen> self = this;
    co_await m_state->connectToRouter();
    if (self && m_state->isConnected())
        m_command->setFocus();
}

QCoro::Task<void> SSHConsoleScreen::runQuickCommand(QString command)
{
    QPointer<SSHConsoleScreen> self = this;
    co_await m_state->executeQuickCommand(command, [self](QString title, QString body) -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        co_return co_await showConfirmDialog(self, title, body, QStringLiteral("Cancel"), QStringLiteral("Yes, Execute"));
    });
}

QCoro::Task<void> SSHConsoleScreen::trustNewKey()
{
    if (!m_state->canTrustNewHostKey())
        co_return;
    QPointer<SSHConsoleScreen> self = this;
    const QString where = m_state->host() + QLatin1Char(':') + QString::number(m_state->port());
    const bool yes = co_await showConfirmDialog(
        this, QStringLiteral("Trust the new host key of ") + where + QStringLiteral("?"),
        QStringLiteral("The router at ") + where +
            QStringLiteral(" shows another SSH host key than the one this console pinned. Trust it only if you "
                           "replaced or reset this router; otherwise someone may be intercepting the connection."),
        QStringLiteral("Cancel"), QStringLiteral("Trust and Connect"));
    if (!self || !yes)
        co_return;
    co_await m_state->trustNewHostKey();
}

void SSHConsoleScreen::refresh()
{
    const SshConsoleState& s = *m_state;
    const bool preview = DevicePreview::isPreviewMode();
    const bool connected = s.isConnected();
    m_dot->setStyleSheet(dotStyle(connected ? AppColors::successBright : AppColors::neutral));
    m_status->setText(connected ? QStringLiteral("Connected to ") + s.host() : QStringLiteral("Disconnected"));
    m_dot->setVisible(!preview);
    m_status->setVisible(!preview);
    m_disconnect->setVisible(connected && !preview);
    QWidget* page = preview ? m_body->widget(0) : connected ? m_session : static_cast<QWidget*>(m_panel);
    if (m_body->currentWidget() != page)
        m_body->setCurrentWidget(page);

    m_target->setText(QStringLiteral("Target: ") + s.host() + QLatin1Char(':') + QString::number(s.port()) +
                      QStringLiteral(" (SSH Protocol)"));
    m_toggleForm->setText(s.formShown() ? QStringLiteral("Hide Form") : QStringLiteral("Custom Connection"));
    m_user->setText(QStringLiteral("User: ") + s.username() + QStringLiteral("  \u2022  Auth: ") +
                    (s.passwordAuth() ? QStringLiteral("Password") : QStringLiteral("PKI")));
    if (s.isConnecting())
        m_connect->setText(QStringLiteral("Establishing Uplink..."));
    else if (s.host().isEmpty())
        m_connect->setText(QStringLiteral("No Router Configured \u2014 Go to Settings"));
    else
        m_connect->setText(QStringLiteral("Connect to ") + s.host());
    setButtonBusy(m_connect, s.isConnecting(), m_connect->text());
    m_connect->setEnabled(!s.isConnecting() && !s.host().isEmpty());
    m_error->setVisible(s.connectionError().has_value());
    m_error->setText(s.connectionError().value_or(QString()));
    m_trustKey->setVisible(s.canTrustNewHostKey());
    m_form->setVisible(s.formShown());
    m_password->setVisible(s.passwordAuth());
    m_key->setVisible(!s.passwordAuth());
    m_passwordChip->setChecked(s.passwordAuth());
    m_keyChip->setChecked(!s.passwordAuth());
    m_strip->setConnected(connected);
    m_sidebar->setConnected(connected);
}

void SSHConsoleScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void SSHConsoleScreen::relayout()
{
    m_mobile = screenTypeOf(this) == ScreenType::mobile;
    m_strip->setVisible(m_mobile);
    m_sidebar->setVisible(!m_mobile);
}

}  // namespace kiv
