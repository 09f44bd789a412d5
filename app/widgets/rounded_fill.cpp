#include "rounded_fill.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QtMath>

namespace kiv {

void paintRoundedFill(QPainter& painter, const QRect& rect, qreal radius, const QColor& fill)
{
    if (rect.isEmpty())
        return;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QString key = QStringLiteral("kiv-rounded-fill:%1x%2:%3:%4:%5")
                            .arg(rect.width())
                            .arg(rect.height())
                            .arg(radius)
                            .arg(quint64(fill.rgba64()), 16, 16, QLatin1Char('0'))
                            .arg(ratio);
    QPixmap shape;
    if (!QPixmapCache::find(key, &shape)) {
        shape = QPixmap(qCeil(rect.width() * ratio), qCeil(rect.height() * ratio));
        shape.setDevicePixelRatio(ratio);
        shape.fill(Qt::transparent);
        QPainter p(&shape);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRect(QPoint(0, 0), rect.size()), radius, radius);
        p.end();
        QPixmapCache::insert(key, shape);
    }
    painter.drawPixmap(rect.topLeft(), shape);
}

}  // namespace kiv
