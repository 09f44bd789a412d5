#include "app_decorations.h"

#include "core/theme/app_colors.h"

#include <QPainter>

namespace kiv {

void AppDecorations::paintCardLarge(QPainter& p, const QRectF& card, double radius)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Layers of faint black, each wider and lower: darkest along the card's edge.
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::shade(4));
    for (int i = 4; i >= 1; --i)
        p.drawRoundedRect(card.adjusted(-i, -i + 2, i, i + 2), radius + i, radius + i);
    p.setPen(QPen(AppColors::outline, 1));
    p.setBrush(AppColors::surface);
    p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.restore();
}

}  // namespace kiv
