/*
 * Builds the mail server form, fills it from the mailer's stored settings and writes it back on
 * request. The constructor creates every widget and then starts load(), which leaves the loading
 * view up until the settings arrive. Save, test and remove each pass a coroutine to run(), which
 * holds the busy flag, turns an exception into the error banner and unlocks the form afterwards.
 * Because the dialog can be destroyed during a wait, the coroutines hold a QPointer to it and
 * check that before touching members again. m_security is the index into kSecurities that the
 * combo box, the port rule and the saved form share.
 */
#include "email_settings_dialog.h"

#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/detach.h"
#include "features/accounts/data/rbac_provider.h"
#include "features/mail/services/smtp_delegate_mailer.h"
#include "features/accounts/utils/access_form_rules.h"
#include "features/accounts/utils/delegate_authority_rules.h"
#include "widgets/form_parts.h"
#include "widgets/button_text.h"
#include "widgets/busy_spinner.h"
#include "widgets/notice_banner.h"
#include "widgets/password_field.h"
#include "widgets/show_dialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kiv {

namespace {
// The position here is also the combo box index and the value of m_security: 0 is ssl, 1 is
// startTls, 2 is none. The loop bound in securityIndex and the range check in securityChosen must
// follow any change in length.
constexpr SmtpSecurity kSecurities[] = {SmtpSecurity::ssl, SmtpSecurity::startTls, SmtpSecurity::none};

int securityIndex(SmtpSecurity security)
{
    for (int i = 0; i < 3; ++i)
        if (kSecurities[i] == security)
            return i;
    // A value outside the table falls back to startTls, the same choice m_security starts with.
    return 1;
}
}  // namespace

