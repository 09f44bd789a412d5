/*
 * Paints the link state as a coloured bar with an icon and one line of text, and turns a click or
 * key press into activated. The client's changed signal leads to redraw, which sets icon and text
 * at once but lets the background fade. m_colour is the colour on screen now, possibly halfway
 * through a fade; paintEvent reads nothing else for the background.
 */
#include "lan_sync_strip.h"

#include "core/lan_sync/lan_sync_banner_view.h"
#include "core/lan_sync/lan_sync_client.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "elided_label.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace kiv {

namespace {
bool g_fade = true;
}

void LanSyncStrip::setFadeEnabled(bool enabled) { g_fade = enabled; }

LanSyncStrip::LanSyncStrip(LanSyncClient& client, QWidget* parent) : QWidget(parent), m_client(client)
{
    setObjectName(QStringLiteral("lan_sync_strip"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // Promises Qt that the widget covers its whole area itself, so paintEvent must go on filling
    // the full rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 5, 12, 5);
    row->setSpacing(8);
    m_icon = new QLabel;
    m_icon->setObjectName(QStringLiteral("lan_sync_strip_icon"));
    m_text = new ElidedLabel;
    m_text->setObjectName(QStringLiteral("lan_sync_strip_text"));
    QPalette ink = m_text->palette();
    ink.setColor(QPalette::WindowText, AppColors::onAccent);
    m_text->setPalette(ink);
    QFont font = m_text->font();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    font.setWeight(QFont::DemiBold);
    m_text->setFont(font);
    row->addWidget(m_icon);
    row->addWidget(m_text, 1);

    m_fade = new QVariantAnimation(this);
    m_fade->setDuration(200);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_colour = value.value<QColor>();
        update();
    });
    // Taken before the first redraw, so that the strip starts in its right colour with no fade
    // from an invalid one.
    m_colour = lanSyncStripView(m_client).colour;
    connect(&m_client, &LanSyncClient::changed, this, &LanSyncStrip::redraw);
    redraw();
}

QString LanSyncStrip::text() const { return m_text->fullText(); }

void LanSyncStrip::redraw()
{
    const LanSyncBannerView view = lanSyncStripView(m_client);
    m_icon->setPixmap(MaterialIcons::icon(view.icon, AppColors::onAccent).pixmap(16, 16));
    m_text->setFullText(view.text);
    setAccessibleName(view.text);
    // The running test matters when the state flips back early: m_colour may still equal the old
    // colour while the animation heads for the other one. Returning then would let it finish on
    // the wrong colour.
    if (view.colour == m_colour && m_fade->state() != QAbstractAnimation::Running)
        return;
    m_fade->stop();
    // A hidden strip takes the end colour directly, so it does not appear in the middle of a fade.
    if (!g_fade || !isVisible()) {
        m_colour = view.colour;
        update();
        return;
    }
    // Starts from the colour now shown, so an interrupted fade continues without a jump.
    m_fade->setStartValue(m_colour);
    m_fade->setEndValue(view.colour);
    m_fade->start();
}

void LanSyncStrip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_colour);
    if (hasFocus()) {
        painter.setPen(QPen(AppColors::onAccent, 1, Qt::DotLine));
        // drawRect with a 1 px pen reaches one pixel past the rectangle's width. For a strip 100
        // px wide the frame runs from x = 1 to x = 98, one pixel inside both edges.
        painter.drawRect(rect().adjusted(1, 1, -2, -2));
    }
}

void LanSyncStrip::mouseReleaseEvent(QMouseEvent* event)
{
    // Dragging off the strip before letting go cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit activated();
}

void LanSyncStrip::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        emit activated();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace kiv
