#pragma once
// The detailed list's cells: the type as a small tinted badge (income green, expense red), the
// amount bold at the end in the row's colour, the other texts on one line with an ellipsis; rows
// striped white and very light grey.

#include <QStyledItemDelegate>

namespace kiv {

class DetailedTransactionDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace kiv
