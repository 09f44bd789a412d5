#include "cached_shadow_effect.h"

#include <QGraphicsDropShadowEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QPaintDevice>

#include <algorithm>

namespace kiv {

CachedShadowEffect::CachedShadowEffect(const QColor& colour, QPointF offset, qreal blurRadius, QObject* parent)
    : QGraphicsEffect(parent), m_colour(colour), m_offset(offset), m_blurRadius(blurRadius)
{
}

QRectF CachedShadowEffect::boundingRectFor(const QRectF& rect) const
{
    // As QGraphicsDropShadowEffect: the shadow may reach beyond the card by the blur radius.
    return rect.united(rect.translated(m_offset).adjusted(-m_blurRadius, -m_blurRadius, m_blurRadius, m_blurRadius));
}

void CachedShadowEffect::draw(QPainter* painter)
{
    const QRectF source = sourceBoundingRect(Qt::LogicalCoordinates);
    const qreal pixelRatio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    if (source.isEmpty()) {
        drawSource(painter);
        return;
    }
    if (m_shadow.isNull() || source.size() != m_shadowFor || !qFuzzyCompare(pixelRatio, m_pixelRatio))
        makeShadow(source, pixelRatio);
    painter->drawPixmap(source.topLeft() + m_shadowAt, m_shadow);
    drawSource(painter);
}

void CachedShadowEffect::makeShadow(const QRectF& source, qreal pixelRatio)
{
    m_shadowFor = source.size();
    m_pixelRatio = pixelRatio;
    ++m_made;

    // The card's outline: its own pixels' coverage, in black.
    QPoint unused;
    QImage outline = sourcePixmap(Qt::LogicalCoordinates, &unused, QGraphicsEffect::NoPad)
                         .toImage()
                         .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < outline.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(outline.scanLine(y));
        for (int x = 0; x < outline.width(); ++x)
            line[x] = qRgba(0, 0, 0, qAlpha(line[x]));
    }
    outline.setDevicePixelRatio(pixelRatio);

    // Qt's own drop shadow of that outline, drawn once in a scene of its own.
    QGraphicsScene scene;
    auto* item = scene.addPixmap(QPixmap::fromImage(outline));
    auto* shadow = new QGraphicsDropShadowEffect;
    shadow->setColor(m_colour);
    shadow->setOffset(m_offset);
    shadow->setBlurRadius(m_blurRadius);
    item->setGraphicsEffect(shadow);
    const QRectF area = boundingRectFor(QRectF(QPointF(0, 0), source.size())).toAlignedRect();
    QImage drawn((area.size() * pixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    drawn.setDevicePixelRatio(pixelRatio);
    drawn.fill(Qt::transparent);
    {
        QPainter p(&drawn);
        scene.render(&p, QRectF(QPointF(0, 0), area.size()), area);
    }

    // The scene drew the outline over its shadow; take the outline's black back out, so that
    // only the shadow is left (under the card's opaque pixels nothing shows anyway).
    const QPoint outlineAt = (-area.topLeft() * pixelRatio).toPoint();
    for (int y = 0; y < drawn.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(drawn.scanLine(y));
        const int oy = y - outlineAt.y();
        const QRgb* over = oy >= 0 && oy < outline.height() ? reinterpret_cast<const QRgb*>(outline.constScanLine(oy)) : nullptr;
        for (int x = 0; x < drawn.width(); ++x) {
            const int ox = x - outlineAt.x();
            const int covered = over && ox >= 0 && ox < outline.width() ? qAlpha(over[ox]) : 0;
            if (covered == 0)
                continue;
            if (covered == 255) {
                line[x] = 0;
                continue;
            }
            const int rest = 255 - covered;
            const auto undo = [rest](int v) { return std::clamp(v * 255 / rest, 0, 255); };
            const int alpha = undo(qAlpha(line[x]) - covered);
            line[x] = qRgba(std::min(undo(qRed(line[x])), alpha), std::min(undo(qGreen(line[x])), alpha),
                            std::min(undo(qBlue(line[x])), alpha), alpha);
        }
    }
    m_shadow = QPixmap::fromImage(drawn);
    m_shadowAt = area.topLeft();
}

}  // namespace kiv
