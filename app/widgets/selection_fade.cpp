/*
 * Derives the strength of the current and the previous index from one animation, so the two add up
 * to 1 throughout a fade.
 */
#include "selection_fade.h"

#include <QWidget>

namespace kiv {

SelectionFade::SelectionFade(QWidget* owner, int selected, int durationMs, QEasingCurve curve)
    : m_owner(owner), m_selected(selected)
{
    m_animation.setDuration(durationMs);
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    m_animation.setEasingCurve(curve);
    QObject::connect(&m_animation, &QVariantAnimation::valueChanged, owner, qOverload<>(&QWidget::update));
}

bool SelectionFade::select(int index, bool animate)
{
    if (index == m_selected)
        return false;
    m_previous = m_selected;
    m_selected = index;
    m_animation.stop();
    if (animate && m_owner->isVisible())
        m_animation.start();
    return true;
}

double SelectionFade::selectedness(int index) const
{
    // An animation at rest counts as 1, which completes an unanimated change. At 0.3 the new index
    // gives 0.3, the previous 0.7 and others 0.
    const double t = m_animation.state() == QAbstractAnimation::Running ? m_animation.currentValue().toDouble() : 1.0;
    if (index == m_selected)
        return t;
    if (index == m_previous)
        return 1.0 - t;
    return 0.0;
}

}  // namespace kiv
