#pragma once
// A change of selection that fades: the newly selected index grows from 0 to 1 while the one it
// replaces fades back to 0, and the owner repaints at every step. Segmented strips use it.

#include <QEasingCurve>
#include <QVariantAnimation>

class QWidget;

namespace kiv {

class SelectionFade {
public:
    SelectionFade(QWidget* owner, int selected, int durationMs, QEasingCurve curve = QEasingCurve::Linear);

    // Selects `index`; false when it was selected already. The change fades when `animate` is
    // true and the owner is shown, else it is complete at once.
    bool select(int index, bool animate);
    int selected() const { return m_selected; }
    // How far `index` looks selected, 0 to 1.
    double selectedness(int index) const;

private:
    QWidget* m_owner;
    int m_selected;
    int m_previous = -1;
    QVariantAnimation m_animation;
};

}  // namespace kiv
