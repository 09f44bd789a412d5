#pragma once
// A small glowing dot whose opacity pulses from 0.3 to 1 and back every 1.8 s (ease in and out),
// beside the loop alarm's title. Still, at full opacity, while animations are off (tests).

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

namespace kiv {

class PulsingDot : public QWidget {
    Q_OBJECT
public:
    explicit PulsingDot(QColor color, QWidget* parent = nullptr);
    QColor color() const { return m_color; }
    double opacity() const { return m_opacity; }
    bool isPulsing() const { return m_pulse.state() == QAbstractAnimation::Running; }

    static void setAnimationsEnabled(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QColor m_color;
    double m_opacity = 1.0;
    QVariantAnimation m_pulse;
};

}  // namespace kiv
