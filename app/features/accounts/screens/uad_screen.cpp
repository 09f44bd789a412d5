/*
 * Builds the owner's page for managing delegated accounts, or a refusal page for anyone else; the
 * constructor picks one, and later methods test m_denied to know which exists. On the owner's
 * page, a change in RbacProvider queues a rebuild of the slot summary and the account cards, while
 * a change in ApprovalService only refreshes the approvals button. Clicks on a card arrive as an
 * account id and an action name, are looked up again in the provider, and start a dialog or a
 * coroutine. Those coroutines can outlive the screen, so they check a QPointer to it after each
 * wait before touching members.
 */
#include "uad_screen.h"

#include "core/layout/screen_type.h"
#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/preview/device_capabilities.h"
#include "core/routing/app_routes.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/detach.h"
#include "features/accounts/data/approval_service.h"
#include "features/accounts/data/rbac_provider.h"
#include "features/accounts/screens/create_account_dialog.h"
#include "features/accounts/screens/uad_adjust_dialog.h"
#include "features/accounts/screens/uad_credentials_dialog.h"
#include "features/accounts/models/delegated_accounts_model.h"
#include "features/accounts/utils/delegate_authority_rules.h"
#include "features/accounts/widgets/delegated_account_delegate.h"
#include "features/mail/screens/email_settings_dialog.h"
#include "widgets/busy_spinner.h"
#include "widgets/confirm_dialog.h"
#include "widgets/fitted_list_view.h"
#include "widgets/floating_message.h"
#include "widgets/form_parts.h"
#include "widgets/glass_nav_bar.h"
#include "widgets/navigator.h"
#include "widgets/show_dialog.h"
#include "widgets/toast.h"
#include "widgets/view_size.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace kiv {

namespace {
// Violet stands for viewers and blue for editors in the slot summary; violet is also the approvals
// button's colour when nothing is pending.
const QColor kViolet = QColor::fromRgba(accountTypeColor(AccountType::viewer));
const QColor kBlue = QColor::fromRgba(accountTypeColor(AccountType::editor));

// Sets both text roles, since labels draw with WindowText and buttons with ButtonText; the rest of
// the widget's palette is kept.
void setTextColour(QWidget* w, const QColor& colour)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, colour);
    p.setColor(QPalette::ButtonText, colour);
    w->setPalette(p);
}

// Three boxes, the first `used` filled with a person in the colour, then "<label>: <used>/3".
QWidget* slotIndicator(const QString& key, const QString& label, int used, const QColor& colour)
{
    auto* box = new QWidget;
    box->setObjectName(key);
    box->setProperty("used", used);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    for (int i = 0; i < kSlotsPerType; ++i) {
        // With used = 2 of three slots, cells 0 and 1 are filled, cell 2 is empty, and the text
        // ends in "2/3". A count above the slot number fills every box, while the text still shows
        // the real count.
        const bool filled = i < used;
        auto* cell = iconLabel(QStringLiteral("person"), filled ? colour : AppColors::outlineStrong, 22);
        cell->setObjectName(key + (filled ? QStringLiteral("_filled") : QStringLiteral("_empty")));
        row->addWidget(cell);
    }
    auto* text = roleLabel("titleSmall", key + QStringLiteral("_text"));
    text->setWordWrap(false);
    text->setText(QStringLiteral("%1: %2/%3").arg(label).arg(used).arg(kSlotsPerType));
    row->addSpacing(6);
    row->addWidget(text);
    return box;
}

// A modal wait that neither Escape nor a click closes.
class BlockingProgress : public QDialog {
public:
    // Closing is left to the code that opened it, through finish(); the close button is removed
    // from the title bar as well.
    explicit BlockingProgress(QWidget* parent) : QDialog(parent)
    {
        setObjectName(QStringLiteral("uad_progress"));
        setModal(true);
        setWindowFlag(Qt::WindowCloseButtonHint, false);
        auto* column = new QVBoxLayout(this);
        column->addWidget(new BusySpinner(AppColors::primary, 3), 0, Qt::AlignCenter);
        setFixedSize(96, 96);
    }
    // QDialog sends both Escape and a window close request through reject(), so an empty override
    // blocks the two together.
    void reject() override {}
    // Calls done() directly, because reject() does nothing here.
    void finish() { QDialog::done(QDialog::Accepted); }
};
}  // namespace