EmailSettingsDialog::EmailSettingsDialog(RbacProvider& rbac, LocaleProvider& locale, QWidget* parent)
    : QDialog(parent), m_rbac(rbac), m_mailer(rbac.mailer()), m_locale(locale)
{
    setUpFormDialog(this, QStringLiteral("email_settings_dialog"));
    // Keeps a 16 pixel margin inside a small parent window: a parent 400 wide gives a dialog 384
    // wide, one 1000 wide gives the full 540.
    if (parent)
        resize(std::min(540, parent->window()->width() - 16), std::min(640, parent->window()->height() - 16));

    // Creates a field whose key serves as its object name. With ltr set, the field stays left to
    // right even when the surrounding layout is mirrored, which suits hosts, ports and addresses;
    // the sender name follows the language instead.
    auto edit = [](const char* key, bool ltr) {
        auto* e = new QLineEdit;
        e->setObjectName(QString::fromLatin1(key));
        e->setProperty("density", QStringLiteral("compact"));
        if (ltr)
            e->setLayoutDirection(Qt::LeftToRight);
        return e;
    };

    auto* titleRow = new QHBoxLayout;
    auto* icon = new QLabel;
    icon->setPixmap(MaterialIcons::icon(QStringLiteral("mail"), AppColors::primary).pixmap(24, 24));
    m_title = roleLabel("titleLarge", "smtp_title");
    titleRow->addWidget(icon);
    titleRow->addWidget(m_title, 1);

    m_loadingView = new QWidget;
    auto* loadingColumn = new QVBoxLayout(m_loadingView);
    loadingColumn->addWidget(new BusySpinner(AppColors::primary, 3), 0, Qt::AlignCenter);

    m_form = new QWidget;
    m_form->setMaximumWidth(480);
    auto* grid = new QGridLayout(m_form);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(4);
    m_description = roleLabel("bodyMedium", "smtp_description");
    m_hostLabel = roleLabel("titleSmall", "smtp_host_label");
    m_host = edit("smtp_host", true);
    m_host->setPlaceholderText(QStringLiteral("smtp.gmail.com"));
    m_portLabel = roleLabel("titleSmall", "smtp_port_label");
    m_port = edit("smtp_port", true);
    m_port->setInputMethodHints(Qt::ImhDigitsOnly);
    m_securityLabel = roleLabel("titleSmall", "smtp_security_label");
    m_securityBox = new QComboBox;
    m_securityBox->setObjectName(QStringLiteral("smtp_security"));
    for (SmtpSecurity security : kSecurities)
        m_securityBox->addItem(smtpSecurityLabel(security));
    // The items and the starting index are set before the signal is connected. Adding the first
    // item to an empty combo box selects index 0, which would otherwise reach securityChosen and
    // change the port text.
    m_securityBox->setCurrentIndex(m_security);
    connect(m_securityBox, &QComboBox::currentIndexChanged, this, &EmailSettingsDialog::securityChosen);
    m_userLabel = roleLabel("titleSmall", "smtp_user_label");
    m_user = edit("smtp_user", true);
    m_user->setPlaceholderText(QStringLiteral("you@example.com"));
    m_passwordLabel = roleLabel("titleSmall", "smtp_password_label");
    m_password = new PasswordField;
    m_password->setObjectName(QStringLiteral("smtp_password"));
    m_password->setProperty("density", QStringLiteral("compact"));
    m_senderNameLabel = roleLabel("titleSmall", "smtp_sender_name_label");
    m_senderName = edit("smtp_sender_name", false);
    m_senderEmailLabel = roleLabel("titleSmall", "smtp_sender_email_label");
    m_senderEmail = edit("smtp_sender_email", true);
    m_blankUser = roleLabel("fieldHelper", "smtp_blank_user");
    m_banner = new NoticeBanner;
    m_banner->setObjectName(QStringLiteral("smtp_banner"));
    m_banner->hide();

    // The counter advances after the last widget of a grid row, so two calls sharing a value sit
    // side by side: host over columns 0 to 2 and port in column 3, or the two sender fields over
    // two columns each.
    int row = 0;
    grid->addWidget(m_description, row++, 0, 1, 4);
    grid->addWidget(m_hostLabel, row, 0, 1, 3);
    grid->addWidget(m_portLabel, row++, 3);
    grid->addWidget(m_host, row, 0, 1, 3);
    grid->addWidget(m_port, row++, 3);
    grid->addWidget(m_securityLabel, row++, 0, 1, 4);
    grid->addWidget(m_securityBox, row++, 0, 1, 4);
    grid->addWidget(m_userLabel, row++, 0, 1, 4);
    grid->addWidget(m_user, row++, 0, 1, 4);
    grid->addWidget(m_passwordLabel, row++, 0, 1, 4);
    grid->addWidget(m_password, row++, 0, 1, 4);
    grid->addWidget(m_senderNameLabel, row, 0, 1, 2);
    grid->addWidget(m_senderEmailLabel, row++, 2, 1, 2);
    grid->addWidget(m_senderName, row, 0, 1, 2);
    grid->addWidget(m_senderEmail, row++, 2, 1, 2);
    grid->addWidget(m_blankUser, row++, 2, 1, 2);
    grid->addWidget(m_banner, row++, 0, 1, 4);
    // Equal stretch on the four columns gives the host about three quarters of the width. The
    // stretch on the row after the last one takes spare height, so the fields stay together at the
    // top.
    for (int c = 0; c < 4; ++c)
        grid->setColumnStretch(c, 1);
    grid->setRowStretch(row, 1);
    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setWidget(m_form);

    m_remove = new QPushButton;
    m_remove->setObjectName(QStringLiteral("smtp_remove"));
    m_remove->setProperty("variant", QStringLiteral("dangerOutlined"));
    m_close = textButton(QStringLiteral("smtp_close"));
    m_test = new QPushButton;
    m_test->setObjectName(QStringLiteral("smtp_test"));
    m_test->setProperty("variant", QStringLiteral("outlined"));
    m_save = mainButton(QStringLiteral("smtp_save"));
    for (QPushButton* b : {m_remove, m_test, m_save})
        b->setProperty("density", QStringLiteral("compact"));
    connect(m_remove, &QPushButton::clicked, this, &EmailSettingsDialog::removeSettings);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_test, &QPushButton::clicked, this, &EmailSettingsDialog::saveAndTest);
    connect(m_save, &QPushButton::clicked, this, &EmailSettingsDialog::save);
    // A narrow window gives "Remove" a row of its own.
    const bool narrow = parent && parent->window()->width() < 600;
    auto* removeRow = new QHBoxLayout;
    removeRow->addWidget(m_remove);
    removeRow->addStretch();
    // On a wide window both names point to one layout, so Remove stands at the left and the other
    // three buttons follow the stretch. On a narrow one this is a second row that starts with its
    // own stretch.
    auto* buttons = narrow ? new QHBoxLayout : removeRow;
    if (narrow)
        buttons->addStretch();
    buttons->addWidget(m_close);
    buttons->addWidget(m_test);
    buttons->addWidget(m_save);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);
    column->addLayout(titleRow);
    // The loading view and the form have the same stretch because updateEnabled shows one and
    // hides the other, so whichever is visible fills the space.
    column->addWidget(m_loadingView, 1);
    column->addWidget(m_scroll, 1);
    // Only the narrow case adds removeRow separately; on a wide window it is the same layout as
    // buttons and must not be added twice.
    if (narrow)
        column->addLayout(removeRow);
    column->addLayout(buttons);

    connect(&m_locale, &LocaleProvider::changed, this, &EmailSettingsDialog::applyTexts);
    applyTexts();
    updateEnabled();
    // Has to come last: a QCoro task runs at once up to its first suspension, so load() may
    // already write to the widgets created above.
    detach(load());
}

