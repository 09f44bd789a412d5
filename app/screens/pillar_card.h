#pragma once
// One pillar of the home page: a gradient card with its icon, title, subtitle and two badges
// (the PC look, lifted 4 px under the pointer), or one slim row of icon, title and arrow (the
// phone look, sized by a factor). A tap, Enter or Space reports through clicked().

#include "widgets/nav_pillar.h"

#include <QAbstractButton>
#include <QVariantAnimation>

namespace kiv {

struct PillarDef {
    QString title;
    QString subtitle;
    QString icon;  // a Material Symbols name
    NavPillarColors colors;
    QString route;
    QString badge1Label;
    QString badge1Value;
    QString badge2Label;
    QString badge2Value;
};

class PillarCard : public QAbstractButton {
    Q_OBJECT
public:
    // `phoneFactor`: the phone look at that scale (1.2 upright, 1.0 sideways); none: the PC look.
    PillarCard(PillarDef def, std::optional<double> phoneFactor, QWidget* parent = nullptr);

    const PillarDef& def() const { return m_def; }
    bool isHovered() const { return m_hovered; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return !m_phoneFactor; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setHovered(bool hovered);
    void paintPc(class QPainter& p, double lift);
    void paintPhone(QPainter& p);
    // The keyboard's focus: a white ring inside the card's edge.
    void paintFocusRing(QPainter& p, const QRectF& card, double radius) const;

    PillarDef m_def;
    std::optional<double> m_phoneFactor;
    bool m_hovered = false;
    QVariantAnimation m_hover;
};

}  // namespace kiv
