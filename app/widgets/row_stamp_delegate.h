#pragma once
// A delegate that paints a row's badges and buttons through a stamp: one widget the delegate
// owns, filled with a row's data, laid out over the row's cell and rendered there. The stamp
// is never shown; it lends the row the style sheet's looks and tells where its buttons stand.
// A click on one of its buttons, or Enter or Space on the current row, is reported by the
// row's key and the button's name; the button under the mouse looks hovered and lends the
// viewport its cursor.

#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

class QAbstractButton;
class QAbstractItemView;

namespace kiv {

class RowStampDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // The key of a row is read from `keyRole` of its first column.
    RowStampDelegate(QAbstractItemView* view, int keyRole);

    // Where the named button of a cell stands in the view's viewport; empty when it shows none.
    QRect actionRect(const QModelIndex& index, const QString& action) const;
    // Whether the named button of a cell is shown and can be pressed.
    bool isActionEnabled(const QModelIndex& index, const QString& action) const;
    // The texts a cell shows (its labels' and buttons'), in the stamp's order.
    QStringList shownTexts(const QModelIndex& index) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

Q_SIGNALS:
    void actionClicked(const QString& key, const QString& action);

protected:
    // The stamp that paints `index`, filled with its data, or nullptr where the cell is drawn
    // as plain text. Its buttons are named by their action.
    virtual QWidget* stampFor(const QModelIndex& index) const = 0;
    // The button Enter and Space press on the row of `index`; empty for none.
    virtual QString mainAction(const QModelIndex& index) const;
    // The column whose stamp holds the main action.
    virtual int mainActionColumn() const { return 0; }
    // A stamp sized by its content (a list of cards) rather than by the view's row height.
    virtual bool sizesByStamp() const { return false; }

    QAbstractItemView* view() const { return m_view; }
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The cell's rect for its stamp, and the stamp laid out over it.
    QRect stampRect(const QStyleOptionViewItem& option, const QModelIndex& index) const;
    QWidget* laidOut(const QModelIndex& index, const QRect& rect) const;
    QAbstractButton* buttonAt(const QModelIndex& index, const QPoint& viewportPos) const;
    QAbstractButton* button(QWidget* stamp, const QString& action) const;
    void press(const QModelIndex& index, const QString& action);
    // The button under the mouse takes its hover look and its cursor.
    void hover(const QModelIndex& index, QAbstractButton* button);

    QAbstractItemView* m_view;
    int m_keyRole;
    QPersistentModelIndex m_pressedIndex;
    QString m_pressedAction;
    QPersistentModelIndex m_hoveredIndex;
    QString m_hoveredAction;
};

// The stamp's widgets take the style sheet's look for a property's value once re-polished.
void setStyleProperty(QWidget* widget, const char* name, const QVariant& value);

}  // namespace kiv
