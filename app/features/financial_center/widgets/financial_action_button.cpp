/*
 * A button painted entirely by hand whose enabled state follows from whether it has an action.
 * setAction stores the callback and enables or disables the button, a click runs whatever is
 * stored at that moment, and painting derives its colours, shadow and feedback from the same
 * state. Sizes come from setSizes and feed the size hints and the painting alike, so the two must
 * agree on margins.
 */
#include "financial_action_button.h"

#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "widgets/ui_font.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace kiv {

namespace {
// Just enough for a pressed button: the box moves down 2 and its shadow lies 4 lower still, 6 in
// all.
constexpr int kShadow = 6;  // room under the box for its shadow
}

FinancialActionButton::FinancialActionButton(QString icon, std::vector<QColor> gradient, QWidget* parent)
    : QAbstractButton(parent), m_icon(std::move(icon)), m_gradient(std::move(gradient))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // Connected once; the lambda reads m_action at click time, so setAction needs no reconnecting.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
    setEnabled(false);
}

void FinancialActionButton::setAction(std::function<void()> action)
{
    m_action = std::move(action);
    // Tests the member, since the parameter has been moved from.
    setEnabled(bool(m_action));
    update();
}

void FinancialActionButton::setSizes(int height, int iconSize, int fontSize)
{
    if (height == m_height && iconSize == m_iconSize && fontSize == m_fontSize)
        return;
    m_height = height;
    m_iconSize = iconSize;
    m_fontSize = fontSize;
    updateGeometry();
    update();
}

QSize FinancialActionButton::sizeHint() const
{
    const QFontMetricsF fm(uiFont(m_fontSize, QFont::ExtraBold));
    // The 48 covers the 24 of side margin and 10 of gap that painting subtracts, plus 14 spare. A
    // label 100 wide with a 30 icon asks for 178, which leaves it 178 - 24 - 30 - 10 = 114, so it
    // is not cut.
    return {int(std::ceil(fm.horizontalAdvance(text()) + m_iconSize + 48)), m_height + kShadow};
}

// At this width only 6 pixels are left for the label, so it is elided away almost entirely and the
// icon remains.
QSize FinancialActionButton::minimumSizeHint() const { return {m_iconSize + 40, m_height + kShadow}; }

void FinancialActionButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void FinancialActionButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void FinancialActionButton::paintEvent(QPaintEvent*)
{
    const bool active = hasAction() && isEnabled();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF box(0, 0, width(), m_height);
    if (active && isDown())
        box.translate(0, 2);
    // A third of the height until that exceeds 16: height 36 gives 12, height 68 gives 16.
    const double radius = std::min(16.0, m_height / 3.0);

    std::vector<QColor> colours = m_gradient;
    // An empty gradient also falls back to the grey pair, so colours.back() below has an element
    // to return.
    if (!active || colours.empty())
        colours = {AppColors::financeActionDisabled[0], AppColors::financeActionDisabled[1]};
    if (active) {
        QColor shadow = colours.back();
        shadow.setAlpha(m_hovered ? 90 : 60);
        QPainterPath under;
        under.addRoundedRect(box.translated(0, 4).adjusted(4, 0, -4, 0), radius, radius);
        p.fillPath(under, shadow);
    }
    QLinearGradient gradient(rtl ? box.topRight() : box.topLeft(), rtl ? box.topLeft() : box.topRight());
    // Stops are spread evenly, three colours at 0, 0.5 and 1; a single colour is handled apart
    // because the divisor would be 0.
    for (std::size_t i = 0; i < colours.size(); ++i)
        gradient.setColorAt(colours.size() == 1 ? 0 : double(i) / double(colours.size() - 1), colours[i]);
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    p.fillPath(shape, gradient);
    if (active && (m_hovered || isDown())) {
        QColor light = AppColors::onAccent;
        light.setAlpha(24);
        p.fillPath(shape, isDown() ? AppColors::shade(30) : light);
    }
    if (hasFocus() && active) {
        p.setPen(QPen(AppColors::onAccent, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(3, 3, -3, -3), radius - 2, radius - 2);
    }

    // Icon and label, centred together.
    const QFont font = uiFont(m_fontSize, QFont::ExtraBold);
    const QFontMetricsF fm(font);
    const double gap = 10;
    const double room = box.width() - 24 - m_iconSize - gap;
    const QString label = fm.elidedText(text(), Qt::ElideRight, std::max(0.0, room));
    const double contentWidth = m_iconSize + gap + fm.horizontalAdvance(label);
    double x = box.center().x() - contentWidth / 2;
    const QPixmap icon = MaterialIcons::icon(m_icon, AppColors::onAccent).pixmap(m_iconSize, m_iconSize);
    // x is worked out as if left to right and then mirrored. With width 300, icon 30, gap 10 and
    // label 80, x is 90; right to left the icon goes to 180 and the label spans 90 to 170.
    const double iconX = rtl ? box.width() - x - m_iconSize : x;
    p.drawPixmap(QPointF(iconX, box.center().y() - m_iconSize / 2.0), icon);
    p.setFont(font);
    p.setPen(AppColors::onAccent);
    const double textX = rtl ? iconX - gap - fm.horizontalAdvance(label) : x + m_iconSize + gap;
    p.drawText(QRectF(textX, box.top(), fm.horizontalAdvance(label) + 1, box.height()), Qt::AlignVCenter | Qt::AlignLeft, label);
}

}  // namespace kiv
