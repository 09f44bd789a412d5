#include "app_decorations.h"

#include "core/theme/app_colors.h"

#include <QPainter>
#include <QtMath>

namespace kiv {

void AppDecorations::paintCardLarge(QPainter& p, const QRectF& card, double radius)
{
    const QRect whole = card.toRect();
    if (QRectF(whole) == card && paintNinePart(p, whole.marginsAdded(cardMargins()), cardLargeLook(radius)))
        return;
    paintCardLargeShapes(p, card, radius);
}

void AppDecorations::paintCardLargeShapes(QPainter& p, const QRectF& card, double radius)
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

NinePartLook AppDecorations::cardLargeLook(double radius)
{
    // Every layer's curve ends within the radius of the card's side, the shadow's 2 px lower; one
    // more pixel takes in the antialiased edge.
    const int corner = qCeil(radius) + 4;
    return {QStringLiteral("card-large:%1").arg(radius),
            cardMargins() + QMargins(corner, corner, corner, corner),
            AppColors::surface,
            [radius](QPainter& p, const QRect& frame) {
                paintCardLargeShapes(p, QRectF(frame).marginsRemoved(QMarginsF(cardMargins())), radius);
            }};
}

}  // namespace kiv
