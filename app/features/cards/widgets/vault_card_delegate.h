#pragma once
// Paints the cards of a blueprint vault column over a BlueprintVaultModel, and reports a press
// of a card's edit or delete button by the blueprint's id (VaultCard::kEdit, kDelete). Enter
// and Space open the current blueprint for editing.

#include "widgets/row_stamp_delegate.h"

namespace kiv {

class VaultCard;

class VaultCardDelegate : public RowStampDelegate {
    Q_OBJECT
public:
    explicit VaultCardDelegate(QAbstractItemView* view);

    // The buttons the user's rights allow.
    void setRights(bool canEdit, bool canDelete);
    void setButtonTexts(const QString& edit, const QString& remove);

protected:
    QWidget* stampFor(const QModelIndex& index) const override;
    QString mainAction(const QModelIndex& index) const override;
    bool sizesByStamp() const override { return true; }

private:
    QWidget* m_stamp;
    VaultCard* m_card;
    bool m_canEdit = false;
    bool m_canDelete = false;
};

}  // namespace kiv
