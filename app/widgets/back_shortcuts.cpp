/*
 * Turns back keys and the mouse's back button into a pop of the navigator. The filter sits on the
 * whole application, so it sees events for all widgets: it first tests whether the event means
 * back, then whether it was meant for the navigator's window.
 */
#include "back_shortcuts.h"

#include "widgets/navigator.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace kiv {

BackShortcuts::BackShortcuts(Navigator& navigator, std::function<bool()> rightToLeft, QObject* parent)
    : QObject(parent), m_navigator(&navigator), m_rightToLeft(std::move(rightToLeft))
{
    qApp->installEventFilter(this);
}

BackShortcuts::~BackShortcuts()
{
    // The application object may already be gone when this one is destroyed.
    if (qApp)
        qApp->removeEventFilter(this);
}

bool BackShortcuts::isBackKey(const QKeyEvent& event, bool rightToLeft)
{
    // Arrows on the number pad carry the keypad modifier; without it Alt with such an arrow counts
    // too. Shift+Escape does not.
    const Qt::KeyboardModifiers mods = event.modifiers() & ~Qt::KeypadModifier;
    if (event.key() == Qt::Key_Escape)
        return mods == Qt::NoModifier;
    const int backArrow = rightToLeft ? Qt::Key_Right : Qt::Key_Left;
    return event.key() == backArrow && mods == Qt::AltModifier;
}

bool BackShortcuts::goesToNavigatorWindow(QObject* watched) const
{
    if (!m_navigator || !watched->isWidgetType())
        return false;
    // A dialog or pop-up keeps its keys and clicks (Escape closes it).
    if (QApplication::activePopupWidget() || QApplication::activeModalWidget())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    return widget->window() == m_navigator->window() && m_navigator->isVisible();
}

bool BackShortcuts::eventFilter(QObject* watched, QEvent* event)
{
    bool back = false;
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        back = isBackKey(*key, m_rightToLeft && m_rightToLeft());
    } else if (event->type() == QEvent::MouseButtonPress) {
        back = static_cast<QMouseEvent*>(event)->button() == Qt::BackButton;
    }
    if (!back || !goesToNavigatorWindow(watched))
        return false;
    if (m_navigator->canPop())
        m_navigator->pop();
    // Consumed on the root page as well. Passing it on would offer the same press to the parent
    // widgets, and through this filter again, so one press could pop several pages.
    return true;
}

}  // namespace kiv
