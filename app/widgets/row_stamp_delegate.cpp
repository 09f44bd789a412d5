/*
 * Paints cells by filling a hidden stamp widget, laying it out over the cell's text rect and
 * rendering it into a pixmap. Hit tests, tooltips and button rects read that same layout, so what
 * is clicked matches what is drawn. Each request asks stampFor again, because the stamp may still
 * hold the row of the request before. Event filters on the view and its viewport record the
 * pressed and hovered index and action, which paint later turns into button states. A click or an
 * activating key ends in press(), which emits the row's key and the button's name.
 */
#include "row_stamp_delegate.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QToolTip>

namespace kiv {

// A style sheet matches its property selectors when a widget is polished, not when a property
// changes, hence the unpolish and polish. An equal value returns early and spares that work for a
// stamp that is refilled row after row.
void setStyleProperty(QWidget* widget, const char* name, const QVariant& value)
{
    if (widget->property(name) == value)
        return;
    widget->setProperty(name, value);
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

RowStampDelegate::RowStampDelegate(QAbstractItemView* view, int keyRole)
    : QStyledItemDelegate(view), m_view(view), m_keyRole(keyRole)
{
    // Keys arrive at the view and mouse events at its viewport, so both are filtered. Without
    // mouse tracking, moves would be reported only while a button is held, and hovering would not
    // work.
    view->installEventFilter(this);
    view->viewport()->installEventFilter(this);
    view->viewport()->setMouseTracking(true);
}

// With an empty name, Enter and Space stay with the view.
QString RowStampDelegate::mainAction(const QModelIndex&) const { return QString(); }

QRect RowStampDelegate::stampRect(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The rect a widget standing over the cell would take: the item's text rect, the cell blank.
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    opt.text.clear();
    opt.features &= ~QStyleOptionViewItem::HasDisplay;
    // With this set, the common style returns the whole room left for text. Without it the rect
    // would shrink to the size of the text, which is blank here.
    opt.showDecorationSelected = true;
    return m_view->style()->subElementRect(QStyle::SE_ItemViewItemText, &opt, m_view);
}

namespace {
// A never shown widget keeps the sizes its layouts measured for the row before: forget them all.
void forgetSizes(QWidget* stamp)
{
    for (QWidget* w : stamp->findChildren<QWidget*>())
        w->updateGeometry();
    for (QLayout* l : stamp->findChildren<QLayout*>())
        l->invalidate();
    if (QLayout* l = stamp->layout())
        l->invalidate();
}
}  // namespace

// Order matters: stampFor sets texts and visibility, the size comes next, and only then can the
// layout place the children. The geometry holds until the stamp is filled for another cell, so
// callers read it at once.
QWidget* RowStampDelegate::laidOut(const QModelIndex& index, const QRect& rect) const
{
    QWidget* stamp = stampFor(index);
    if (!stamp)
        return nullptr;
    stamp->setLayoutDirection(m_view->layoutDirection());
    stamp->resize(rect.size());
    forgetSizes(stamp);
    // A never shown widget lays itself out only when asked.
    if (QLayout* layout = stamp->layout())
        layout->activate();
    return stamp;
}

// The button's own hidden flag is asked, since isVisible would be false for every child of a stamp
// that is never shown.
QAbstractButton* RowStampDelegate::button(QWidget* stamp, const QString& action) const
{
    for (QAbstractButton* b : stamp->findChildren<QAbstractButton*>())
        if (b->objectName() == action && !b->isHidden())
            return b;
    return nullptr;
}

void RowStampDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!stampFor(index)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The cell's own background (alternate rows, focus), without its text: the stamp shows it.
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    opt.text.clear();
    opt.features &= ~QStyleOptionViewItem::HasDisplay;
    m_view->style()->drawControl(QStyle::CE_ItemViewItem, &opt, painter, m_view);

    const QRect rect = stampRect(option, index);
    QWidget* stamp = laidOut(index, rect);
    // The pressed and hovered looks are lent to the stamp for this one rendering and taken back
    // below; left set, they would show on the next row painted with it. A persistent index turns
    // invalid when its row is removed, so such a row lends nothing.
    QAbstractButton* down = nullptr;
    if (m_pressedIndex.isValid() && m_pressedIndex == index)
        down = button(stamp, m_pressedAction);
    if (down)
        down->setDown(true);
    QAbstractButton* hovered = nullptr;
    if (m_hoveredIndex.isValid() && m_hoveredIndex == index)
        hovered = button(stamp, m_hoveredAction);
    // Style options read this attribute as the mouse-over state, which the style sheet's hover
    // rules match.
    if (hovered)
        hovered->setAttribute(Qt::WA_UnderMouse, true);
    // Rendered into a transparent picture first: a widget renders reliably into a pixmap, not
    // into a painter that is busy painting another widget.
    const qreal ratio = m_view->devicePixelRatioF();
    // The pixmap is sized in device pixels: a rect of 100 by 40 at ratio 2 gives 200 by 80, drawn
    // again as 100 by 40 once the ratio is set.
    QPixmap picture(rect.size() * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    // Without DrawWindowBackground the stamp's window colour is not forced in, so the cell
    // background drawn above shows between its children.
    stamp->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    painter->drawPixmap(rect.topLeft(), picture);
    if (down)
        down->setDown(false);
    if (hovered)
        hovered->setAttribute(Qt::WA_UnderMouse, false);
}

QSize RowStampDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!sizesByStamp())
        return QStyledItemDelegate::sizeHint(option, index);
    // The height is worked out for the full width of the viewport, so texts that wrap make a
    // taller row in a narrower view.
    const int width = m_view->viewport()->width();
    QWidget* stamp = stampFor(index);
    if (!stamp)
        return QStyledItemDelegate::sizeHint(option, index);
    stamp->setLayoutDirection(m_view->layoutDirection());
    forgetSizes(stamp);
    QLayout* layout = stamp->layout();
    // A wrapping label makes its layout height-for-width, and then the plain size hint would not
    // fit this width.
    const int height = layout && layout->hasHeightForWidth() ? layout->totalHeightForWidth(width)
                                                              : stamp->sizeHint().height();
    return {width, height};
}

