/*
 * Gives a table keyboard access to buttons that its delegate paints in the cells, so they aren't
 * widgets and can't take focus themselves. The view remembers a row and a slot, and asks the
 * delegate for the row's buttons again on each key press and paint, so a change in the model shows
 * up without a cached list going stale. Gaining focus picks a row, the arrows, Home and End move
 * the slot, and Enter or Space hands the button to the delegate's press().
 */
#include "row_action_table.h"

#include "core/theme/app_colors.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace kiv {

RowActionTableView::RowActionTableView(QWidget* parent) : QTableView(parent)
{
    setTabKeyNavigation(false);  // Tab leaves the table; the arrows move within it
    setFocusPolicy(Qt::StrongFocus);
}

RowActionDelegate* RowActionTableView::actionDelegate() const
{
    return qobject_cast<RowActionDelegate*>(itemDelegate());
}

// Slots count only the enabled buttons, so a disabled first button makes the second one slot 0.
// Without a delegate of the right type, a model or a valid row the list is empty.
std::vector<CellAction> RowActionTableView::enabledActions(int row) const
{
    RowActionDelegate* delegate = actionDelegate();
    if (!delegate || !model() || row < 0 || row >= model()->rowCount())
        return {};
    const QModelIndex index = model()->index(row, delegate->actionColumn());
    std::vector<CellAction> actions = delegate->actionsOf(index, visualRect(index));
    std::erase_if(actions, [](const CellAction& a) { return !a.enabled; });
    return actions;
}

// Starts at `row` itself and walks by `step`, which must not be 0. A start outside the table gives
// nullopt at once.
std::optional<int> RowActionTableView::rowWithActions(int row, int step) const
{
    if (!model())
        return std::nullopt;
    for (; row >= 0 && row < model()->rowCount(); row += step)
        if (!enabledActions(row).empty())
            return row;
    return std::nullopt;
}

std::optional<RowActionTableView::Focus> RowActionTableView::focusedAction() const
{
    if (!hasFocus() || !m_focusIndex.isValid())
        return std::nullopt;
    const int row = m_focusIndex.row();
    const int count = int(enabledActions(row).size());
    if (count == 0)
        return std::nullopt;
    // Buttons can become disabled after the slot was stored: slot 2 with two left gives 1. m_slot
    // itself stays as it was.
    return Focus{row, std::min(m_slot, count - 1)};
}

void RowActionTableView::focusAction(int row, int slot)
{
    RowActionDelegate* delegate = actionDelegate();
    if (!delegate)
        return;
    const QModelIndex index = model()->index(row, delegate->actionColumn());
    m_focusIndex = index;
    m_focusRow = row;
    m_slot = std::max(0, slot);
    scrollTo(index);
    repaintFocus();
}

void RowActionTableView::repaintFocus()
{
    // The old and new frames can lie in different rows, and a frame reaches past its button, so
    // the whole viewport is redrawn.
    viewport()->update();
}

bool RowActionTableView::takeFocusedAction()
{
    std::optional<int> row;
    if (m_focusIndex.isValid())
        row = rowWithActions(m_focusIndex.row(), 1);
    else if (m_focusRow >= 0)  // its row went: the nearest one that stayed
        row = rowWithActions(std::min(m_focusRow, model() ? model()->rowCount() - 1 : 0), -1);
    // Nothing found in that direction: search again from the top.
    if (!row)
        row = rowWithActions(0, 1);
    if (!row)
        return false;
    // The slot is kept only on the same row; another row starts at its first button.
    focusAction(*row, row == m_focusIndex.row() ? m_slot : 0);
    return true;
}

void RowActionTableView::focusInEvent(QFocusEvent* event)
{
    QTableView::focusInEvent(event);
    // A click presses its own button: the table must not scroll under the mouse meanwhile.
    if (event->reason() == Qt::MouseFocusReason)
        return;
    if (takeFocusedAction())
        return;
    // Nothing to press here: a Tab passes over the table.
    if (event->reason() == Qt::TabFocusReason)
        focusNextChild();
    else if (event->reason() == Qt::BacktabFocusReason)
        focusPreviousChild();
}

void RowActionTableView::focusOutEvent(QFocusEvent* event)
{
    QTableView::focusOutEvent(event);
    repaintFocus();
}

void RowActionTableView::keyPressEvent(QKeyEvent* event)
{
    std::optional<Focus> focus = focusedAction();
    if (!focus && takeFocusedAction())  // focused by a click: the keys start at its button
        focus = focusedAction();
    if (!focus) {
        QTableView::keyPressEvent(event);
        return;
    }
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int buttons = int(enabledActions(focus->row).size());
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Rows without enabled buttons are skipped, and at either end the focus stays put. Slot 2
        // moving to a row with one button becomes 0.
        if (const std::optional<int> row = rowWithActions(focus->row + (event->key() == Qt::Key_Up ? -1 : 1),
                                                          event->key() == Qt::Key_Up ? -1 : 1))
            focusAction(*row, std::min(focus->slot, int(enabledActions(*row).size()) - 1));
        break;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        // Slots follow reading order: Right gives +1 left to right, but -1 right to left.
        const int step = (event->key() == Qt::Key_Right) != rtl ? 1 : -1;
        focusAction(focus->row, std::clamp(focus->slot + step, 0, buttons - 1));
        break;
    }
    case Qt::Key_Home: focusAction(focus->row, 0); break;
    case Qt::Key_End: focusAction(focus->row, buttons - 1); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // A held key presses once; its repeats are still accepted below.
        if (!event->isAutoRepeat())
            actionDelegate()->press(enabledActions(focus->row)[std::size_t(focus->slot)], focus->row);
        break;
    default: QTableView::keyPressEvent(event); return;
    }
    event->accept();
}

void RowActionTableView::paintEvent(QPaintEvent* event)
{
    QTableView::paintEvent(event);
    const std::optional<Focus> focus = focusedAction();
    if (!focus)
        return;
    // The slot is in range, as focusedAction() has just clamped it to this same list.
    const CellAction action = enabledActions(focus->row)[std::size_t(focus->slot)];
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(AppColors::primary, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(action.rect).adjusted(-2, -2, 2, 2), 7, 7);
}

}  // namespace kiv