void EmailSettingsDialog::applyTexts()
{
    const AppStrings s = AppStrings::of(m_locale);
    setWindowTitle(s.uadEmailSettings());
    m_title->setText(s.uadEmailSettings());
    m_description->setText(s.uadSmtpDesc());
    m_hostLabel->setText(s.uadSmtpHost());
    m_portLabel->setText(s.uadSmtpPort());
    m_securityLabel->setText(s.uadSmtpSecurity());
    m_userLabel->setText(s.uadSmtpUser());
    // The password field is not filled from the store, so this label is what tells the user that a
    // password is already saved.
    m_passwordLabel->setText(m_passwordStored ? s.uadSmtpPassSaved() : s.uadSmtpPass());
    m_senderNameLabel->setText(s.uadSmtpSenderName());
    m_senderEmailLabel->setText(s.uadSmtpSenderEmail());
    m_blankUser->setText(s.uadSmtpBlankUser());
    m_remove->setText(s.uadRemove());
    m_close->setText(s.close());
    m_test->setText(buttonText(s.uadSaveTest()));
    // The save button's text depends on m_busy, which is why updateEnabled ends by calling this
    // method again.
    setButtonBusy(m_save, m_busy, s.save());
}

// Derives the enabled and visible state of the widgets from m_busy and m_loading, so it must be
// called after either flag changes. Close stays usable while loading but is locked during an
// action.
void EmailSettingsDialog::updateEnabled()
{
    for (QWidget* w : std::initializer_list<QWidget*>{m_host, m_port, m_securityBox, m_user, m_password, m_senderName,
                                                      m_senderEmail})
        w->setEnabled(!m_busy);
    for (QPushButton* b : {m_remove, m_test, m_save})
        b->setEnabled(!m_busy && !m_loading);
    m_close->setEnabled(!m_busy);
    m_loadingView->setVisible(m_loading);
    m_scroll->setVisible(!m_loading);
    applyTexts();
}

// An empty text hides the banner. The text and the success flag are also kept in members, where
// bannerText() and bannerSuccess() read them.
void EmailSettingsDialog::setBanner(const QString& text, bool success)
{
    m_bannerText = text;
    m_bannerSuccess = success;
    if (text.isEmpty()) {
        m_banner->hide();
        return;
    }
    m_banner->setNotice(success ? AppColors::success : AppColors::danger,
                        success ? QStringLiteral("check_circle") : QStringLiteral("error"), text);
    m_banner->show();
}

void EmailSettingsDialog::securityChosen(int index)
{
    // Qt reports -1 when nothing is selected, and that must not be used as an index into
    // kSecurities.
    if (index < 0 || index > 2 || index == m_security)
        return;
    // Needs the old and the new choice together, so m_security is updated only afterwards.
    m_port->setText(portAfterSecurityChange(m_port->text(), kSecurities[m_security], kSecurities[index]));
    m_security = index;
}

QCoro::Task<void> EmailSettingsDialog::load()
{
    QPointer<EmailSettingsDialog> self = this;
    SmtpDelegateMailer* mailer = &m_mailer;
    const SmtpSettings settings = co_await mailer->loadSettings();
    // The dialog may have been closed during the wait; from here on members are touched only if it
    // still exists.
    if (!self)
        co_return;
    m_host->setText(settings.host);
    m_port->setText(QString::number(settings.port));
    m_user->setText(settings.username);
    m_senderName->setText(settings.fromName);
    m_senderEmail->setText(settings.fromAddress);
    m_security = securityIndex(settings.security);
    {
        // The stored port must survive this selection. The blocker keeps securityChosen from
        // running, and m_security already holds the new index, which would make it return early as
        // well.
        const QSignalBlocker block(m_securityBox);
        m_securityBox->setCurrentIndex(m_security);
    }
    m_passwordStored = settings.hasPassword;
    // Reached after a failed store read too, since loadSettings then answers with default
    // settings; the form opens with those.
    m_loading = false;
    updateEnabled();
}

