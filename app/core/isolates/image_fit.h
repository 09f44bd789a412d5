#pragma once
// Where an image goes in a box for a stored fit: "contain" shows it whole, "fill" stretches it,
// anything else ("cover") covers the box and the caller clips to the box.

#include <QRectF>
#include <QSizeF>
#include <QString>

namespace kiv {

class ImageFit {
public:
    // Always the whole image's rectangle, so that a PDF writer keeps one copy of the image.
    static QRectF rectFor(const QSizeF& imageSize, const QRectF& box, const QString& fit);
};

}  // namespace kiv
