#pragma once
// A line of the shop picker: a shop-front icon, the shop's name and, under it, owner · zone; the
// chosen shop with a check mark at the end.

#include <QStyledItemDelegate>

namespace kiv {

class ShopPickerDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace kiv
