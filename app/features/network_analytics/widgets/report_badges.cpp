/*
 * Draws a text pill and a round gauge by hand, plus a helper that recolours the text of ordinary
 * widgets through their palette. The setters store what they are given and schedule a repaint, and
 * the paint handlers read nothing but those stored values. A setter called with unchanged values
 * returns at once, so callers can push the same state on every refresh at little cost.
 */
#include "report_badges.h"

#include "core/theme/material_icons.h"
#include "widgets/ui_font.h"

#include <QPainter>

namespace kiv {

void setInk(QWidget* widget, const QColor& ink)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, ink);
    palette.setColor(QPalette::ButtonText, ink);
    palette.setColor(QPalette::Text, ink);
    widget->setPalette(palette);
}

ReportPill::ReportPill(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void ReportPill::set(const QString& text, const QColor& ink, const QColor& fill, bool dot, const QString& icon, bool bold)
{
    if (text == m_text && ink == m_ink && fill == m_fill && dot == m_dot && icon == m_icon && bold == m_bold)
        return;
    m_text = text;
    m_ink = ink;
    m_fill = fill;
    m_dot = dot;
    m_icon = icon;
    m_bold = bold;
    // The text, the weight and the lead all feed sizeHint, so the layout has to ask for it again
    // before the repaint.
    updateGeometry();
    update();
}

QSize ReportPill::sizeHint() const
{
    const QFont f = uiFont(11, m_bold ? QFont::Bold : QFont::DemiBold);
    // The lead is the space before the word: 16 for an icon, 10 for a dot, 0 for neither. A 40 px
    // word after a dot therefore asks for 40 + 10 + 20 = 70 px.
    const int lead = (m_dot || !m_icon.isEmpty()) ? (m_icon.isEmpty() ? 10 : 16) : 0;
    return {QFontMetrics(f).horizontalAdvance(m_text) + lead + 20, 22};
}

QSize ReportPill::minimumSizeHint() const { return {24, 22}; }

void ReportPill::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(m_fill);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    int x = 8;
    if (m_dot) {
        p.setBrush(m_ink);
        const double cx = rtl ? width() - x - 3 : x + 3;
        p.drawEllipse(QPointF(cx, height() / 2.0), 3, 3);
        x += 10;
    } else if (!m_icon.isEmpty()) {
        const QRect iconRect(rtl ? width() - x - 14 : x, (height() - 14) / 2, 14, 14);
        MaterialIcons::icon(m_icon, m_ink).paint(&p, iconRect);
        x += 16;
    }
    p.setPen(m_ink);
    p.setFont(uiFont(11, m_bold ? QFont::Bold : QFont::DemiBold));
    // In a right-to-left layout the lead sits on the right, so the text box is mirrored. With a
    // dot x is 18; at a width of 100 the box runs from 8 to 82 instead of from 18 to 92.
    const QRect textRect = rtl ? QRect(8, 0, width() - x - 8, height()) : QRect(x, 0, width() - x - 8, height());
    const QString shown = p.fontMetrics().elidedText(m_text, Qt::ElideRight, textRect.width());
    p.drawText(textRect, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), shown);
}

ReportRing::ReportRing(QWidget* parent) : QWidget(parent)
{
    setFixedSize(46, 46);
}

void ReportRing::set(const QString& top, const QString& word, const QColor& colour, const QColor& fill, const QString& icon)
{
    if (top == m_top && word == m_word && colour == m_colour && fill == m_fill && icon == m_icon)
        return;
    m_top = top;
    m_word = word;
    m_colour = colour;
    m_fill = fill;
    m_icon = icon;
    update();
}

void ReportRing::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(QPen(m_colour, 2));
    p.setBrush(m_fill);
    p.drawEllipse(r);
    p.setPen(m_colour);
    const QRect upper(2, 6, width() - 4, 20);
    if (!m_icon.isEmpty()) {
        MaterialIcons::icon(m_icon, m_colour).paint(&p, QRect((width() - 16) / 2, 8, 16, 16));
    } else {
        // More than four characters would not fit the ring at size 15, so longer text drops to 9.5
        // and is elided if still too wide.
        QFont f = uiFont(m_top.size() > 4 ? 9.5 : 15, QFont::Black);
        p.setFont(f);
        p.drawText(upper, Qt::AlignCenter, p.fontMetrics().elidedText(m_top, Qt::ElideRight, upper.width()));
    }
    p.setFont(uiFont(8, QFont::Bold));
    const QRect lower(2, 26, width() - 4, 12);
    p.drawText(lower, Qt::AlignCenter, p.fontMetrics().elidedText(m_word, Qt::ElideRight, lower.width()));
}

}  // namespace kiv
