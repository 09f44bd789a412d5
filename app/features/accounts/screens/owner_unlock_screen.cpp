/*
 * Shows the lock page with three ways forward: the owner's password, a delegate's sign-in or a
 * password reset. Each of them is refused while m_busy is set and otherwise runs as a coroutine,
 * which checks after its wait that the page still exists. Owner unlock and reset both end by
 * making the owner the active user, while a delegate's sign-in unlocks the console for that
 * session instead. The card is visible only while a user is known; until then a spinner stands in,
 * and the provider's change signal switches between the two.
 */
#include "owner_unlock_screen.h"

#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/detach.h"
#include "features/accounts/data/rbac_provider.h"
#include "features/accounts/screens/delegate_sign_in_dialog.h"
#include "features/accounts/screens/owner_reset_dialog.h"
#include "features/accounts/services/owner_auth_service.h"
#include "widgets/form_parts.h"
#include "widgets/busy_spinner.h"
#include "widgets/password_field.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kiv {

OwnerUnlockScreen::OwnerUnlockScreen(RbacProvider& rbac, LocaleProvider& locale, QWidget* parent)
    : QWidget(parent), m_rbac(rbac), m_locale(locale)
{
    setObjectName(QStringLiteral("owner_unlock_screen"));
    setProperty("role", QStringLiteral("page"));
    setAttribute(Qt::WA_StyledBackground);

    m_waiting = new QWidget;
    m_waiting->setObjectName(QStringLiteral("unlock_waiting"));
    auto* waitingColumn = new QVBoxLayout(m_waiting);
    waitingColumn->addWidget(new BusySpinner(AppColors::primary, 4), 0, Qt::AlignCenter);

    m_card = new QFrame;
    m_card->setObjectName(QStringLiteral("unlock_card"));
    m_card->setProperty("role", QStringLiteral("card"));
    m_card->setMaximumWidth(440);
    auto* column = new QVBoxLayout(m_card);
    column->setContentsMargins(28, 28, 28, 24);
    column->setSpacing(10);
    auto* shield = new QLabel;
    shield->setPixmap(MaterialIcons::icon(QStringLiteral("shield"), AppColors::primary).pixmap(56, 56));
    shield->setAlignment(Qt::AlignCenter);
    m_title = roleLabel("headlineSmall", "unlock_title");
    m_title->setAlignment(Qt::AlignCenter);
    m_ownerLine = roleLabel("bodyMedium", "unlock_owner");
    m_ownerLine->setAlignment(Qt::AlignCenter);
    // Name and address are data, so they are shown literally and not parsed as markup.
    m_ownerLine->setTextFormat(Qt::PlainText);
    m_errorBox = roleLabel("errorBox", "unlock_error");
    m_errorBox->hide();
    m_passwordLabel = roleLabel("titleSmall", "unlock_password_label");
    m_password = new PasswordField;
    m_password->setObjectName(QStringLiteral("unlock_password"));
    m_password->setProperty("density", QStringLiteral("compact"));
    m_password->addAction(MaterialIcons::icon(QStringLiteral("lock"), AppColors::onSurfaceMuted), QLineEdit::LeadingPosition);
    // Enter and the owner button both lead to unlock(), so its busy and empty checks hold for
    // either.
    connect(m_password, &QLineEdit::returnPressed, this, &OwnerUnlockScreen::unlock);
    m_forgot = new QPushButton;
    m_forgot->setObjectName(QStringLiteral("unlock_forgot"));
    m_forgot->setProperty("variant", QStringLiteral("text"));
    connect(m_forgot, &QPushButton::clicked, this, &OwnerUnlockScreen::forgotPassword);
    m_ownerButton = new QPushButton;
    m_ownerButton->setObjectName(QStringLiteral("unlock_owner_button"));
    m_ownerButton->setIcon(MaterialIcons::icon(QStringLiteral("lock_open"), AppColors::onAccent));
    connect(m_ownerButton, &QPushButton::clicked, this, &OwnerUnlockScreen::unlock);
    // A child of the button but in no layout, so setBusy() has to place it by hand.
    auto* spinner = new BusySpinner(AppColors::onAccent, 2, m_ownerButton);
    spinner->setFixedSize(18, 18);
    spinner->hide();
    m_ownerSpinner = spinner;
    m_delegateButton = new QPushButton;
    m_delegateButton->setObjectName(QStringLiteral("unlock_delegate_button"));
    m_delegateButton->setProperty("variant", QStringLiteral("outlined"));
    m_delegateButton->setIcon(MaterialIcons::icon(QStringLiteral("badge"), AppColors::primary));
    connect(m_delegateButton, &QPushButton::clicked, this, &OwnerUnlockScreen::delegateSignIn);

    column->addWidget(shield);
    column->addWidget(m_title);
    column->addWidget(m_ownerLine);
    column->addWidget(m_errorBox);
    column->addWidget(m_passwordLabel);
    column->addWidget(m_password);
    column->addWidget(m_forgot, 0, Qt::AlignTrailing);
    column->addWidget(m_ownerButton);
    column->addWidget(m_delegateButton);

    auto* centre = new QWidget;
    auto* centreColumn = new QVBoxLayout(centre);
    centreColumn->addStretch();
    auto* row = new QHBoxLayout;
    row->addStretch();
    // Card and spinner share this row; refreshOwner() shows exactly one of them.
    row->addWidget(m_card, 1);
    row->addWidget(m_waiting);
    row->addStretch();
    centreColumn->addLayout(row);
    centreColumn->addStretch();
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(centre);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    connect(&m_rbac, &RbacProvider::changed, this, &OwnerUnlockScreen::refreshOwner);
    connect(&m_locale, &LocaleProvider::changed, this, &OwnerUnlockScreen::applyTexts);
    // Comes last because it fills the widgets built above and, through refreshOwner(), decides at
    // once whether the card or the spinner is seen.
    applyTexts();
}

