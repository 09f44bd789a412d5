#pragma once
// The painted columns of the registered shops table (a ShopTableModel): the shop's details
// (name, serial badge, star, idle mark, phone), the Transact button, reported by shop id, and the
// live inventory cell's pills. Nothing here is a widget per row.

#include "widgets/row_stamp_delegate.h"

#include <QStyledItemDelegate>

class QPushButton;

namespace kiv {

// Name in bold over the owner's phone; outside the phone form the serial badge, the star and the
// idle mark (its tooltip names the 20 days) follow the name.
class ShopDetailsDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void setPhoneForm(bool phoneForm) { m_phoneForm = phoneForm; }
    void setInactiveTooltip(const QString& text) { m_inactiveTooltip = text; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // Where the idle mark stands in the cell; empty when the row shows none.
    QRect idleMarkRect(const QStyleOptionViewItem& option, const QModelIndex& index) const;

private:
    struct Parts {
        QRect name;
        QRect serial;
        QRect star;
        QRect idle;
        QRect phone;
        QString shownName;
    };
    Parts partsOf(const QStyleOptionViewItem& option, const QModelIndex& index) const;

    bool m_phoneForm = false;
    QString m_inactiveTooltip;
};

// The row's "Transact" button, greyed without the right to sell; a press reports the shop id.
class TransactButtonDelegate : public RowStampDelegate {
    Q_OBJECT
public:
    static inline const QString kTransact = QStringLiteral("transact");

    explicit TransactButtonDelegate(QAbstractItemView* view);
    void setText(const QString& label);

protected:
    QWidget* stampFor(const QModelIndex& index) const override;
    QString mainAction(const QModelIndex& index) const override;
    int mainActionColumn() const override;

private:
    QWidget* m_stamp;
    QPushButton* m_button;
};

// The live inventory cell: "No cards assigned" in grey italics, or one line of pills (a dot, the
// card type, "·" and the count; red at 0, teal otherwise).
class ShopInventoryStreamCell : public QStyledItemDelegate {
    Q_OBJECT
public:
    static inline const QString kNoCards = QStringLiteral("No cards assigned");

    using QStyledItemDelegate::QStyledItemDelegate;

    // The width the cell's line needs, its padding included.
    static int lineWidth(const QVariantList& pills, const QFont& font);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace kiv
