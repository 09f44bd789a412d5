/*
 * Paints rounded fills and outlines through one helper that keeps each finished shape in the
 * application-wide QPixmapCache. A repeated shape costs a lookup and a blit instead of an
 * antialiased path.
 */
#include "rounded_fill.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QPixmapCache>
#include <QtMath>

namespace kiv {

namespace {

// The shape drawn once per size, radius, colour, kind and pixel ratio, then blitted.
void paintRoundedShape(QPainter& painter, const QRect& rect, qreal radius, const QColor& color, bool outline)
{
    if (rect.isEmpty())
        return;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The key names everything that affects the pixels; a new drawing parameter must join it, or
    // calls would get each other's shapes. The position is left out, so equal shapes share one
    // pixmap wherever they stand.
    const QString key = QStringLiteral("kiv-rounded-%1:%2x%3:%4:%5:%6")
                            .arg(outline ? QStringLiteral("outline") : QStringLiteral("fill"))
                            .arg(rect.width())
                            .arg(rect.height())
                            .arg(radius)
                            .arg(quint64(color.rgba64()), 16, 16, QLatin1Char('0'))
                            .arg(ratio);
    QPixmap shape;
    if (!QPixmapCache::find(key, &shape)) {
        // Rounded up to whole device pixels: 101 px at a ratio of 1.25 is 126.25, so 127.
        shape = QPixmap(qCeil(rect.width() * ratio), qCeil(rect.height() * ratio));
        shape.setDevicePixelRatio(ratio);
        shape.fill(Qt::transparent);
        QPainter p(&shape);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(QPointF(0, 0), rect.size());
        if (outline) {
            p.setPen(QPen(color, 1));
            p.setBrush(Qt::NoBrush);
            // Half a pixel inwards, the one-pixel line falls wholly inside the pixmap.
            p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawRoundedRect(box, radius, radius);
        }
        // Painting has to end before the pixmap is shared with the cache.
        p.end();
        QPixmapCache::insert(key, shape);
    }
    painter.drawPixmap(rect.topLeft(), shape);
}

}  // namespace

void paintRoundedFill(QPainter& painter, const QRect& rect, qreal radius, const QColor& fill)
{
    paintRoundedShape(painter, rect, radius, fill, false);
}

void paintRoundedOutline(QPainter& painter, const QRect& rect, qreal radius, const QColor& line)
{
    paintRoundedShape(painter, rect, radius, line, true);
}

}  // namespace kiv