std::optional<SystemUser> OwnerUnlockScreen::owner() const
{
    // The result is a copy too, so it stays valid when the provider's users change later.
    const std::vector<SystemUser> users = m_rbac.systemUsers();
    if (users.empty())
        return std::nullopt;
    for (const SystemUser& u : users)
        if (u.role.id == SystemRole::kOwnerId)
            return u;
    return users.front();
}

void OwnerUnlockScreen::refreshOwner()
{
    const std::optional<SystemUser> o = owner();
    m_card->setVisible(o.has_value());
    m_waiting->setVisible(!o.has_value());
    if (o)
        m_ownerLine->setText(o->displayName + QStringLiteral(" (") + o->email + QLatin1Char(')'));
}

void OwnerUnlockScreen::applyTexts()
{
    const AppStrings s = AppStrings::of(m_locale);
    m_title->setText(s.ouTitle());
    m_passwordLabel->setText(s.ouPasswordLabel());
    m_password->setPlaceholderText(s.ouPasswordLabel());
    m_forgot->setText(s.ouForgot());
    m_ownerButton->setText(s.ouSignInOwner());
    m_delegateButton->setText(s.ouDelegateSignIn());
    // The message is rebuilt from its kind, not from the stored text, so a language change also
    // translates an error already on screen.
    switch (m_errorKind) {
    case Error::none: setError(QString()); break;
    case Error::empty: setError(s.ouEnterPassword()); break;
    case Error::wrong: setError(s.ouWrongPassword()); break;
    }
    refreshOwner();
}

void OwnerUnlockScreen::setError(const QString& error)
{
    m_error = error;
    m_errorBox->setText(error);
    m_errorBox->setVisible(!error.isEmpty());
}

void OwnerUnlockScreen::setBusy(bool busy)
{
    m_busy = busy;
    m_ownerButton->setEnabled(!busy);
    m_delegateButton->setEnabled(!busy);
    // The icon makes way for the spinner. Its position is worked out at each call because the
    // button's height is set by the layout: a button 40 high and the spinner's 18 give (40 - 18) /
    // 2 = 11 from the top.
    m_ownerButton->setIcon(busy ? QIcon() : MaterialIcons::icon(QStringLiteral("lock_open"), AppColors::onAccent));
    m_ownerSpinner->move(16, (m_ownerButton->height() - m_ownerSpinner->height()) / 2);
    m_ownerSpinner->setVisible(busy);
}

void OwnerUnlockScreen::unlock()
{
    if (m_busy)
        return;
    // An empty password is answered here, without calling the service.
    if (m_password->text().isEmpty()) {
        m_errorKind = Error::empty;
        applyTexts();
        return;
    }
    detach(runUnlock());
}

QCoro::Task<void> OwnerUnlockScreen::runUnlock()
{
    QPointer<OwnerUnlockScreen> self = this;
    setBusy(true);
    // The kind is reset together with the text. Left at wrong, it would bring the old message back
    // if the language changed during the check.
    m_errorKind = Error::none;
    setError(QString());
    const bool unlocked = co_await OwnerAuthService::verifyAndUnlock(m_password->text());
    if (!self)
        co_return;
    if (unlocked) {
        // The owner is looked up after the wait, so the active user comes from the current list.
        // Busy is left on, which keeps both sign-in buttons disabled until the page goes.
        if (const std::optional<SystemUser> o = owner())
            m_rbac.setActiveUser(*o);
        co_return;  // the guard replaces this page
    }
    setBusy(false);
    m_errorKind = Error::wrong;
    applyTexts();
}

void OwnerUnlockScreen::delegateSignIn()
{
    if (!m_busy)
        detach(runDelegateSignIn());
}

QCoro::Task<void> OwnerUnlockScreen::runDelegateSignIn()
{
    QPointer<OwnerUnlockScreen> self = this;
    const bool signedIn = co_await showDelegateSignInDialog(this, m_rbac, m_locale);
    // A cancelled dialog leaves the lock as it was; only a completed sign-in unlocks.
    if (self && signedIn)
        OwnerAuthService::unlockForDelegateSession();
}

void OwnerUnlockScreen::forgotPassword()
{
    if (!m_busy)
        detach(runForgot());
}

QCoro::Task<void> OwnerUnlockScreen::runForgot()
{
    QPointer<OwnerUnlockScreen> self = this;
    const std::optional<SystemUser> o = owner();
    const bool reset = co_await showOwnerResetDialog(this, m_locale, o ? o->email : QString());
    if (!self || !reset)
        co_return;
    // Read again instead of reusing the value from before the dialog, so changes made to the user
    // in the meantime are kept.
    if (const std::optional<SystemUser> now = owner())
        m_rbac.setActiveUser(*now);
}

void OwnerUnlockScreen::showEvent(QShowEvent* event)
{
    // Focus already inside the page stays where it is. With no focus widget at all, isAncestorOf()
    // is false and the password field takes it.
    QWidget::showEvent(event);
    // Opened, the form takes the keys at once: typing goes to its password, not nowhere until a
    // Tab.
    if (!isAncestorOf(QApplication::focusWidget()))
        m_password->setFocus();
}

}  // namespace kiv
