/*
 * Scales an image to a box and centres it; the "cover" result may reach past the box.
 */
#include "image_fit.h"

#include <algorithm>

namespace kiv {

QRectF ImageFit::rectFor(const QSizeF& size, const QRectF& box, const QString& fit)
{
    if (fit == QLatin1String("fill") || size.isEmpty())
        return box;
    // A 200x100 image in a 100x100 box gives ratios 0.5 and 1: "contain" yields 100x50, "cover"
    // 200x100.
    const double sx = box.width() / size.width(), sy = box.height() / size.height();
    const double scale = fit == QLatin1String("contain") ? std::min(sx, sy) : std::max(sx, sy);
    const QSizeF scaled = size * scale;
    return QRectF(box.center().x() - scaled.width() / 2, box.center().y() - scaled.height() / 2, scaled.width(),
                  scaled.height());
}

}  // namespace kiv
