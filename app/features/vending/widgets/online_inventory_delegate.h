#pragma once
// Paints the cells of the online inventory table: the card type with its tinted Wi-Fi tile and
// detail line, the selling cost with the "not active" mark, the stock badge (low or in stock),
// the count over the amount of each sales period, and the edit button, whose click it reports
// by the row's key.

#include <QStyledItemDelegate>

namespace kiv {

class OnlineInventoryDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    static constexpr int kRowHeight = 64;

signals:
    void editRequested(const QString& templateId);
};

}  // namespace kiv
