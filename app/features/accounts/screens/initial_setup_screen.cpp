/*
 * Creates the first owner from a form of name, e-mail, password and confirmation. submit validates
 * the fields and starts createOwner, which stores the password and registers the owner within that
 * same operation, so that one does not remain without the other. m_validated decides whether
 * errors may be shown, and m_busy keeps a second run from starting; both feed applyTexts, which
 * redraws the captions on a language change and on every busy change. A failure unlocks the form
 * and shows a floating message, while success leaves it locked.
 */
#include "initial_setup_screen.h"

#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/detach.h"
#include "core/utils/state_error.h"
#include "features/accounts/data/rbac_provider.h"
#include "core/domain/accounts/delegated_account.h"
#include "features/accounts/services/owner_auth_service.h"
#include "features/accounts/utils/access_form_rules.h"
#include "features/accounts/utils/delegate_authority_rules.h"
#include "widgets/form_parts.h"
#include "widgets/busy_spinner.h"
#include "widgets/floating_message.h"
#include "widgets/password_field.h"
#include "widgets/toast.h"

#include <QApplication>
#include <QDateTime>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kiv {

namespace {
// Starts hidden, so an untouched form shows no errors and leaves no gaps for them; showErrors
// fills and reveals it.
QLabel* errorLabel(const char* key)
{
    QLabel* l = roleLabel("fieldError", key);
    l->hide();
    return l;
}
}  // namespace

