#pragma once
// The owner changes one delegated account's access level in each pillar and the permissions
// granted within them, on a working copy; nothing changes until "Save Changes".

#include "core/domain/accounts/delegated_account.h"
#include "features/accounts/utils/authority_draft.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QHash>

class QCheckBox;
class QLabel;
class QPushButton;

namespace kiv {

class KivSegmentedSlicer;
class LocaleProvider;
class RbacProvider;

class AdjustAuthorityDialog : public QDialog {
    Q_OBJECT
public:
    AdjustAuthorityDialog(RbacProvider& rbac, LocaleProvider& locale, DelegatedAccount account, QWidget* parent);

    const AuthorityDraft& draft() const { return m_draft; }
    Pillar selectedPillar() const { return m_selected; }
    void selectPillar(Pillar pillar);
    void save();

private:
    struct Section {
        QWidget* box = nullptr;
        QHash<int, QCheckBox*> levels;  // -1 none, 0 editor, 1 viewer
        QWidget* selectRow = nullptr;
        QList<QLabel*> groupHeaders;
        QList<QStringList> groupKeys;
        QHash<QString, QCheckBox*> tiles;
    };
    void buildSection(Pillar pillar);
    void applyTexts();
    void refresh();

    RbacProvider& m_rbac;
    LocaleProvider& m_locale;
    DelegatedAccount m_account;
    AuthorityDraft m_draft;
    Pillar m_selected = Pillar::system;

    QLabel* m_title;
    QLabel* m_intro;
    KivSegmentedSlicer* m_selector;
    QHash<int, Section> m_sections;
    QLabel* m_footer;
    QPushButton* m_cancel;
    QPushButton* m_save;
};

// True only when the changes were saved.
QCoro::Task<bool> showAdjustAuthorityDialog(QWidget* parent, RbacProvider& rbac, LocaleProvider& locale,
                                            DelegatedAccount account);

}  // namespace kiv
