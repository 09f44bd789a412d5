#pragma once
// A button of the navigation rail: icon over a one-line label. Enabled, it shows its label as a
// tooltip, a hand pointer and, under the pointer, a highlight and a bold label; disabled, it
// shows none of these and a not-allowed pointer. On an accented rail it is white.

#include <QAbstractButton>
#include <QColor>
#include <QVariantAnimation>

namespace kiv {

class SidebarButton : public QAbstractButton {
    Q_OBJECT
public:
    SidebarButton(QString icon, QColor color, bool accented, bool compact, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    // A directional icon (Back's arrow) is drawn mirrored right to left.
    void setMirroredRightToLeft(bool on) { m_mirrorRtl = on; }
    QString label() const { return text(); }
    bool isHovered() const { return m_hovered; }
    // The ink of icon and label in the current state.
    QColor inkColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setHovered(bool hovered);
    void applyEnabledState();

    QString m_icon;
    QColor m_color;
    bool m_accented;
    bool m_compact;
    bool m_hovered = false;
    bool m_mirrorRtl = false;
    QVariantAnimation m_hover;
};

}  // namespace kiv
