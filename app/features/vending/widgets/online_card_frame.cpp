/*
 * Draws a card behind its child widgets and builds the small tinted icon tiles used on it. The
 * content margins and the painted area both start from AppDecorations::cardMargins(), which keeps
 * the content inside the card's edge.
 */
#include "online_card_frame.h"

#include "core/theme/material_icons.h"
#include "widgets/app_decorations.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>

namespace kiv {

OnlineCardFrame::OnlineCardFrame(int inset, QWidget* parent) : QWidget(parent)
{
    const QMargins m = AppDecorations::cardMargins();
    setContentsMargins(m.left() + inset, m.top() + inset, m.right() + inset, m.bottom() + inset);
}

QVBoxLayout* OnlineCardFrame::fill(QWidget* host, int inset, int spacing)
{
    // The host must not have a layout yet. Adding the card to this one makes the host its parent,
    // and so its owner.
    auto* outer = new QVBoxLayout(host);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new OnlineCardFrame(inset);
    outer->addWidget(card);
    auto* column = new QVBoxLayout(card);
    column->setSpacing(spacing);
    return column;
}

void OnlineCardFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    AppDecorations::paintCardLarge(painter, QRectF(rect()).marginsRemoved(AppDecorations::cardMargins()));
}

QString onlineRgba(QColor colour, double opacity)
{
    colour.setAlphaF(float(opacity));
    return colour.name(QColor::HexArgb);
}

QWidget* onlineIconTile(const QString& icon, const QColor& colour, double opacity, int size, int radius)
{
    auto* tile = new QLabel;
    tile->setFixedSize(size, size);
    tile->setAlignment(Qt::AlignCenter);
    // The icon takes five ninths of the tile, rounded down: 22 px in a tile of 40.
    const int glyph = size * 5 / 9;
    tile->setPixmap(MaterialIcons::icon(icon, colour).pixmap(glyph, glyph));
    tile->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: %2px; }").arg(onlineRgba(colour, opacity)).arg(radius));
    return tile;
}

}  // namespace kiv