// The role is checked once, here, and the page built then stays for the life of the screen. Texts
// are filled in last because applyTexts() writes to widgets that the build step has to create
// first.
UadScreen::UadScreen(RbacProvider& rbac, ApprovalService& approvals, LocaleProvider& locale, Navigator& navigator,
                     std::function<ApprovalsDialogOptions()> approvalOptions, QWidget* parent)
    : QWidget(parent), m_rbac(rbac), m_approvalService(approvals), m_locale(locale), m_navigator(navigator),
      m_approvalOptions(std::move(approvalOptions))
{
    setObjectName(QStringLiteral("uad_screen"));
    setAttribute(Qt::WA_StyledBackground);
    // Owner only, whatever permissions anyone else holds.
    if (m_rbac.activeUser().role.id != SystemRole::kOwnerId) {
        buildDenied();
    } else {
        buildPage();
        // Queued through scheduleRebuild() rather than rebuilt directly, as the signal can be
        // raised in the middle of a click.
        connect(&m_rbac, &RbacProvider::changed, this, &UadScreen::scheduleRebuild);
        connect(&m_approvalService, &ApprovalService::changed, this, &UadScreen::updateApprovals);
        // Loading starts after the connection above, so a change signalled during the load still
        // reaches the approvals button.
        detach(m_approvalService.ensureLoaded());
    }
    connect(&m_locale, &LocaleProvider::changed, this, &UadScreen::applyTexts);
    applyTexts();
}

// Creates m_denied, the marker by which the other methods recognise this page. None of the owner's
// widgets exist here, so any method that uses them must return early when it is set.
void UadScreen::buildDenied()
{
    setProperty("role", QStringLiteral("darkPage"));
    m_denied = new QWidget;
    m_denied->setObjectName(QStringLiteral("uad_access_denied"));
    auto* column = new QVBoxLayout(m_denied);
    column->addStretch();
    auto* lock = iconLabel(QStringLiteral("lock"), AppColors::dangerAccent, 80);
    column->addWidget(lock, 0, Qt::AlignHCenter);
    column->addSpacing(24);
    m_deniedTitle = roleLabel("noticeTitle", QStringLiteral("uad_denied_title"));
    m_deniedTitle->setAlignment(Qt::AlignCenter);
    m_deniedBody = roleLabel("noticeBody", QStringLiteral("uad_denied_body"));
    m_deniedBody->setAlignment(Qt::AlignCenter);
    column->addWidget(m_deniedTitle);
    column->addSpacing(12);
    column->addWidget(m_deniedBody);
    column->addSpacing(32);
    m_returnHome = new QPushButton;
    m_returnHome->setObjectName(QStringLiteral("uad_return_home"));
    m_returnHome->setProperty("variant", QStringLiteral("accent"));
    m_returnHome->setIcon(MaterialIcons::icon(QStringLiteral("home"), AppColors::onAccent));
    connect(m_returnHome, &QPushButton::clicked, this, [this] { m_navigator.pushNamedAndRemoveAll(routes::home); });
    column->addWidget(m_returnHome, 0, Qt::AlignHCenter);
    column->addStretch();
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(m_denied);
}

