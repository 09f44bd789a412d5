/*
 * Draws an antialiased circle that touches all four edges of a square pixmap.
 */
#include "colour_dot.h"

#include "core/theme/app_colors.h"

#include <QPainter>

namespace kiv {

QPixmap colourDot(const QColor& colour, int diameter)
{
    QPixmap pixmap(diameter, diameter);
    // A new pixmap's contents are undefined, so the corners need a fill first.
    pixmap.fill(AppColors::shade(0));
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QRectF(0, 0, diameter, diameter));
    return pixmap;
}

}  // namespace kiv
