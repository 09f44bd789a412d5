#pragma once
// Icon pixmaps drawn once and kept, for painted cells: a delegate draws the same few icons in
// every row of every repaint, and drawing an icon anew shapes its ligature each time. Pixmaps
// belong to the UI thread: call this only there.

#include <QColor>
#include <QPixmap>
#include <QString>

namespace kiv {

class MaterialIconPixmaps {
public:
    // MaterialIcons::icon(name, color) as a `px`-pixel square pixmap at `devicePixelRatio`.
    static QPixmap pixmap(const QString& name, const QColor& color, int px, qreal devicePixelRatio = 1.0);
    // How many pixmaps are kept (bounded: the cache starts afresh past kLimit).
    static int cachedCount();

    static constexpr int kLimit = 256;
};

}  // namespace kiv