// Lays out the navigation rail beside a scrolling column of header, slot summary and account list.
// The box layouts kept as members are the ones relayout() turns from rows into columns on mobile.
void UadScreen::buildPage()
{
    setProperty("role", QStringLiteral("page"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* rail = new GlassNavBar(m_navigator, m_locale, NavPillar::system);
    rail->setObjectName(QStringLiteral("uad_nav_rail"));
    outer->addWidget(rail);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(16);

    // Header: the title block, then the two buttons and the label.
    auto* header = new QWidget;
    m_headerLayout = new QBoxLayout(QBoxLayout::LeftToRight, header);
    m_headerLayout->setContentsMargins(0, 0, 0, 0);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(iconLabel(QStringLiteral("admin_panel_settings"), AppColors::primary, 36), 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_title = roleLabel("headlineSmall", QStringLiteral("uad_title"));
    // Leaves room for two lines of the title's font plus 20 pixels; a line spacing of 32 gives a
    // limit of 84.
    m_title->setMaximumHeight(m_title->fontMetrics().lineSpacing() * 2 + 20);
    m_subtitle = roleLabel("bodyMedium", QStringLiteral("uad_subtitle"));
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    titleRow->addLayout(titles, 1);
    m_headerLayout->addLayout(titleRow, 1);
    m_controls = new QBoxLayout(QBoxLayout::LeftToRight);
    m_controls->setSpacing(8);
    m_approvals = new QPushButton;
    m_approvals->setObjectName(QStringLiteral("uad_approvals"));
    m_approvals->setProperty("variant", QStringLiteral("outlined"));
    m_approvals->setProperty("density", QStringLiteral("compact"));
    connect(m_approvals, &QPushButton::clicked, this, &UadScreen::openApprovals);
    m_emailSettings = new QPushButton;
    m_emailSettings->setObjectName(QStringLiteral("uad_email_settings"));
    m_emailSettings->setProperty("variant", QStringLiteral("outlined"));
    m_emailSettings->setProperty("density", QStringLiteral("compact"));
    m_emailSettings->setIcon(MaterialIcons::icon(QStringLiteral("mail"), AppColors::primary));
    connect(m_emailSettings, &QPushButton::clicked, this, &UadScreen::openEmailSettings);
    m_ownerOnly = roleLabel("dangerText", QStringLiteral("uad_owner_only"));
    m_ownerOnly->setWordWrap(false);
    auto* ownerOnlyRow = new QHBoxLayout;
    ownerOnlyRow->setSpacing(4);
    ownerOnlyRow->addWidget(iconLabel(QStringLiteral("shield"), AppColors::danger, 18));
    ownerOnlyRow->addWidget(m_ownerOnly);
    m_controls->addWidget(m_approvals);
    m_controls->addWidget(m_emailSettings);
    m_controls->addLayout(ownerOnlyRow);
    m_headerLayout->addLayout(m_controls);
    column->addWidget(header);

    auto* slotBox = new QFrame;
    slotBox->setObjectName(QStringLiteral("uad_slot_summary"));
    slotBox->setProperty("role", QStringLiteral("uadCard"));
    m_slotLayout = new QBoxLayout(QBoxLayout::LeftToRight, slotBox);
    m_slotLayout->setContentsMargins(16, 12, 16, 12);
    m_slotLayout->setSpacing(24);
    column->addWidget(slotBox);

    m_accountsModel = new DelegatedAccountsModel(this);
    m_accounts = new FittedListView;
    m_accounts->setObjectName(QStringLiteral("uad_accounts"));
    m_accounts->setModel(m_accountsModel);
    m_accountsDelegate = new DelegatedAccountDelegate(m_accounts);
    m_accounts->setItemDelegate(m_accountsDelegate);
    // The cards are painted by a delegate, so their buttons report through this one signal instead
    // of having a connection each.
    connect(m_accountsDelegate, &DelegatedAccountDelegate::actionClicked, this, &UadScreen::accountAction);
    m_empty = new QWidget;
    m_empty->setObjectName(QStringLiteral("uad_empty"));
    auto* emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->addStretch();
    emptyColumn->addWidget(iconLabel(QStringLiteral("group_add"), AppColors::outlineStrong, 72), 0, Qt::AlignHCenter);
    m_emptyTitle = roleLabel("titleLarge", QStringLiteral("uad_empty_title"));
    m_emptyBody = roleLabel("bodyMedium", QStringLiteral("uad_empty_body"));
    for (QLabel* l : {m_emptyTitle, m_emptyBody}) {
        l->setAlignment(Qt::AlignCenter);
        emptyColumn->addWidget(l);
    }
    emptyColumn->addStretch();
    column->addWidget(m_accounts);
    column->addWidget(m_empty, 1);
    column->addStretch();

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("uad_scroll"));
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content is resized to the viewport's width, which it needs because the horizontal scroll
    // bar is switched off.
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    // A child of the screen and not of the scrolled content, so it stays in its corner while the
    // page moves. No layout manages it; relayout() places it by hand.
    m_fab = new QPushButton(this);
    m_fab->setObjectName(QStringLiteral("uad_fab"));
    m_fab->setIcon(MaterialIcons::icon(QStringLiteral("person_add"), AppColors::onAccent));
    m_fab->setIconSize({20, 20});
    connect(m_fab, &QPushButton::clicked, this, &UadScreen::openCreateDialog);
    // Must come last: it uses the slot layout, the model, the delegate and the empty notice, and
    // ends in relayout(), which places the button made just above.
    rebuildAccounts();
}

// Runs at the end of construction and again on each language change. The denied page has only
// three texts and returns before the owner's widgets are touched.
void UadScreen::applyTexts()
{
    const AppStrings s = AppStrings::of(m_locale);
    if (m_denied) {
        m_deniedTitle->setText(s.uadDeniedTitle());
        m_deniedBody->setText(s.uadDeniedBody());
        m_returnHome->setText(s.uadReturnHome());
        return;
    }
    m_title->setText(s.smModUadSub());
    m_subtitle->setText(s.uadSubtitle());
    m_emailSettings->setText(s.uadEmailSettings());
    m_ownerOnly->setText(s.uadOwnerOnly());
    m_emptyTitle->setText(s.uadEmptyTitle());
    m_emptyBody->setText(s.uadEmptyBody());
    m_fab->setText(s.uadFab());
    m_fab->adjustSize();
    // The button's count and the cards carry translated text mixed with data, so they are redone
    // by the methods that own them.
    updateApprovals();
    rebuildAccounts();
}

void UadScreen::updateApprovals()
{
    // The button exists only on the owner's page.
    if (!m_approvals)
        return;
    const AppStrings s = AppStrings::of(m_locale);
    const int pending = m_approvalService.pendingCount();
    const QColor colour = pending > 0 ? AppColors::offline : kViolet;
    // Two pending requests add " (2)" to the label; zero leaves the bare label, so "(0)" is never
    // shown.
    m_approvals->setText(pending > 0 ? QStringLiteral("%1 (%2)").arg(s.uadApprovals()).arg(pending) : s.uadApprovals());
    m_approvals->setProperty("pending", pending > 0);
    m_approvals->setIcon(MaterialIcons::icon(QStringLiteral("verified_user"), colour));
    setTextColour(m_approvals, colour);
}

// Puts the rebuild off to the next turn of the event loop and folds repeated requests into one:
// three changes in the same turn cause a single rebuild.
void UadScreen::scheduleRebuild()
{
    // Not from inside a click whose button the rebuild deletes.
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    // Naming this screen as the timer's context cancels the call if the screen is destroyed first.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the rebuild, so a request made while it runs is queued and not dropped.
        m_rebuildPending = false;
        rebuildAccounts();
    });
}

