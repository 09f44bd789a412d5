#include "kiv_preview_scroll_behavior.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>

namespace kiv {

namespace {

// The nearest scroll area whose viewport holds `widget`.
QAbstractScrollArea* scrollAreaOf(QWidget* widget)
{
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        auto* area = qobject_cast<QAbstractScrollArea*>(w->parentWidget());
        if (area && area->viewport() == w)
            return area;
    }
    return nullptr;
}

bool canScroll(const QAbstractScrollArea* area)
{
    return area->verticalScrollBar()->maximum() > area->verticalScrollBar()->minimum() ||
           area->horizontalScrollBar()->maximum() > area->horizontalScrollBar()->minimum();
}

}  // namespace

KivPreviewScrollBehavior::KivPreviewScrollBehavior(QWidget* root, QObject* parent) : QObject(parent), m_root(root)
{
    // The page's mouse events reach its widgets first; an application filter sees them all.
    qApp->installEventFilter(this);
}

KivPreviewScrollBehavior::~KivPreviewScrollBehavior()
{
    qApp->removeEventFilter(this);
}

bool KivPreviewScrollBehavior::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (m_lettingGo || !widget || !m_root || widget->window() != m_root->window())
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    // Page pixels, from the page's corner: they stay put while the page scrolls, and the global
    // position of a page inside the frame is not where it is shown.
    const QPoint point = widget->mapTo(widget->window(), mouse->position().toPoint());

    if (type == QEvent::MouseButtonPress) {
        // The press travels on to the parents of the widget that took it first.
        if (m_drag.pressed && m_drag.pressed != widget && widget->isAncestorOf(m_drag.pressed)) {
            // Nobody in the page took it: take it here, so that the moves of the drag come too.
            if (widget->isWindow()) {
                mouse->accept();
                return true;
            }
            return false;
        }
        m_drag = {};
        if (mouse->button() != Qt::LeftButton)
            return false;
        QAbstractScrollArea* area = scrollAreaOf(widget);
        if (!area || !canScroll(area))
            return false;
        m_drag = Drag{area, widget, point, area->horizontalScrollBar()->value(), area->verticalScrollBar()->value(), false};
        return false;
    }
    if (!m_drag.area)
        return false;
    if (type == QEvent::MouseButtonRelease) {
        const bool wasDragging = m_drag.dragging;
        m_drag = {};
        return wasDragging;  // a drag is no click
    }
    if (!(mouse->buttons() & Qt::LeftButton))
        return false;
    const QPoint delta = point - m_drag.start;
    if (!m_drag.dragging) {
        if (delta.manhattanLength() < QApplication::startDragDistance())
            return false;
        m_drag.dragging = true;
        // The pressed widget lets go without a click (a button is no longer held down).
        if (m_drag.pressed) {
            QMouseEvent letGo(QEvent::MouseButtonRelease, QPointF(-100000, -100000), QPointF(-100000, -100000),
                              Qt::LeftButton, Qt::NoButton, mouse->modifiers());
            m_lettingGo = true;
            QCoreApplication::sendEvent(m_drag.pressed, &letGo);
            m_lettingGo = false;
            if (!m_drag.area)
                return true;
        }
    }
    QAbstractScrollArea* area = m_drag.area;
    // Right to left, the horizontal bar counts from the right edge.
    const int dx = area->isRightToLeft() ? delta.x() : -delta.x();
    area->horizontalScrollBar()->setValue(m_drag.startH + dx);
    area->verticalScrollBar()->setValue(m_drag.startV - delta.y());
    return true;
}

}  // namespace kiv
