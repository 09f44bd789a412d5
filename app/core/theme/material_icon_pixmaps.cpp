/*
 * Looks an icon up by name, colour, size and pixel ratio in one hash shared by all calls; a miss
 * paints it through MaterialIcons and stores the result.
 */
#include "material_icon_pixmaps.h"

#include "core/theme/material_icons.h"

#include <QHash>
#include <QPainter>

namespace kiv {

namespace {

struct PixmapKey {
    QString name;
    QRgb color;
    int px;
    qreal ratio;
    bool operator==(const PixmapKey&) const = default;
};

size_t qHash(const PixmapKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.name, key.color, key.px, key.ratio);
}

QHash<PixmapKey, QPixmap>& cache()
{
    static QHash<PixmapKey, QPixmap> pixmaps;
    return pixmaps;
}

}  // namespace

QPixmap MaterialIconPixmaps::pixmap(const QString& name, const QColor& color, int px, qreal devicePixelRatio)
{
    QHash<PixmapKey, QPixmap>& pixmaps = cache();
    const PixmapKey key{name, color.rgba(), px, devicePixelRatio};
    if (const auto found = pixmaps.constFind(key); found != pixmaps.constEnd())
        return *found;
    // Checked only on a miss, before the insert, so the count never passes 256; pixmaps already
    // handed out are copies and survive the clear.
    if (pixmaps.size() >= kLimit)
        pixmaps.clear();
    // Painted as a cell would paint the icon, at the screen's pixel density.
    QPixmap drawn(QSize(px, px) * devicePixelRatio);
    // With px 20 and ratio 1.5 the pixmap holds 30×30 device pixels, yet painting still uses 0 to
    // 20.
    drawn.setDevicePixelRatio(devicePixelRatio);
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    MaterialIcons::icon(name, color).paint(&painter, QRect(0, 0, px, px));
    // Ended before the copies below, since copying a pixmap still being painted on duplicates its
    // pixels instead of sharing them.
    painter.end();
    pixmaps.insert(key, drawn);
    return drawn;
}

int MaterialIconPixmaps::cachedCount()
{
    return int(cache().size());
}

}  // namespace kiv
