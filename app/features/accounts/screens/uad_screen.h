#pragma once
// The owner's page for delegated accounts: the editor and viewer slots, one card per account
// with its badges and authority, and the flows to create, show, re-issue, adjust and delete.
// Its header opens the approval requests and the mail settings. Anyone but the owner sees only
// the access-denied view.

#include "core/domain/accounts/delegated_account.h"
#include "features/accounts/screens/approvals_dialog.h"
#include "features/accounts/screens/create_account_dialog.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kiv {

class ApprovalService;
class DelegatedAccountDelegate;
class DelegatedAccountsModel;
class FittedListView;
class LocaleProvider;
class Navigator;
class RbacProvider;
enum class ScreenType;

class UadScreen : public QWidget {
    Q_OBJECT
public:
    UadScreen(RbacProvider& rbac, ApprovalService& approvals, LocaleProvider& locale, Navigator& navigator,
              std::function<ApprovalsDialogOptions()> approvalOptions = {}, QWidget* parent = nullptr);

    bool showsAccessDenied() const { return m_denied != nullptr; }
    CreateAccountDialog* createDialog() const { return m_createDialog; }
    // A rebuild of the cards is waiting (one follows every change of the accounts or layout class).
    bool isRebuildPending() const { return m_rebuildPending; }
    // The accounts' cards; their rows' keys are the accounts' ids.
    FittedListView* accountsView() const { return m_accounts; }

    void openCreateDialog();
    void openEmailSettings();
    void openApprovals();
    void showCredentials(const QString& accountId);
    void adjustAuthority(const QString& accountId);
    void resendCredentials(const QString& accountId);
    void deleteAccount(const QString& accountId);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildDenied();
    void buildPage();
    void applyTexts();
    void scheduleRebuild();
    void rebuildAccounts();
    void updateApprovals();
    void relayout();
    void accountAction(const QString& accountId, const QString& action);
    std::optional<DelegatedAccount> accountOf(const QString& id) const;
    QCoro::Task<void> runResend(DelegatedAccount account);
    QCoro::Task<void> runDelete(DelegatedAccount account);

    RbacProvider& m_rbac;
    ApprovalService& m_approvalService;
    LocaleProvider& m_locale;
    Navigator& m_navigator;
    std::function<ApprovalsDialogOptions()> m_approvalOptions;
    bool m_rebuildPending = false;
    std::optional<ScreenType> m_layoutClass;
    QPointer<CreateAccountDialog> m_createDialog;

    QWidget* m_denied = nullptr;
    QLabel* m_deniedTitle = nullptr;
    QLabel* m_deniedBody = nullptr;
    QPushButton* m_returnHome = nullptr;

    QBoxLayout* m_headerLayout = nullptr;
    QBoxLayout* m_controls = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QPushButton* m_approvals = nullptr;
    QPushButton* m_emailSettings = nullptr;
    QLabel* m_ownerOnly = nullptr;
    QBoxLayout* m_slotLayout = nullptr;
    QWidget* m_editorSlots = nullptr;
    QWidget* m_viewerSlots = nullptr;
    QLabel* m_created = nullptr;
    DelegatedAccountsModel* m_accountsModel = nullptr;
    DelegatedAccountDelegate* m_accountsDelegate = nullptr;
    FittedListView* m_accounts = nullptr;
    QWidget* m_empty = nullptr;
    QLabel* m_emptyTitle = nullptr;
    QLabel* m_emptyBody = nullptr;
    QPushButton* m_fab = nullptr;
};

}  // namespace kiv