InitialSetupScreen::InitialSetupScreen(RbacProvider& rbac, LocaleProvider& locale, QWidget* parent)
    : QWidget(parent), m_rbac(rbac), m_locale(locale)
{
    setObjectName(QStringLiteral("initial_setup_screen"));
    setProperty("role", QStringLiteral("page"));
    setAttribute(Qt::WA_StyledBackground);

    auto* content = new QWidget;
    content->setMaximumWidth(480);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 32, 24, 32);
    column->setSpacing(8);

    auto* icon = new QLabel;
    icon->setPixmap(MaterialIcons::icon(QStringLiteral("admin_panel_settings"), AppColors::primary).pixmap(56, 56));
    icon->setAlignment(Qt::AlignCenter);
    m_product = roleLabel("titleSmall", "setup_product");
    m_headline = roleLabel("headlineMedium", "setup_headline");
    m_explanation = roleLabel("bodyMedium", "setup_explanation");
    for (QLabel* l : {m_product, m_headline, m_explanation})
        l->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    column->addWidget(m_product);
    column->addWidget(m_headline);
    column->addWidget(m_explanation);
    column->addSpacing(16);

    auto* card = new QFrame;
    card->setProperty("role", QStringLiteral("card"));
    auto* form = new QVBoxLayout(card);
    form->setContentsMargins(24, 24, 24, 24);
    form->setSpacing(6);
    // Adds one block of caption, input and error line to the card. The two labels are made here
    // and written back through the reference parameters, so the members are unset until their
    // call; the input must exist already. The order of the calls below is the order on screen.
    auto field = [&](QLabel*& label, const char* labelKey, QLineEdit* edit, QLabel*& error, const char* errorKey) {
        label = roleLabel("titleSmall", labelKey);
        error = errorLabel(errorKey);
        edit->setProperty("density", QStringLiteral("compact"));
        form->addWidget(label);
        form->addWidget(edit);
        form->addWidget(error);
        form->addSpacing(6);
    };
    m_name = new QLineEdit;
    m_name->setObjectName(QStringLiteral("setup_name"));
    m_email = new QLineEdit;
    m_email->setObjectName(QStringLiteral("setup_email"));
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_email->setLayoutDirection(Qt::LeftToRight);
    m_password = new PasswordField;
    m_password->setObjectName(QStringLiteral("setup_password"));
    m_confirm = new PasswordField;
    m_confirm->setObjectName(QStringLiteral("setup_confirm"));
    field(m_nameLabel, "setup_name_label", m_name, m_nameError, "setup_name_error");
    field(m_emailLabel, "setup_email_label", m_email, m_emailError, "setup_email_error");
    field(m_passwordLabel, "setup_password_label", m_password, m_passwordError, "setup_password_error");
    field(m_confirmLabel, "setup_confirm_label", m_confirm, m_confirmError, "setup_confirm_error");
    m_roleNote = roleLabel("labelMedium", "setup_role_note");
    form->addWidget(m_roleNote);
    form->addSpacing(12);

    m_submit = new QPushButton;
    m_submit->setObjectName(QStringLiteral("setup_submit"));
    // Its full height always: with every validation text shown the column scrolls instead of
    // squeezing the button's label.
    m_submit->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // A child of the button but in no layout, so setBusy has to place it by hand.
    m_spinner = new BusySpinner(AppColors::onAccent, 2, m_submit);
    m_spinner->setFixedSize(18, 18);
    m_spinner->hide();
    form->addWidget(m_submit);
    connect(m_submit, &QPushButton::clicked, this, &InitialSetupScreen::submit);
    // Enter in any of the four fields submits the whole form; with fields still empty, that brings
    // up their error texts.
    for (QLineEdit* edit : {m_name, m_email, static_cast<QLineEdit*>(m_password), static_cast<QLineEdit*>(m_confirm)})
        connect(edit, &QLineEdit::returnPressed, this, &InitialSetupScreen::submit);
    column->addWidget(card);
    column->addStretch();
    // Reading order, whatever order the parts were made and placed in.
    QWidget::setTabOrder(m_name, m_email);
    QWidget::setTabOrder(m_email, m_password);
    QWidget::setTabOrder(m_password, m_confirm);
    QWidget::setTabOrder(m_confirm, m_submit);

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("setup_scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the page follow the viewport's width, so texts wrap to it and the overflow is scrolled
    // vertically.
    scroll->setWidgetResizable(true);
    auto* centre = new QWidget;
    auto* centreRow = new QHBoxLayout(centre);
    // The column takes its full width (480) where there is room: aligned, it would shrink to
    // its parts' hints and wrap every text into a narrow strip.
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The two stretches centre the column. It takes the width first, up to its maximum of 480, and
    // the rest is shared: a viewport 1000 wide leaves about 260 on each side, while one of 400
    // leaves nothing to share.
    centreRow->addStretch();
    centreRow->addWidget(content, 100, Qt::AlignTop);
    centreRow->addStretch();
    scroll->setWidget(centre);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    // Fades in over 700 ms, easing out.
    auto* fade = new QGraphicsOpacityEffect(content);
    content->setGraphicsEffect(fade);
    auto* animation = new QPropertyAnimation(fade, "opacity", this);
    animation->setDuration(700);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    // The effect is needed for the fade alone. Passing null deletes it, and the form is then
    // painted directly instead of through an off-screen image on every repaint.
    connect(animation, &QPropertyAnimation::finished, content, [content] { content->setGraphicsEffect(nullptr); });
    animation->start();

    connect(&m_locale, &LocaleProvider::changed, this, &InitialSetupScreen::applyTexts);
    applyTexts();
}

void InitialSetupScreen::applyTexts()
{
    const AppStrings s = AppStrings::of(m_locale);
    m_product->setText(s.susKivFullName());
    m_headline->setText(s.susCreateOwner());
    m_explanation->setText(s.susNoUsersYet());
    m_nameLabel->setText(s.susFullName());
    m_emailLabel->setText(s.susEmailAddress());
    m_passwordLabel->setText(s.password());
    m_confirmLabel->setText(s.susConfirmPassword());
    m_roleNote->setText(s.susRoleOwner());
    m_submit->setText(m_busy ? s.susCreating() : s.susLaunch());
    // Taken after the caption is set, because the hint depends on the text, which changes with the
    // language and the busy state.
    m_submit->setMinimumHeight(m_submit->sizeHint().height());
    // Error texts have to change language too, but not before the first submit, or a fresh form
    // would open with every field marked. The fields are validated anew here, so the errors match
    // what they hold now.
    if (m_validated)
        showErrors();
}

