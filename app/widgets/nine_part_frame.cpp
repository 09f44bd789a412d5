#include "nine_part_frame.h"

#include <QCoreApplication>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QThread>

#include <algorithm>
#include <array>
#include <cmath>

namespace kiv {

namespace {

// The straight stretch of each side in the template, in pixels of the frame.
constexpr int kNinePartStretch = 64;
// The most device rows one piece copies. Where a copy cannot go straight (a clip that is not a
// rectangle, a pixel ratio above 1), Qt blends it as one span per row and hands 96 spans or more to
// its thread pool.
constexpr int kNinePartMostRows = 64;

bool isWholeNumber(qreal v)
{
    return v == std::round(v);
}

// One of the three runs of a frame along an axis: a corner, the straight stretch between the
// corners (made of copies of the template's stretch), the other corner.
struct NinePartRun {
    int at;  // in the frame
    int length;
    int from;  // in the template
    bool straight;
};

std::array<NinePartRun, 3> ninePartRuns(int length, int before, int after)
{
    return {{{0, before, 0, false},
             {before, length - before - after, before, true},
             {length - after, after, before + kNinePartStretch, false}}};
}

QPixmap ninePartTemplate(const NinePartLook& look, int ratio)
{
    const QString key = QStringLiteral("kiv-nine-part:%1@%2").arg(look.key).arg(ratio);
    QPixmap shape;
    if (QPixmapCache::find(key, &shape))
        return shape;
    const QMargins& c = look.corners;
    const QSize size(c.left() + kNinePartStretch + c.right(), c.top() + kNinePartStretch + c.bottom());
    shape = QPixmap(size * ratio);
    shape.setDevicePixelRatio(ratio);
    shape.fill(Qt::transparent);
    QPainter p(&shape);
    look.paint(p, QRect(QPoint(0, 0), size));
    p.end();
    QPixmapCache::insert(key, shape);
    return shape;
}

}  // namespace

bool paintNinePart(QPainter& painter, const QRect& frame, const NinePartLook& look)
{
    const QPaintDevice* device = painter.device();
    const QPaintEngine* engine = painter.paintEngine();
    // Pixmaps and their cache belong to the application's thread.
    const QCoreApplication* app = QCoreApplication::instance();
    if (!device || !engine || engine->type() != QPaintEngine::Raster || !app || QThread::currentThread() != app->thread())
        return false;
    const qreal ratio = device->devicePixelRatio();
    // From the painter's coordinates to the device's pixels, the pixel ratio included.
    const QTransform toDevice = painter.combinedTransform();
    const QMargins& c = look.corners;
    if (ratio < 1 || !isWholeNumber(ratio) || toDevice.type() > QTransform::TxScale || toDevice.m11() != ratio
        || toDevice.m22() != ratio || !isWholeNumber(toDevice.dx()) || !isWholeNumber(toDevice.dy())
        || painter.opacity() != 1.0
        || painter.compositionMode() != QPainter::CompositionMode_SourceOver || look.inside.alpha() != 255
        || frame.width() < c.left() + c.right() || frame.height() < c.top() + c.bottom())
        return false;

    const int scale = int(ratio);
    const QPixmap shape = ninePartTemplate(look, scale);
    const int band = std::max(1, kNinePartMostRows / scale);
    painter.save();
    // Whole pixels copied unscaled: antialiasing would only send each copy through the rasterizer.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (const NinePartRun& y : ninePartRuns(frame.height(), c.top(), c.bottom())) {
        for (const NinePartRun& x : ninePartRuns(frame.width(), c.left(), c.right())) {
            const bool inside = x.straight && y.straight;
            // A side along x comes in copies of the stretch; everything comes in bands of rows.
            const int stepX = x.straight && !inside ? kNinePartStretch : std::max(1, x.length);
            const int stepY = y.straight && !inside ? std::min(kNinePartStretch, band) : band;
            for (int dy = 0; dy < y.length; dy += stepY) {
                for (int dx = 0; dx < x.length; dx += stepX) {
                    const QRect target(frame.x() + x.at + dx, frame.y() + y.at + dy, std::min(stepX, x.length - dx),
                                       std::min(stepY, y.length - dy));
                    if (inside) {
                        painter.fillRect(target, look.inside);
                        continue;
                    }
                    const QPoint from(x.from + (x.straight ? 0 : dx), y.from + (y.straight ? 0 : dy));
                    painter.drawPixmap(target, shape, QRect(from * scale, target.size() * scale));
                }
            }
        }
    }
    painter.restore();
    return true;
}

}  // namespace kiv
