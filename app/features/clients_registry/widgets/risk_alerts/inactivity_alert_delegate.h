#pragma once
// Paints the open inactivity panel's list: a tier's heading (its label in upper case, small,
// bold and spaced, in the tier's colour) and each shop's line (a white box edged in the tier's
// colour: a shop-front icon, the name, a pin and the address, and the days badge).

#include <QStyledItemDelegate>

namespace kiv {

class InactivityAlertDelegate : public QStyledItemDelegate {
public:
    static constexpr int kHeadingHeight = 30;
    static constexpr int kLineHeight = 52;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace kiv