// Empties and refills the slot summary, then hands the current accounts to the model. It reads
// everything afresh from the provider, so it can be called at any time on the owner's page.
void UadScreen::rebuildAccounts()
{
    if (m_denied)
        return;
    const AppStrings s = AppStrings::of(m_locale);
    // Deleting a layout item does not delete its widget, so the two are disposed of separately;
    // the stretch has no widget. The widgets are hidden at once because deleteLater() leaves them
    // alive until control returns to the event loop, where they would show over the new ones.
    while (QLayoutItem* item = m_slotLayout->takeAt(0)) {
        if (item->widget()) {
            item->widget()->hide();
            item->widget()->deleteLater();
        }
        delete item;
    }
    const std::vector<DelegatedAccount> accounts = m_rbac.delegatedAccounts();
    m_slotLayout->addWidget(
        slotIndicator(QStringLiteral("uad_slots_editor"), s.uadEditorSlots(), m_rbac.editorCount(), kBlue));
    m_slotLayout->addWidget(
        slotIndicator(QStringLiteral("uad_slots_viewer"), s.uadViewerSlots(), m_rbac.viewerCount(), kViolet));
    m_slotLayout->addStretch();
    // The previous label went with the old summary above, so the member has to be pointed at the
    // new one.
    m_created = roleLabel("titleSmall", QStringLiteral("uad_accounts_created"));
    m_created->setWordWrap(false);  // one short line: a wrapped one was given too little width
    // The total covers both account types: with three slots each, four accounts read as 4 of 6.
    m_created->setText(s.uadAccountsCreated(int(accounts.size()), 2 * kSlotsPerType));
    m_slotLayout->addWidget(m_created);

    m_accountsModel->setStrings(s);
    m_accountsDelegate->setMobile(screenTypeOf(this) == ScreenType::mobile);
    m_accountsDelegate->setTexts(s);
    m_accountsModel->setAccounts(accounts);
    // The cards take new texts or a new arrangement with their next layout.
    m_accounts->doItemsLayout();
    m_accounts->updateGeometry();
    m_accounts->setVisible(!accounts.empty());
    m_empty->setVisible(accounts.empty());
    // On the first build this sets the layout directions; later, with the screen class unchanged,
    // it only puts the floating button back in its corner.
    relayout();
}

