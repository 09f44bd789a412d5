#pragma once
// A table whose painted cells carry small action buttons, reachable by keyboard as a table's row
// actions are: Tab enters the table at its first button, Up and Down go to the buttons of the rows
// above and below, Left and Right (mirrored right to left) between a row's buttons, Enter or Space
// presses the focused one, Tab leaves. The delegate says where a row's buttons stand and what a
// press does; the table rings the focused button, which follows its row across model updates.

#include <QPersistentModelIndex>
#include <QStyledItemDelegate>
#include <QTableView>

#include <optional>
#include <vector>

namespace kiv {

// One small action button of a cell: where it is, what it says and whether it acts.
struct CellAction {
    enum class Kind { kick, block, status, unblock };
    Kind kind;
    QRect rect;
    QString label;
    QString icon;
    QColor color;
    bool enabled = true;
    QString tooltip;
};

class RowActionDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The buttons of a cell, placed in `cell` (none for cells of other columns).
    virtual std::vector<CellAction> actionsOf(const QModelIndex& index, const QRect& cell) const = 0;
    // The column whose cells hold the buttons.
    virtual int actionColumn() const = 0;
    // A press of `action` on the model row `row`.
    virtual void press(const CellAction& action, int row) = 0;
};

class RowActionTableView : public QTableView {
    Q_OBJECT
public:
    explicit RowActionTableView(QWidget* parent = nullptr);

    // The focused button, as its model row and its place among the row's enabled buttons.
    struct Focus {
        int row;
        int slot;
        bool operator==(const Focus&) const = default;
    };
    std::optional<Focus> focusedAction() const;
    // Lays the rows out now when a change of the model left that for later: the new rows are
    // then painted once, with the window's repaint, not once more after the delayed layout.
    void layOutRowsNow() { executeDelayedItemsLayout(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    RowActionDelegate* actionDelegate() const;
    std::vector<CellAction> enabledActions(int row) const;
    // The nearest row from `row` on, stepping by `step`, that has a button.
    std::optional<int> rowWithActions(int row, int step) const;
    void focusAction(int row, int slot);
    // Focuses the button focused last, or the first one; false when no row has any.
    bool takeFocusedAction();
    void repaintFocus();

    QPersistentModelIndex m_focusIndex;
    int m_focusRow = -1;  // where focus was, when its row has gone
    int m_slot = 0;
};

}  // namespace kiv
