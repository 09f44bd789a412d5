/*
 * Runs a delegate's sign-in, reset request and forced password change in one dialog whose widgets
 * all exist from the start; goTo shows the ones the current step needs. A press of the main button
 * goes to primary, which checks the input and hands the step's coroutine to guard. guard locks the
 * form, awaits the coroutine and turns an exception into the error line. The coroutines report
 * through setTexts, goTo or complete, and complete starts the session and accepts the dialog.
 * Since the dialog may be deleted during a wait, they test a QPointer to it before touching
 * members again.
 */
#include "delegate_sign_in_dialog.h"

#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/preview/device_capabilities.h"
#include "core/theme/app_colors.h"
#include "core/utils/detach.h"
#include "features/accounts/data/rbac_provider.h"
#include "core/domain/accounts/delegated_account.h"
#include "features/accounts/services/delegate_saved_login.h"
#include "features/accounts/utils/access_form_rules.h"
#include "features/accounts/utils/delegate_authority_rules.h"
#include "widgets/form_parts.h"
#include "widgets/button_text.h"
#include "widgets/password_field.h"
#include "widgets/show_dialog.h"
#include "widgets/view_size.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kiv {

DelegateSignInDialog::DelegateSignInDialog(RbacProvider& rbac, LocaleProvider& locale, const QString& initialEmail,
                                           bool phoneLayout, QWidget* parent)
    : QDialog(parent), m_rbac(rbac), m_locale(locale), m_phoneLayout(phoneLayout)
{
    setUpFormDialog(this, QStringLiteral("delegate_sign_in_dialog"));
    // The minimum follows a narrow parent window: at 360 wide it is 336, at 1200 it is 400, and
    // without a parent also 400. Together with the maximum below, the width is fixed at 400
    // wherever there is room.
    setMinimumWidth(std::min(400, parent ? parent->window()->width() - 24 : 400));
    setMaximumWidth(400);

    m_title = roleLabel("titleLarge", "signin_title");
    m_hint = roleLabel("bodyMedium", "signin_hint");
    m_emailLabel = roleLabel("titleSmall", "signin_email_label");
    m_email = new QLineEdit(initialEmail);
    m_email->setObjectName(QStringLiteral("signin_email"));
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_email->setLayoutDirection(Qt::LeftToRight);
    m_passwordLabel = roleLabel("titleSmall", "signin_password_label");
    m_password = new PasswordField;
    m_password->setObjectName(QStringLiteral("signin_password"));
    m_newLabel = roleLabel("titleSmall", "signin_new_label");
    m_newPassword = new PasswordField;
    m_newPassword->setObjectName(QStringLiteral("signin_new_password"));
    m_confirmLabel = roleLabel("titleSmall", "signin_confirm_label");
    m_confirm = new PasswordField;
    m_confirm->setObjectName(QStringLiteral("signin_confirm"));
    m_rule = roleLabel("fieldHelper", "signin_rule");
    for (QLineEdit* e : {m_email, static_cast<QLineEdit*>(m_password), static_cast<QLineEdit*>(m_newPassword),
                         static_cast<QLineEdit*>(m_confirm)})
        e->setProperty("density", QStringLiteral("compact"));
    // One switch shows or hides every password field.
    for (PasswordField* f : {m_password, m_newPassword, m_confirm})
        connect(f, &PasswordField::shownToggled, this, [this](bool shown) {
            for (PasswordField* g : {m_password, m_newPassword, m_confirm})
                g->setShown(shown);
        });

    m_optionsRow = new QWidget;
    auto* options = new QHBoxLayout(m_optionsRow);
    options->setContentsMargins(0, 0, 0, 0);
    // The box's text is a label of its own, so that a long one wraps beside "Forgot password?";
    // a tap on it switches the box as well.
    m_remember = new QCheckBox;
    m_remember->setObjectName(QStringLiteral("signin_remember"));
    m_remember->setVisible(m_phoneLayout);
    m_rememberLabel = roleLabel("bodyMedium", "signin_remember_label");
    m_rememberLabel->setVisible(m_phoneLayout);
    m_rememberLabel->installEventFilter(this);
    m_forgot = textButton(QStringLiteral("signin_forgot"));
    options->addWidget(m_remember);
    options->addWidget(m_rememberLabel, 1);
    // On a phone the remember label takes the spare width and pushes the link to the far edge.
    // Elsewhere that label is hidden, so a stretch has to do it.
    if (!m_phoneLayout)
        options->addStretch();
    options->addWidget(m_forgot);
    connect(m_forgot, &QPushButton::clicked, this, [this] {
        if (!m_busy)
            goTo(Step::forgot);
    });

    m_infoLabel = roleLabel("successBox", "signin_info");
    m_errorLabel = roleLabel("errorBox", "signin_error");
    for (QLabel* l : {m_infoLabel, m_errorLabel}) {
        // Plain text, because these labels show text made at run time, such as a username or an
        // exception's message, and markup in it must not be rendered.
        l->setTextFormat(Qt::PlainText);
        l->hide();
    }

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(6);
    // The lock before the step's title.
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    auto* lock = iconLabel(QStringLiteral("lock"), AppColors::primary, 24);
    lock->setObjectName(QStringLiteral("signin_lock"));
    titleRow->addWidget(lock, 0, Qt::AlignTop);
    titleRow->addWidget(m_title, 1);
    column->addLayout(titleRow);
    // The parts of all three steps share this column. A hidden widget takes no room in a layout,
    // so each step looks like a form of its own without a stacked widget, and the e-mail typed in
    // one step is still there in the next.
    for (QWidget* w : std::initializer_list<QWidget*>{m_hint, m_emailLabel, m_email, m_passwordLabel,
                                                      m_password, m_optionsRow, m_newLabel, m_newPassword,
                                                      m_confirmLabel, m_confirm, m_rule, m_infoLabel, m_errorLabel})
        column->addWidget(w);

    m_second = textButton(QStringLiteral("signin_second"));
    m_primary = mainButton(QStringLiteral("signin_primary"));
    connect(m_second, &QPushButton::clicked, this, &DelegateSignInDialog::secondary);
    connect(m_primary, &QPushButton::clicked, this, &DelegateSignInDialog::primary);
    auto* buttons = dialogButtonRow({m_second, m_primary});
    column->addSpacing(8);
    column->addLayout(buttons);

    // Enter moves on from the e-mail, and runs the step's action from its last field.
    connect(m_email, &QLineEdit::returnPressed, this, [this] {
        if (m_step == Step::signIn)
            m_password->setFocus();
        else
            primary();
    });
    connect(m_password, &QLineEdit::returnPressed, this, &DelegateSignInDialog::primary);
    connect(m_newPassword, &QLineEdit::returnPressed, this, [this] { m_confirm->setFocus(); });
    connect(m_confirm, &QLineEdit::returnPressed, this, &DelegateSignInDialog::primary);

    connect(&m_locale, &LocaleProvider::changed, this, &DelegateSignInDialog::applyTexts);
    // Comes last, because goTo touches nearly every widget made above, the two buttons included.
    goTo(Step::signIn);
}