// Maps a card's action name to its handler; a name that matches none of the four is ignored.
void UadScreen::accountAction(const QString& accountId, const QString& action)
{
    if (action == DelegatedAccountDelegate::kAdjust)
        adjustAuthority(accountId);
    else if (action == DelegatedAccountDelegate::kShow)
        showCredentials(accountId);
    else if (action == DelegatedAccountDelegate::kResend)
        resendCredentials(accountId);
    else if (action == DelegatedAccountDelegate::kDelete)
        deleteAccount(accountId);
}

void UadScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

// Does two jobs at different rates: the floating button is placed on every call, while the layouts
// are turned only when the screen class changes.
void UadScreen::relayout()
{
    if (m_fab) {
        m_fab->adjustSize();
        // The button sits 24 pixels from the trailing edge: a screen 1200 wide with a button 160
        // wide gives x = 1016, and a right-to-left layout gives x = 24.
        const int x = layoutDirection() == Qt::RightToLeft ? 24 : width() - m_fab->width() - 24;
        m_fab->move(x, height() - m_fab->height() - 24);
        m_fab->raise();
    }
    if (!m_headerLayout)
        return;
    const ScreenType type = screenTypeOf(this);
    // An empty m_layoutClass equals no type, so the first call always goes on. Later resizes
    // within one class stop here, and so does the relayout() at the end of the rebuild requested
    // below, which keeps the two from calling each other endlessly.
    if (m_layoutClass == type)
        return;
    // Read before the class is stored: it is false on the first pass, when the cards are already
    // being built.
    const bool rebuild = m_layoutClass.has_value();
    m_layoutClass = type;
    const bool mobile = type == ScreenType::mobile;
    m_headerLayout->setDirection(mobile ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    m_controls->setDirection(mobile ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    m_slotLayout->setDirection(mobile ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    m_subtitle->setVisible(!AndroidUi::isPhoneLandscape(viewSize(this)));
    if (rebuild)
        scheduleRebuild();  // the cards stack differently
}

// Returns a copy, which a dialog or coroutine can keep while the provider's list changes. An id
// that is no longer listed gives nullopt, and the four handlers below then do nothing.
std::optional<DelegatedAccount> UadScreen::accountOf(const QString& id) const
{
    for (const DelegatedAccount& a : m_rbac.delegatedAccounts())
        if (a.id == id)
            return a;
    return std::nullopt;
}

void UadScreen::openCreateDialog()
{
    // A second click while the create dialog is still held does not open another.
    if (m_denied || m_createDialog)
        return;
    // The callback may run after the screen is gone, so it holds a guarded pointer instead of
    // this.
    QPointer<UadScreen> self = this;
    m_createDialog = openCreateAccountDialog(this, m_rbac, m_locale, [self](const DelegateIssueResult& result) {
        if (!self)
            return;
        // The create dialog is closed first, then the new account's credentials are shown together
        // with the outcome of its mail.
        if (self->m_createDialog)
            self->m_createDialog->accept();
        detach(showCredentialsDialog(self, self->m_locale, result.account, result.mail));
    });
}

void UadScreen::openEmailSettings()
{
    if (!m_denied)
        detach(showEmailSettingsDialog(this, m_rbac, m_locale));
}

void UadScreen::openApprovals()
{
    if (m_denied)
        return;
    ApprovalsDialogOptions options = m_approvalOptions ? m_approvalOptions() : ApprovalsDialogOptions{};
    // Set after the supplied options are fetched, so it overrides whatever they ask for.
    options.showClientAdjustments = false;
    detach(showApprovalsDialog(this, m_locale, m_approvalService, std::move(options)));
}

void UadScreen::showCredentials(const QString& accountId)
{
    // No mail result is passed, so the dialog includes a password row and picks its banner by
    // whether the account has an e-mail.
    if (const std::optional<DelegatedAccount> account = accountOf(accountId))
        detach(showCredentialsDialog(this, m_locale, *account));
}

void UadScreen::adjustAuthority(const QString& accountId)
{
    if (const std::optional<DelegatedAccount> account = accountOf(accountId))
        detach(showAdjustAuthorityDialog(this, m_rbac, m_locale, *account));
}

void UadScreen::resendCredentials(const QString& accountId)
{
    if (const std::optional<DelegatedAccount> account = accountOf(accountId))
        detach(runResend(*account));
}

void UadScreen::deleteAccount(const QString& accountId)
{
    if (const std::optional<DelegatedAccount> account = accountOf(accountId))
        detach(runDelete(*account));
}

// Confirms, requests new credentials behind the blocking wait, then shows either the error or the
// result. The account is taken by value because the caller's copy ends as soon as this first
// suspends.
QCoro::Task<void> UadScreen::runResend(DelegatedAccount account)
{
    QPointer<UadScreen> self = this;
    const AppStrings s = AppStrings::of(m_locale);
    const bool yes = co_await showConfirmDialog(this, s.uadResendTitle(), s.uadResendBody(account.email), s.cancel(),
                                                s.susSendNewPassword());
    if (!self || !yes)
        co_return;
    // The wait is a child of the screen and is destroyed with it, so it too is held by a guarded
    // pointer.
    QPointer<BlockingProgress> progress = new BlockingProgress(this);
    progress->open();
    RbacProvider* rbac = &m_rbac;
    std::optional<DelegateIssueResult> issued;
    std::exception_ptr failure;
    try {
        issued = co_await rbac->resendDelegateCredentials(account.id);
    } catch (...) {
        // The exception is kept rather than handled here, so that success and failure both pass
        // through the code that closes the wait.
        failure = std::current_exception();
    }
    if (progress) {
        progress->finish();
        progress->deleteLater();
    }
    // Checked after the wait is closed and before anything else, since the screen may have been
    // destroyed during the request.
    if (!self)
        co_return;
    if (failure) {
        FloatingMessages::show({shownErrorText(failure), Toast::errorColor(), Toast::kDuration, QStringLiteral("error")});
        co_return;
    }
    // With no failure the assignment above has completed, so the result is certain to hold a
    // value.
    co_await showCredentialsDialog(this, m_locale, issued->account, issued->mail);
}

// Asks for confirmation, then deletes without a further wait, so one check of the screen is
// enough. The list is not touched here; its rebuild hangs on the provider's changed signal.
QCoro::Task<void> UadScreen::runDelete(DelegatedAccount account)
{
    QPointer<UadScreen> self = this;
    const AppStrings s = AppStrings::of(m_locale);
    const QString who = account.email.isEmpty() ? account.username
                                                : account.username + QStringLiteral(" (") + account.email + QLatin1Char(')');
    // Built by hand instead of through showConfirmDialog() because the confirm button has to be
    // given the danger style before the dialog is shown.
    auto* dialog = new ConfirmDialog(s.uadRevokeTitle(), s.uadDeleteBody(who), s.cancel(), s.uadDeleteAccount(), this);
    dialog->confirmButton()->setProperty("variant", QStringLiteral("danger"));
    const std::optional<bool> answer = co_await showDialog<bool, ConfirmDialog>(
        dialog, [](ConfirmDialog&, int result) -> std::optional<bool> { return result == QDialog::Accepted; });
    // A dialog that ends without an answer counts as a refusal.
    const bool yes = answer.value_or(false);
    if (!self || !yes)
        co_return;
    try {
        m_rbac.deleteDelegatedAccount(account.id);
    } catch (const std::exception& e) {
        // A deletion that throws ends here with its error, so the success message below appears
        // only after the call has returned normally.
        FloatingMessages::show({shownErrorText(e), Toast::errorColor(), Toast::kDuration, QStringLiteral("error")});
        co_return;
    }
    FloatingMessages::show(
        {s.uadAccountDeleted(account.username), Toast::errorColor(), Toast::kDuration, QStringLiteral("delete")});
}

}  // namespace kiv