// Takes the action by value on purpose: the callers pass lambdas that are coroutines, and their
// captures live in the closure. Keeping it in this coroutine's frame holds them valid until the
// action has finished.
QCoro::Task<void> EmailSettingsDialog::run(std::function<QCoro::Task<void>(QPointer<EmailSettingsDialog>)> action)
{
    // The public methods can be called while their buttons are disabled, so a second action, or
    // one before the settings are loaded, is dropped here without a message.
    if (m_busy || m_loading)
        co_return;
    QPointer<EmailSettingsDialog> self = this;
    m_busy = true;
    setBanner(QString(), false);
    updateEnabled();
    std::exception_ptr failure;
    try {
        co_await action(self);
    } catch (...) {
        // The exception is kept rather than shown at once, because the dialog may be gone and has
        // to be checked first.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        setBanner(shownErrorText(failure), false);
    m_busy = false;
    updateEnabled();
}

// Checks the form, saves it and returns true only if the store accepted it and the dialog still
// exists. A validation error sets the banner and returns false; a store error leaves as an
// exception for run() to show.
QCoro::Task<bool> EmailSettingsDialog::saveForm(QPointer<EmailSettingsDialog> self)
{
    SmtpForm form;
    form.host = m_host->text();
    form.port = m_port->text();
    form.username = m_user->text();
    form.password = m_password->text();
    form.senderName = m_senderName->text();
    form.senderEmail = m_senderEmail->text();
    form.security = kSecurities[m_security];
    form.passwordStored = m_passwordStored;
    const AppStrings s = AppStrings::of(m_locale);
    if (const std::optional<SmtpFormError> error = validateSmtpForm(form)) {
        switch (*error) {
        case SmtpFormError::host: setBanner(s.uadErrHost(), false); break;
        case SmtpFormError::port: setBanner(s.uadErrPort(), false); break;
        case SmtpFormError::sender: setBanner(s.uadErrSender(), false); break;
        case SmtpFormError::password: setBanner(s.uadErrPass(), false); break;
        }
        co_return false;
    }
    // A blank field becomes nullopt, not an empty string, so the stored password is kept instead
    // of being overwritten.
    const std::optional<QString> password =
        form.password.isEmpty() ? std::nullopt : std::optional<QString>(form.password);
    SmtpDelegateMailer* mailer = &m_mailer;
    co_await mailer->saveSettings(collectSmtpSettings(form), password);
    if (!self)
        co_return false;
    // Skipped when saveSettings throws, so a password typed before a failed save stays in the
    // field for another try.
    if (password)
        m_passwordStored = true;
    m_password->clear();
    co_return true;
}

void EmailSettingsDialog::save()
{
    detach(run([this](QPointer<EmailSettingsDialog> self) -> QCoro::Task<void> {
        const bool saved = co_await saveForm(self);
        // saveForm returns false after a validation error, and its error banner must then stay in
        // place.
        if (self && saved)
            setBanner(AppStrings::of(m_locale).uadSaved(), true);
    }));
}

void EmailSettingsDialog::saveAndTest()
{
    detach(run([this](QPointer<EmailSettingsDialog> self) -> QCoro::Task<void> {
        // Saving comes first because the mailer reads its settings from the store for every send.
        // A failed test therefore leaves the new settings saved.
        const bool saved = co_await saveForm(self);
        if (!self || !saved)
            co_return;
        QString recipient = m_rbac.activeUser().email.trimmed();
        if (recipient.isEmpty())
            recipient = m_senderEmail->text().trimmed().isEmpty() ? m_user->text().trimmed()
                                                                  : m_senderEmail->text().trimmed();
        SmtpDelegateMailer* mailer = &m_mailer;
        const MailDispatchResult result = co_await mailer->sendTest(recipient);
        if (!self)
            co_return;
        const AppStrings s = AppStrings::of(m_locale);
        if (result.ok)
            setBanner(s.uadTestSent(recipient), true);
        else
            setBanner(s.uadTestFailed(result.message), false);
    }));
}

void EmailSettingsDialog::removeSettings()
{
    detach(run([this](QPointer<EmailSettingsDialog> self) -> QCoro::Task<void> {
        SmtpDelegateMailer* mailer = &m_mailer;
        // The form is cleared only after the store has been; if this throws, the fields keep their
        // content and run() shows the error.
        co_await mailer->clearSettings();
        if (!self)
            co_return;
        m_host->clear();
        m_user->clear();
        m_password->clear();
        m_senderEmail->clear();
        // The security choice stays selected, and the port returns to the default of that choice.
        m_port->setText(QString::number(smtpSecurityDefaultPort(kSecurities[m_security])));
        m_passwordStored = false;
        setBanner(AppStrings::of(m_locale).uadRemoved(), true);
    }));
}

QCoro::Task<void> showEmailSettingsDialog(QWidget* parent, RbacProvider& rbac, LocaleProvider& locale)
{
    auto* dialog = new EmailSettingsDialog(rbac, locale, parent);
    // The dialog does its own saving, so the callback maps every result code to nullopt and the
    // caller gets no value back.
    co_await showDialog<bool, EmailSettingsDialog>(
        dialog, [](EmailSettingsDialog&, int) -> std::optional<bool> { return std::nullopt; });
}

}  // namespace kiv
