#pragma once
// Paints the cells of the risk dashboard's shop table from the model's roles: the row's fill,
// the text in its colour and weight, aligned and cut to the cell, and the month cells' two
// lines (the month, then its sales small under it).

#include <QStyledItemDelegate>

namespace kiv {

class RiskTableDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace kiv
