/*
 * Paints two checkable buttons whose look follows a fade value between 0 and 1. The toggled signal
 * starts the fade, and each paint reads selectedness() to mix the unselected and selected colours.
 * The pill draws its shapes and its texts in separate passes, so that the shapes can come from a
 * stored picture while the pill is at rest. The tab draws everything directly. Both size hints
 * have to leave room for the offsets that the painting code steps through.
 */
#include "network_ops_buttons.h"

#include "core/theme/app_colors.h"
#include "core/theme/color_mix.h"
#include "core/theme/material_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace kiv {

namespace {

QColor tinted(QColor c, int alpha)
{
    c.setAlpha(alpha);
    return c;
}

QFont pillFont(const QFont& base, bool bold)
{
    QFont f = base;
    f.setPixelSize(12);
    f.setBold(bold);
    return f;
}

}  // namespace

// Checking only starts the fade. As nextCheckState is empty, a click emits its signal but leaves
// the state to setChecked from outside.
StatusPill::StatusPill(QColor color, QWidget* parent) : QAbstractButton(parent), m_color(color)
{
    setCheckable(true);
    connect(this, &QAbstractButton::toggled, this, [this](bool on) { m_fade.select(on ? 1 : 0, true); });
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void StatusPill::setCount(std::optional<int> count)
{
    // The screen sets its counts on every change of what it shows: an unchanged one would lay
    // the whole bar out again and repaint the pill.
    if (count == m_count)
        return;
    m_count = count;
    updateGeometry();
    update();
}

QSize StatusPill::sizeHint() const
{
    // Measured in bold, although an unselected pill draws in normal weight, so that selecting it
    // does not change the width it asks for.
    const QFontMetrics fm(pillFont(font(), true));
    // With a label 50 wide and a count 10 wide this gives 94 + 26 = 120. draw puts the label at 28
    // and the badge at 86, 22 wide, which leaves 12 pixels at the end.
    int w = 16 + 8 + 6 + fm.horizontalAdvance(text()) + 14;
    if (m_count)
        w += fm.horizontalAdvance(QString::number(*m_count)) + 16;
    return {w, 32};
}

void StatusPill::paintEvent(QPaintEvent*)
{
    const double t = selectedness();
    QPainter painter(this);
    if (t > 0 && t < 1) {  // fading: every frame differs
        m_picture = QPixmap();
        draw(painter, true);
    } else {
        // Holds the widget's values that the shapes depend on, the text among them because its
        // width places the badge. A new value read by the shapes pass has to be added to Look, or
        // an old picture would stay on screen.
        const Look look{size(), devicePixelRatioF(), t, text(), m_count, hasFocus(), layoutDirection(), font(), m_color};
        if (m_picture.isNull() || look != m_look) {
            // The picture is made in device pixels: a pill of 120 by 32 at ratio 2 gets 240 by 64.
            // Setting the ratio on it lets draw keep using the widget's own coordinates.
            m_picture = QPixmap(size() * look.ratio);
            m_picture.setDevicePixelRatio(look.ratio);
            m_picture.fill(Qt::transparent);
            QPainter p(&m_picture);
            draw(p, true);
            m_look = look;
        }
        painter.drawPixmap(0, 0, m_picture);
    }
    // The texts on the widget itself, with the screen's own text antialiasing.
    draw(painter, false);
}

// Both passes step through the same x offsets and measure with the same font, so the texts land on
// the shapes whichever way the shapes were painted.
void StatusPill::draw(QPainter& p, bool shapes)
{
    p.setRenderHint(QPainter::Antialiasing);
    const double t = selectedness();
    // Weight cannot be blended like a colour, so the font changes to bold halfway through the
    // fade.
    const bool on = t >= 0.5;
    if (shapes) {
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(r, r.height() / 2, r.height() / 2);
        p.fillPath(path, blend(AppColors::background, tinted(m_color, 30), t));
        p.setPen(QPen(blend(AppColors::outline, tinted(m_color, 160), t), 1 + 0.5 * t));
        p.drawPath(path);
        if (hasFocus()) {
            p.setPen(QPen(AppColors::primary, 1, Qt::DashLine));
            p.drawPath(path);
        }
    }
    const Qt::LayoutDirection dir = layoutDirection();
    const auto place = [&](const QRect& x) { return QStyle::visualRect(dir, rect(), x); };
    int x = 14;
    if (shapes) {
        p.setPen(Qt::NoPen);
        p.setBrush(m_color);
        p.drawEllipse(place(QRect(x, height() / 2 - 4, 8, 8)));
    }
    x += 14;
    const QFont f = pillFont(font(), on);
    p.setFont(f);
    const QFontMetrics fm(f);
    const int tw = fm.horizontalAdvance(text());
    if (!shapes) {
        p.setPen(blend(AppColors::onSurfaceMuted, m_color, t));
        // Two pixels more than the measured width, so that rounding does not clip the label.
        p.drawText(place(QRect(x, 0, tw + 2, height())), Qt::AlignCenter, text());
    }
    x += tw + 8;
    // Tests whether a count was set, not its value, so a count of 0 gets its badge.
    if (m_count) {
        const QString n = QString::number(*m_count);
        const int bw = fm.horizontalAdvance(n) + 12;
        const QRect br = place(QRect(x, height() / 2 - 9, bw, 18));
        if (shapes) {
            QPainterPath badge;
            badge.addRoundedRect(br, 9, 9);
            p.fillPath(badge, blend(AppColors::chipOutline, m_color, t));
        } else {
            p.setPen(blend(AppColors::onSurfaceMuted, AppColors::onAccent, t));
            p.drawText(br, Qt::AlignCenter, n);
        }
    }
}

InnerTabBtn::InnerTabBtn(QString icon, QWidget* parent) : QAbstractButton(parent), m_icon(std::move(icon))
{
    setCheckable(true);
    connect(this, &QAbstractButton::toggled, this, [this](bool on) { m_fade.select(on ? 1 : 0, true); });
    // Checking one tab unchecks the other auto-exclusive buttons under the same parent, so the
    // tabs of one bar need a parent of their own.
    setAutoExclusive(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void InnerTabBtn::setCount(int count)
{
    if (count == m_count)
        return;
    m_count = count;
    updateGeometry();
    update();
}

void InnerTabBtn::setCompact(bool compact)
{
    if (compact == m_compact)
        return;
    m_compact = compact;
    updateGeometry();
    update();
}

QSize InnerTabBtn::sizeHint() const
{
    const QFontMetrics fm(pillFont(font(), true));
    // The label starts at 40 when painted, after the icon at 14, which leaves 20 pixels behind it.
    // A badge begins 8 pixels after the label and again leaves 20.
    int w = 16 + 20 + 8 + fm.horizontalAdvance(text()) + 16;
    if (showsBadge())
        w += fm.horizontalAdvance(QString::number(m_count)) + 20;
    return {w, m_compact ? 34 : 44};
}

void InnerTabBtn::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double t = selectedness();
    const bool on = t >= 0.5;
    if (t > 0) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, -2), 8, 8);
        // Scales the surface's own alpha, so the fill fades in without changing its hue.
        p.fillPath(path, withAlpha(AppColors::surface, AppColors::surface.alphaF() * t));
        // The line grows from the middle as the tab is selected.
        const int line = int(width() * t);
        // For a tab 120 wide at half the fade the line is 60 long and starts at 30.
        p.fillRect(QRect((width() - line) / 2, height() - 3, line, 3), AppColors::nopsTabAccent);
    }
    if (hasFocus()) {
        p.setPen(QPen(AppColors::primary, 1, Qt::DashLine));
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -3), 8, 8);
    }
    const Qt::LayoutDirection dir = layoutDirection();
    const auto place = [&](const QRect& x) { return QStyle::visualRect(dir, rect(), x); };
    const QColor ink = blend(AppColors::onSurfaceMuted, AppColors::nopsTabAccent, t);
    int x = 14;
    MaterialIcons::icon(m_icon, ink).paint(&p, place(QRect(x, height() / 2 - 10, 20, 20)));
    x += 26;
    const QFont f = pillFont(font(), on);
    p.setFont(f);
    const QFontMetrics fm(f);
    const int tw = fm.horizontalAdvance(text());
    p.setPen(ink);
    p.drawText(place(QRect(x, 0, tw + 2, height())), Qt::AlignCenter, text());
    x += tw + 8;
    if (showsBadge()) {
        const QString n = QString::number(m_count);
        const int bw = fm.horizontalAdvance(n) + 12;
        const QRect br = place(QRect(x, height() / 2 - 9, bw, 18));
        QPainterPath badge;
        badge.addRoundedRect(br, 9, 9);
        p.fillPath(badge, blend(AppColors::chipOutline, AppColors::nopsTabAccent, t));
        p.setPen(blend(AppColors::onSurfaceMuted, AppColors::onAccent, t));
        p.drawText(br, Qt::AlignCenter, n);
    }
}

}  // namespace kiv
