/*
 * Shows a notice as two labels, icon and text, over a rounded background that the frame paints
 * itself. setNotice changes colour, icon and text together; paintEvent derives the fill and the
 * edge from the stored colour at the next repaint.
 */
#include "notice_banner.h"

#include "core/theme/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace kiv {

NoticeBanner::NoticeBanner(QWidget* parent) : QFrame(parent)
{
    m_icon = new QLabel;
    m_icon->setFixedSize(20, 20);
    m_text = new QLabel;
    m_text->setObjectName(QStringLiteral("notice_text"));
    m_text->setWordWrap(true);
    // Markup in a message shows as typed instead of being interpreted.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    row->addWidget(m_icon, 0, Qt::AlignTop);
    row->addWidget(m_text, 1);
}

void NoticeBanner::setNotice(const QColor& colour, const QString& icon, const QString& text)
{
    m_colour = colour;
    m_iconName = icon;
    m_icon->setPixmap(MaterialIcons::icon(icon, colour).pixmap(20, 20));
    QPalette p = m_text->palette();
    p.setColor(QPalette::WindowText, colour.darker(170));
    m_text->setPalette(p);
    m_text->setText(text);
    // The labels refresh themselves, but the background comes from m_colour, so the frame needs a
    // repaint of its own.
    update();
}

QString NoticeBanner::text() const { return m_text->text(); }

void NoticeBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = m_colour;
    fill.setAlphaF(0.10f);
    QColor edge = m_colour;
    edge.setAlphaF(0.30f);
    painter.setPen(edge);
    painter.setBrush(fill);
    // The half-pixel inset centres the one-pixel edge on whole pixels and keeps it inside the
    // widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

}  // namespace kiv
