#include "vault_card_delegate.h"

#include "core/models/keyed_rows_model.h"
#include "features/cards/widgets/vault_card.h"

#include <QAbstractItemView>
#include <QVBoxLayout>

namespace kiv {

VaultCardDelegate::VaultCardDelegate(QAbstractItemView* view) : RowStampDelegate(view, KeyedRowsModel::KeyRole)
{
    // Under the view for its style sheet and direction; never shown. The card keeps a little
    // room at its end side, where its shadow falls.
    m_stamp = new QWidget(view);
    m_stamp->hide();
    auto* column = new QVBoxLayout(m_stamp);
    column->setContentsMargins(0, 0, 4, 0);
    column->setSpacing(0);
    m_card = new VaultCard;
    column->addWidget(m_card);
}

void VaultCardDelegate::setRights(bool canEdit, bool canDelete)
{
    if (m_canEdit == canEdit && m_canDelete == canDelete)
        return;
    m_canEdit = canEdit;
    m_canDelete = canDelete;
    view()->viewport()->update();
}

void VaultCardDelegate::setButtonTexts(const QString& edit, const QString& remove)
{
    m_card->setButtonTexts(edit, remove);
}

QWidget* VaultCardDelegate::stampFor(const QModelIndex& index) const
{
    m_card->fill(index, m_canEdit, m_canDelete);
    return m_stamp;
}

QString VaultCardDelegate::mainAction(const QModelIndex&) const { return m_canEdit ? VaultCard::kEdit : QString(); }

}  // namespace kiv