QRect RowStampDelegate::actionRect(const QModelIndex& index, const QString& action) const
{
    if (!index.isValid())
        return {};
    // No option is handed in here, so one is rebuilt with the cell's place in the viewport.
    QStyleOptionViewItem option;
    initStyleOption(&option, index);
    option.rect = m_view->visualRect(index);
    option.widget = m_view;
    const QRect rect = stampRect(option, index);
    QWidget* stamp = laidOut(index, rect);
    if (!stamp)
        return {};
    QAbstractButton* b = button(stamp, action);
    if (!b)
        return {};
    // The button's place in the stamp is moved by the stamp's origin: a button at (8, 4) in a rect
    // starting at (100, 60) is reported at (108, 64).
    return QRect(b->mapTo(stamp, QPoint(0, 0)) + rect.topLeft(), b->size());
}

bool RowStampDelegate::isActionEnabled(const QModelIndex& index, const QString& action) const
{
    QWidget* stamp = index.isValid() ? stampFor(index) : nullptr;
    QAbstractButton* b = stamp ? button(stamp, action) : nullptr;
    return b && b->isEnabled();
}

QStringList RowStampDelegate::shownTexts(const QModelIndex& index) const
{
    // An invalid index falls into the plain text case too and gives a list of one empty string.
    QWidget* stamp = index.isValid() ? stampFor(index) : nullptr;
    if (!stamp)
        return {index.data().toString()};
    QStringList texts;
    for (QWidget* w : stamp->findChildren<QWidget*>()) {
        // Answers as if the stamp were shown, so children of a hidden container are skipped as
        // well.
        if (!w->isVisibleTo(stamp))
            continue;
        QString text;
        if (auto* l = qobject_cast<QLabel*>(w))
            text = l->text();
        else if (auto* b = qobject_cast<QAbstractButton*>(w))
            text = b->text();
        if (!text.isEmpty())
            texts << text;
    }
    return texts;
}

QAbstractButton* RowStampDelegate::buttonAt(const QModelIndex& index, const QPoint& viewportPos) const
{
    QStyleOptionViewItem option;
    initStyleOption(&option, index);
    option.rect = m_view->visualRect(index);
    option.widget = m_view;
    const QRect rect = stampRect(option, index);
    QWidget* stamp = laidOut(index, rect);
    if (!stamp || !rect.contains(viewportPos))
        return nullptr;
    // childAt returns the deepest widget, perhaps a label inside a button, so the walk climbs to
    // the nearest button and stops at the stamp. A button without an object name has no action to
    // report and counts as none.
    for (QWidget* w = stamp->childAt(viewportPos - rect.topLeft()); w && w != stamp; w = w->parentWidget())
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            return b->objectName().isEmpty() ? nullptr : b;
    return nullptr;
}

