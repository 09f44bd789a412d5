#pragma once
// Paints one row of the live sales feed: the wallet badge in the wallet's colour, the reference
// over the phone and time, the package over the PIN, and the amount in green; on a mobile width
// in three lines (badge and amount, reference and phone, package and PIN), else in one.

#include <QStyledItemDelegate>

namespace kiv {

class OnlineSalesFeedDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void setMobile(bool mobile) { m_mobile = mobile; }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    bool m_mobile = false;
};

}  // namespace kiv
