#pragma once
// The owner delegates a new account in five steps: full name, sign-in e-mail, pillar, account
// type and permissions. It offers only what the account may hold, shows which slots are free
// and hands the created account, with its credential mail's outcome, to its opener once.

#include "core/domain/accounts/delegate_auth_result.h"
#include "core/domain/accounts/pillar_permissions.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QHash>
#include <QStringList>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace kiv {

class LocaleProvider;
class RbacProvider;

class CreateAccountDialog : public QDialog {
    Q_OBJECT
public:
    using Completion = std::function<void(const DelegateIssueResult&)>;
    CreateAccountDialog(RbacProvider& rbac, LocaleProvider& locale, Completion onCreated, QWidget* parent);

    std::optional<Pillar> pillar() const { return m_pillar; }
    AccountType accountType() const { return m_type; }
    const QStringList& selected() const { return m_selected; }
    bool isSubmitting() const { return m_submitting; }
    bool canSubmit() const;

    void choosePillar(Pillar pillar);
    void chooseType(AccountType type);
    void submit();

private:
    void applyTexts();
    void refresh();
    void rebuildPermissions();
    QCoro::Task<void> runSubmit();

    RbacProvider& m_rbac;
    LocaleProvider& m_locale;
    Completion m_onCreated;
    std::optional<Pillar> m_pillar;
    AccountType m_type = AccountType::editor;
    QStringList m_selected;
    bool m_submitting = false;

    QLabel* m_title;
    QHash<int, QLabel*> m_steps;
    QLineEdit* m_name;
    QLabel* m_nameHelper;
    QLineEdit* m_email;
    QLabel* m_emailHelper;
    QLabel* m_emailError;
    QComboBox* m_pillarBox;
    QHash<int, QPushButton*> m_typeTiles;
    QWidget* m_permissionsHead;
    QPushButton* m_selectAll;
    QPushButton* m_clearAll;
    QWidget* m_permissionBox;
    QVBoxLayout* m_permissionColumn;
    QHash<QString, QCheckBox*> m_tiles;
    QPushButton* m_cancel;
    QPushButton* m_create;
};

// Opens the form; `onCreated` receives the created account (the opener closes the form then).
CreateAccountDialog* openCreateAccountDialog(QWidget* parent, RbacProvider& rbac, LocaleProvider& locale,
                                             CreateAccountDialog::Completion onCreated);

}  // namespace kiv
