/*
 * Runs the owner's password reset as one dialog with two stages behind a single main button. The
 * first press asks the owner service for a code; once that succeeds, m_codeSent turns true, the
 * code and new password fields appear and the button changes its text. The second press hands
 * code, password and address over for checking, and success closes the dialog as accepted. The
 * work is done in a coroutine, so m_busy bars a second start while a request is under way.
 */
#include "owner_reset_dialog.h"

#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/utils/detach.h"
#include "features/accounts/services/owner_auth_service.h"
#include "widgets/form_parts.h"
#include "widgets/button_text.h"
#include "widgets/password_field.h"
#include "widgets/show_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace kiv {

OwnerResetDialog::OwnerResetDialog(LocaleProvider& locale, const QString& ownerEmail, QWidget* parent)
    : QDialog(parent), m_locale(locale)
{
    setUpFormDialog(this, QStringLiteral("owner_reset_dialog"));
    setMaximumWidth(400);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(8);
    m_title = roleLabel("titleLarge", "reset_title");
    m_hint = roleLabel("bodyMedium", "reset_hint");
    m_message = roleLabel("errorBox", "reset_message");
    // The text comes from the service's result, so it is shown literally; the label's automatic
    // format detection could otherwise read part of it as markup.
    m_message->setTextFormat(Qt::PlainText);
    m_message->hide();
    m_emailLabel = roleLabel("titleSmall", "reset_email_label");
    m_email = new QLineEdit(ownerEmail);
    m_email->setObjectName(QStringLiteral("reset_email"));
    m_email->setReadOnly(true);
    m_email->setLayoutDirection(Qt::LeftToRight);
    m_codeLabel = roleLabel("titleSmall", "reset_code_label");
    m_code = new QLineEdit;
    m_code->setObjectName(QStringLiteral("reset_code"));
    m_code->setMaxLength(6);
    m_code->setInputMethodHints(Qt::ImhDigitsOnly);
    m_code->setLayoutDirection(Qt::LeftToRight);
    m_newLabel = roleLabel("titleSmall", "reset_new_label");
    m_newPassword = new PasswordField;
    m_newPassword->setObjectName(QStringLiteral("reset_new_password"));
    for (QLineEdit* e : {m_email, m_code, static_cast<QLineEdit*>(m_newPassword)})
        e->setProperty("density", QStringLiteral("compact"));
    for (QWidget* w : std::initializer_list<QWidget*>{m_title, m_hint, m_message, m_emailLabel, m_email, m_codeLabel,
                                                      m_code, m_newLabel, m_newPassword})
        column->addWidget(w);
    // The second-stage fields are built and laid out from the start, so run() only has to show
    // them once a code was sent.
    for (QWidget* w : std::initializer_list<QWidget*>{m_codeLabel, m_code, m_newLabel, m_newPassword})
        w->hide();

    m_cancel = textButton(QStringLiteral("reset_cancel"));
    m_main = mainButton(QStringLiteral("reset_main"));
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_main, &QPushButton::clicked, this, [this] { detach(run()); });
    auto* buttons = dialogButtonRow({m_cancel, m_main});
    column->addSpacing(8);
    column->addLayout(buttons);

    connect(&m_locale, &LocaleProvider::changed, this, &OwnerResetDialog::applyTexts);
    applyTexts();
}

void OwnerResetDialog::applyTexts()
{
    const AppStrings s = AppStrings::of(m_locale);
    setWindowTitle(s.ouResetTitle());
    m_title->setText(s.ouResetTitle());
    m_hint->setText(s.ouResetHint());
    m_emailLabel->setText(s.ouOwnerEmail());
    m_codeLabel->setText(s.ouCode());
    m_newLabel->setText(s.ouNewPassword());
    m_cancel->setText(s.cancel());
    // Depends on m_codeSent, which is why run() calls this method again right after setting the
    // flag.
    m_main->setText(buttonText(m_codeSent ? s.ouSaveUnlock() : s.ouSendCode()));
}

void OwnerResetDialog::setBusy(bool busy)
{
    m_busy = busy;
    m_cancel->setEnabled(!busy);
    m_main->setEnabled(!busy);
}

void OwnerResetDialog::showMessage(const QString& text, bool error)
{
    m_message->setProperty("role", error ? QStringLiteral("errorBox") : QStringLiteral("infoBox"));
    m_message->setProperty("error", error);
    // The role property selects the style, but Qt does not restyle a widget when a dynamic
    // property changes; unpolish and polish force it.
    m_message->style()->unpolish(m_message);
    m_message->style()->polish(m_message);
    m_message->setText(text);
    // Empty text hides the box, which is how run() clears an old message before each request.
    m_message->setVisible(!text.isEmpty());
}

QCoro::Task<void> OwnerResetDialog::run()
{
    if (m_busy)
        co_return;
    // The dialog can be destroyed while a request is awaited. The guarded pointer is null then,
    // and the coroutine ends before it touches a member.
    QPointer<OwnerResetDialog> self = this;
    setBusy(true);
    showMessage(QString(), false);
    if (!m_codeSent) {
        const OwnerResetResult result = co_await OwnerAuthService::requestResetOtp(m_email->text());
        if (!self)
            co_return;
        setBusy(false);
        showMessage(result.message, !result.ok);
        if (result.ok) {
            m_codeSent = true;
            for (QWidget* w : std::initializer_list<QWidget*>{m_codeLabel, m_code, m_newLabel, m_newPassword})
                w->show();
            applyTexts();
            m_code->setFocus();
        }
        co_return;
    }
    const OwnerResetResult result =
        co_await OwnerAuthService::verifyResetAndSetPassword(m_code->text(), m_newPassword->text(), m_email->text());
    if (!self)
        co_return;
    // Busy stays on here because the dialog is closing. On failure the buttons come back and
    // m_codeSent stays true, so the next press checks a code again instead of requesting one.
    if (result.ok) {
        accept();
        co_return;
    }
    setBusy(false);
    showMessage(result.message, true);
}

QCoro::Task<bool> showOwnerResetDialog(QWidget* parent, LocaleProvider& locale, QString ownerEmail)
{
    auto* dialog = new OwnerResetDialog(locale, ownerEmail, parent);
    // Cancel gives false, and so does a dialog that ends without an answer.
    const std::optional<bool> answer = co_await showDialog<bool, OwnerResetDialog>(
        dialog, [](OwnerResetDialog&, int result) -> std::optional<bool> { return result == QDialog::Accepted; });
    co_return answer.value_or(false);
}

}  // namespace kiv