bool DelegateSignInDialog::eventFilter(QObject* watched, QEvent* event)
{
    // The label is disabled together with the box while an action runs, but a filter sees events
    // before the widget does, so the box's state is tested here. Returning true ends the handling
    // of the release.
    if (watched == m_rememberLabel && event->type() == QEvent::MouseButtonRelease && m_remember->isEnabled()) {
        m_remember->toggle();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

QString DelegateSignInDialog::errorText() const { return m_error; }
QString DelegateSignInDialog::infoText() const { return m_info; }

// Sets every caption for the current step and busy state. It runs on a language change and also
// from goTo and setBusy, so it must depend on nothing but m_step, m_busy and the locale.
void DelegateSignInDialog::applyTexts()
{
    const AppStrings s = AppStrings::of(m_locale);
    setWindowTitle(s.susDelegateSignIn());
    switch (m_step) {
    case Step::signIn: m_title->setText(s.susDelegateSignIn()); break;
    case Step::forgot: m_title->setText(s.susResetPassword()); break;
    case Step::change: m_title->setText(s.susSetYourPassword()); break;
    }
    m_hint->setText(s.susForgotHint());
    m_emailLabel->setText(s.susEmail());
    m_passwordLabel->setText(s.password());
    m_rememberLabel->setText(s.susRememberLogin());
    m_remember->setAccessibleName(s.susRememberLogin());
    m_forgot->setText(s.susForgotPassword());
    m_newLabel->setText(s.susNewPassword());
    m_confirmLabel->setText(s.susConfirmNewPassword());
    m_rule->setText(s.susPassRule());
    m_second->setText(m_step == Step::forgot ? s.back() : s.cancel());
    const QString primary = m_step == Step::signIn   ? s.susSignIn()
                            : m_step == Step::forgot ? s.susSendNewPassword()
                                                     : buttonText(s.susSaveContinue());
    // Caption and busy look are set in one call, so a language change in the middle of a request
    // keeps the button busy.
    setButtonBusy(m_primary, m_busy, primary);
}

// Switches the step. m_step is set first because applyTexts picks the title and button captions
// from it, and adjustSize comes last, when the visible rows and their texts are final. Field
// contents are left alone: a caller that wants a password gone clears it itself. Without an info
// argument both message lines end up empty.
void DelegateSignInDialog::goTo(Step step, const QString& info)
{
    m_step = step;
    const bool signIn = step == Step::signIn, forgot = step == Step::forgot, change = step == Step::change;
    m_hint->setVisible(forgot);
    m_emailLabel->setVisible(!change);
    m_email->setVisible(!change);
    m_passwordLabel->setVisible(signIn);
    m_password->setVisible(signIn);
    m_optionsRow->setVisible(signIn);
    for (QWidget* w : std::initializer_list<QWidget*>{m_newLabel, m_newPassword, m_confirmLabel, m_confirm, m_rule})
        w->setVisible(change);
    // A password made visible in one step is masked again on entering the next.
    for (PasswordField* f : {m_password, m_newPassword, m_confirm})
        f->setShown(false);
    setTexts(QString(), info);
    applyTexts();
    if (change)
        m_newPassword->setFocus();
    else
        m_email->setFocus();
    adjustSize();
}

// Replaces both messages at once; an empty one hides its box so that no blank frame remains. A
// caller that wants to change just the error passes m_info back in.
void DelegateSignInDialog::setTexts(const QString& error, const QString& info)
{
    m_error = error;
    m_info = info;
    m_errorLabel->setText(error);
    m_errorLabel->setVisible(!error.isEmpty());
    m_infoLabel->setText(info);
    m_infoLabel->setVisible(!info.isEmpty());
}

// Locks the fields, the link and both buttons, so that the input an action has read stays the
// input on screen and no second action starts beside it.
void DelegateSignInDialog::setBusy(bool busy)
{
    m_busy = busy;
    for (QWidget* w : std::initializer_list<QWidget*>{m_email, m_password, m_newPassword, m_confirm, m_remember, m_rememberLabel,
                                                      m_forgot, m_second, m_primary})
        w->setEnabled(!busy);
    applyTexts();
}

// Checks what can be judged without the provider, then starts the step's action. A failed check
// returns before guard, so the info line survives it: after a reset request, pressing the button
// with an empty password adds an error and leaves the notice about the mail. Once guard starts,
// both lines are cleared.
void DelegateSignInDialog::primary()
{
    if (m_busy)
        return;
    const AppStrings s = AppStrings::of(m_locale);
    switch (m_step) {
    case Step::signIn:
        // The address is trimmed here and again in the action, but the password is taken as typed,
        // since blanks may belong to it.
        if (!DelegatedAccount::isValidEmail(m_email->text().trimmed()) || m_password->text().isEmpty()) {
            setTexts(s.susEnterEmailPass(), m_info);
            return;
        }
        detach(guard([this](QPointer<DelegateSignInDialog> self) { return signIn(self); }));
        return;
    case Step::forgot:
        if (!DelegatedAccount::isValidEmail(m_email->text().trimmed())) {
            setTexts(s.susEnterAccountEmail(), m_info);
            return;
        }
        detach(guard([this](QPointer<DelegateSignInDialog> self) { return forgot(self); }));
        return;
    case Step::change:
        // Equality is the one rule tested here. When the provider refuses the new password by
        // throwing, guard shows the reason and the step stays open for another try.
        if (m_newPassword->text() != m_confirm->text()) {
            setTexts(s.susTwoPassMismatch(), m_info);
            return;
        }
        detach(guard([this](QPointer<DelegateSignInDialog> self) { return changePassword(self); }));
        return;
    }
}

// Back from the reset step, cancel from the other two. The rejection makes
// showDelegateSignInDialog answer false.
void DelegateSignInDialog::secondary()
{
    if (m_busy)
        return;
    if (m_step == Step::forgot)
        goTo(Step::signIn);
    else
        reject();
}

QCoro::Task<void> DelegateSignInDialog::guard(std::function<QCoro::Task<void>(QPointer<DelegateSignInDialog>)> action)
{
    QPointer<DelegateSignInDialog> self = this;
    setBusy(true);
    setTexts(QString(), QString());
    std::exception_ptr failure;
    try {
        co_await action(self);
    } catch (...) {
        // Kept until after the closed check below, because showing it touches labels that may no
        // longer exist.
        failure = std::current_exception();
    }
    // The pointer is tested first, as result() on a deleted dialog would be invalid. After an
    // accept the form stays locked, so nothing can be pressed while it goes away.
    if (!self || result() == QDialog::Accepted)
        co_return;
    // m_info was emptied before the action, so what it holds now is what the action itself wrote.
    if (failure)
        setTexts(shownErrorText(failure), m_info);
    setBusy(false);
}

// Asks the provider and maps its status to a step or a message. Input and provider are copied to
// locals before the wait. If complete throws, the exception passes through here to guard and
// appears as the error.
QCoro::Task<void> DelegateSignInDialog::signIn(QPointer<DelegateSignInDialog> self)
{
    const QString email = m_email->text().trimmed();
    const QString password = m_password->text();
    RbacProvider* rbac = &m_rbac;
    const DelegateAuthResult result = co_await rbac->authenticateDelegate(email, password);
    if (!self)
        co_return;
    const AppStrings s = AppStrings::of(m_locale);
    switch (result.status) {
    case DelegateAuthStatus::ok: complete(*result.account, password); break;
    case DelegateAuthStatus::invalidCredentials: setTexts(s.susInvalidCreds(), m_info); break;
    case DelegateAuthStatus::locked: setTexts(s.susLockedMsg(lockedMinutes(result.lockRemaining)), m_info); break;
    case DelegateAuthStatus::mustChangePassword:
        // The password field keeps the temporary password: it is the current one of the change.
        goTo(Step::change, s.susWelcomeChoose(result.account ? result.account->username : QString()));
        break;
    }
}

QCoro::Task<void> DelegateSignInDialog::forgot(QPointer<DelegateSignInDialog> self)
{
    const QString email = m_email->text().trimmed();
    RbacProvider* rbac = &m_rbac;
    const PasswordResetOutcome outcome = co_await rbac->requestPasswordReset(email);
    if (!self)
        co_return;
    const AppStrings s = AppStrings::of(m_locale);
    switch (outcome) {
    case PasswordResetOutcome::submitted:
        // The old entry is dropped because the user is about to type the mailed password. The
        // e-mail stays filled in. The other two outcomes keep the reset step open with an error.
        m_password->clear();
        goTo(Step::signIn, s.susResetSent());
        break;
    case PasswordResetOutcome::emailNotConfigured: setTexts(s.susResetUnavailable(), m_info); break;
    case PasswordResetOutcome::rateLimited: setTexts(s.susResetRateLimited(), m_info); break;
    }
}

// Changes the password, then signs in with the new one, so the user need not type it again. The
// e-mail and the temporary password come from fields hidden in this step but still filled from the
// sign-in. Each of the two waits needs its own check that the dialog is alive.
QCoro::Task<void> DelegateSignInDialog::changePassword(QPointer<DelegateSignInDialog> self)
{
    const QString email = m_email->text().trimmed();
    const QString current = m_password->text();
    const QString chosen = m_newPassword->text();
    RbacProvider* rbac = &m_rbac;
    co_await rbac->changeDelegatePassword(current, email, chosen);
    if (!self)
        co_return;
    const DelegateAuthResult result = co_await rbac->authenticateDelegate(email, chosen);
    if (!self)
        co_return;
    if (result.status == DelegateAuthStatus::ok && result.account) {
        complete(*result.account, chosen);
        co_return;
    }
    // The change went through but the sign-in did not. The field still holds the replaced
    // password, so it is emptied before the user signs in by hand.
    m_password->clear();
    goTo(Step::signIn, AppStrings::of(m_locale).susPassUpdated());
}

// Common end of a direct sign-in and a password change. The session starts first: if that throws,
// nothing is stored and the dialog stays open. On a phone an unticked box also erases a login
// saved earlier. Both storage calls are detached, so closing does not wait for them.
void DelegateSignInDialog::complete(const DelegatedAccount& account, const QString& password)
{
    m_rbac.startDelegateSession(account);  // throws "This account cannot sign in." when it may not
    if (m_phoneLayout) {
        if (m_remember->isChecked())
            detach(DelegateSavedLogin::save(account.email, password));
        else
            detach(DelegateSavedLogin::clear());
    }
    accept();
}

QCoro::Task<bool> showDelegateSignInDialog(QWidget* parent, RbacProvider& rbac, LocaleProvider& locale,
                                           std::optional<QString> initialEmail)
{
    // Without a parent there is no view to measure, and the desktop layout is used.
    const bool phone = parent && AndroidUi::isPhone(viewSize(parent));
    auto* dialog = new DelegateSignInDialog(rbac, locale, initialEmail.value_or(QString()), phone, parent);
    const std::optional<bool> answer = co_await showDialog<bool, DelegateSignInDialog>(
        dialog, [](DelegateSignInDialog&, int result) -> std::optional<bool> { return result == QDialog::Accepted; });
    // No answer counts as false. Acceptance comes from complete alone, after the session has
    // started, so true implies a running session.
    co_return answer.value_or(false);
}

}  // namespace kiv