// Validates the current input and updates all four error lines, hiding those whose problem is
// gone. Each label gets its text even when it stays hidden; for the e-mail, the wording separates
// an empty address from a malformed one.
void InitialSetupScreen::showErrors()
{
    const AppStrings s = AppStrings::of(m_locale);
    const OwnerSetupErrors e =
        validateOwnerSetup(m_name->text(), m_email->text(), m_password->text(), m_confirm->text());
    auto show = [](QLabel* label, bool on, const QString& text) {
        label->setText(text);
        label->setVisible(on);
    };
    show(m_nameError, e.nameRequired, s.susFullNameRequired());
    show(m_emailError, e.email != OwnerSetupErrors::Email::none,
         e.email == OwnerSetupErrors::Email::required ? s.susEmailRequired() : s.susEmailInvalid());
    show(m_passwordError, e.passwordTooShort, s.susPasswordMin());
    show(m_confirmError, e.mismatch, s.susPasswordsMismatch());
}

// Besides the button, this refreshes the captions, since the button's text depends on m_busy.
void InitialSetupScreen::setBusy(bool busy)
{
    m_busy = busy;
    m_submit->setEnabled(!busy);
    m_spinner->setVisible(busy);
    // Centres the spinner vertically, 12 pixels from the button's left edge. In a button 40 high,
    // the 18 high spinner sits at (40 - 18) / 2 = 11.
    m_spinner->move(12, (m_submit->height() - m_spinner->height()) / 2);
    applyTexts();
}

void InitialSetupScreen::submit()
{
    // Disabling the button is not enough: the fields stay enabled during a run, and Enter in one
    // of them still calls this.
    if (m_busy)
        return;
    // Set before showErrors and never reset, so from the first attempt on a language change
    // redraws the errors as well.
    m_validated = true;
    showErrors();
    if (validateOwnerSetup(m_name->text(), m_email->text(), m_password->text(), m_confirm->text()).any())
        return;
    detach(createOwner());
}

// Builds the owner record, then stores the password with the registration as a callback.
// Everything read from the fields is copied before the wait, and after it the QPointer tells
// whether the screen still exists.
QCoro::Task<void> InitialSetupScreen::createOwner()
{
    QPointer<InitialSetupScreen> self = this;
    setBusy(true);
    SystemUser owner;
    // The id comes from the clock in milliseconds, in the form owner_1700000000000. It is made per
    // attempt, so a retry after a failure gets a new one.
    owner.id = QStringLiteral("owner_") + QString::number(QDateTime::currentMSecsSinceEpoch());
    owner.displayName = m_name->text().trimmed();
    owner.email = DelegatedAccount::normalizeEmail(m_email->text());
    owner.role = SystemRole::owner();
    owner.lastActiveAt = DartDateTime::now();
    owner.isDeviceBound = true;
    const QString password = m_password->text();  // as typed: blanks are part of it

    std::exception_ptr failure;
    // The first-run check sits inside the try block, so its refusal reaches the user by the same
    // message as a failed password store.
    try {
        // Someone registered meanwhile (another copy, a sync): their password is not replaced.
        if (!m_rbac.requiresFirstRunSetup())
            throw StateError(RbacProvider::kFirstRunOnly);
        RbacProvider* rbac = &m_rbac;
        // The callback captures copies and the provider's pointer rather than this, because the
        // screen may be gone when it runs; the provider has to outlive the call. The owner is
        // registered before being made the active user.
        co_await OwnerAuthService::setFirstOwnerPassword(password, [self, rbac, owner] {
            // A closed screen registers nobody: the password alone is put back.
            if (!self)
                throw StateError(QStringLiteral("The set-up screen was closed."));
            rbac->registerOwner(owner);
            rbac->setActiveUser(owner);
        });
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !failure)
        co_return;  // on success the guard replaces this screen; busy stays until then
    // The fields keep their contents, so the user can try again without retyping.
    setBusy(false);
    FloatingMessages::show({AppStrings::of(m_locale).susCreateOwnerFailed(shownErrorText(failure)),
                            Toast::errorColor(), Toast::kDuration, QStringLiteral("error")});
}

// Runs on every show. A focus that is already inside the form is left where it is; with no focus
// widget at all, the name field takes it.
void InitialSetupScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Opened, the form takes the keys at once: typing goes to its first field, not nowhere until a
    // Tab.
    if (!isAncestorOf(QApplication::focusWidget()))
        m_name->setFocus();
}

}  // namespace kiv