void RowStampDelegate::press(const QModelIndex& index, const QString& action)
{
    // The key comes from the first column whichever column was pressed; a row without a key emits
    // nothing.
    const QString key = index.sibling(index.row(), 0).data(m_keyRole).toString();
    if (!key.isEmpty() && !action.isEmpty())
        emit actionClicked(key, action);
}

void RowStampDelegate::hover(const QModelIndex& index, QAbstractButton* b)
{
    // A disabled button counts as no button, so it gets neither hover look nor cursor.
    const QString action = b && b->isEnabled() ? b->objectName() : QString();
    const QPersistentModelIndex now = action.isEmpty() ? QPersistentModelIndex() : QPersistentModelIndex(index);
    if (now == m_hoveredIndex && action == m_hoveredAction)
        return;
    // The cell left behind needs a repaint too, and its index is known only until the members are
    // replaced. The updates are merely scheduled, so paint sees the new values.
    if (m_hoveredIndex.isValid())
        m_view->viewport()->update(m_view->visualRect(m_hoveredIndex));
    m_hoveredIndex = now;
    m_hoveredAction = action;
    if (now.isValid()) {
        m_view->viewport()->update(m_view->visualRect(now));
        // b is set here, since a valid index requires an action read from it.
        if (b->testAttribute(Qt::WA_SetCursor))
            m_view->viewport()->setCursor(b->cursor());
        else
            m_view->viewport()->unsetCursor();
    } else {
        m_view->viewport()->unsetCursor();
    }
}

bool RowStampDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                 const QModelIndex& index)
{
    // Over a stamp the event is always consumed, so the item's own tooltip does not appear, and
    // moving off a button hides the last tip.
    if (event->type() == QEvent::ToolTip && stampFor(index)) {
        QAbstractButton* b = buttonAt(index, event->pos());
        if (b && !b->toolTip().isEmpty()) {
            QToolTip::showText(event->globalPos(), b->toolTip(), view);
            return true;
        }
        QToolTip::hideText();
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

bool RowStampDelegate::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool activates = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
                               key->key() == Qt::Key_Space;
        if (activates && key->modifiers() == Qt::NoModifier) {
            const QModelIndex current = m_view->currentIndex();
            if (current.isValid()) {
                const QModelIndex cell = current.sibling(current.row(), mainActionColumn());
                const QString action = mainAction(cell);
                // The key is consumed only when it presses something; with no main action, or a
                // disabled one, the view handles it as usual.
                if (!action.isEmpty() && isActionEnabled(cell, action)) {
                    press(cell, action);
                    return true;
                }
            }
        }
        return false;
    }
    if (watched != m_view->viewport())
        return false;
    switch (event->type()) {
    case QEvent::MouseMove: {
        const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
        const QModelIndex index = m_view->indexAt(pos);
        hover(index, index.isValid() ? buttonAt(index, pos) : nullptr);
        return false;
    }
    case QEvent::Leave: hover({}, nullptr); return false;
    // The second press of two quick clicks arrives as a double click; handled alike, both clicks
    // count.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        const QPoint pos = mouse->position().toPoint();
        const QModelIndex index = m_view->indexAt(pos);
        QAbstractButton* b = index.isValid() ? buttonAt(index, pos) : nullptr;
        // A press beside the buttons goes to the view for its normal selection. One on a disabled
        // button is consumed and makes the cell current, but arms nothing.
        if (!b)
            return false;
        if (b->isEnabled()) {
            m_pressedIndex = index;
            m_pressedAction = b->objectName();
            m_view->viewport()->update(m_view->visualRect(index));
        }
        // The cell becomes the current one, so that the keys go on from it (the cell itself: the
        // view scrolls to a new current cell, which would move the button under the mouse).
        if (m_view->selectionModel())
            m_view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || !m_pressedIndex.isValid())
            return false;
        const QPoint pos = mouse->position().toPoint();
        // The state is copied and cleared before the action is emitted, so the button is already
        // released whatever a receiver does to the model.
        const QModelIndex pressed = m_pressedIndex;
        const QString action = m_pressedAction;
        m_pressedIndex = QPersistentModelIndex();
        m_pressedAction.clear();
        m_view->viewport()->update(m_view->visualRect(pressed));
        // The stamp is filled and hit again at release, so a button left, disabled or renamed
        // since the press gives no click. The release is consumed either way, as the view did not
        // get the press.
        QAbstractButton* b = buttonAt(pressed, pos);
        if (b && b->objectName() == action && b->isEnabled())
            press(pressed, action);
        return true;
    }
    default: return false;
    }
}

}  // namespace kiv
