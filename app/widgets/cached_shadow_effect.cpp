#include "cached_shadow_effect.h"

#include <QGraphicsDropShadowEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QPaintDevice>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kiv {

namespace {

// The rows [first, last] around the middle one that are all alike.
struct AlikeRun {
    int first = 0;
    int last = -1;
};

AlikeRun outlineAlikeRows(const QImage& image)
{
    if (image.isNull())
        return {};
    const int height = image.height();
    const std::size_t bytes = std::size_t(image.width()) * sizeof(QRgb);
    AlikeRun run{height / 2, height / 2};
    const uchar* middle = image.constScanLine(run.first);
    while (run.first > 0 && std::memcmp(image.constScanLine(run.first - 1), middle, bytes) == 0)
        --run.first;
    while (run.last + 1 < height && std::memcmp(image.constScanLine(run.last + 1), middle, bytes) == 0)
        ++run.last;
    return run;
}

// The columns around the middle one that are all alike: in every row, the run of pixels equal to
// that row's middle one.
AlikeRun outlineAlikeColumns(const QImage& image)
{
    if (image.isNull())
        return {};
    const int width = image.width();
    AlikeRun run{0, width - 1};
    const int middle = width / 2;
    for (int y = 0, height = image.height(); y < height && run.first < run.last; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        int first = middle;
        while (first > run.first && line[first - 1] == line[middle])
            --first;
        int last = middle;
        while (last < run.last && line[last + 1] == line[middle])
            ++last;
        run = {first, last};
    }
    return run;
}

using ShadowCut = CachedShadowEffect::Sides;

ShadowCut shadowCutWithin(const AlikeRun& run, int margin, int scale)
{
    // Whole logical pixels, and an even count of them: Qt blurs at half size, and the pairs of
    // rows it averages stay the same ones.
    const int at = (run.first + margin + scale - 1) / scale * scale;
    const int room = run.last + 1 - margin - at;
    const int count = room / (2 * scale) * (2 * scale);
    return count > 0 ? ShadowCut{at, count} : ShadowCut{};
}

QImage outlineWithout(const QImage& image, ShadowCut rows, ShadowCut columns)
{
    if (rows.count == 0 && columns.count == 0)
        return image;
    QImage out(image.width() - columns.count, image.height() - rows.count, image.format());
    const std::size_t before = std::size_t(columns.at) * sizeof(QRgb);
    const std::size_t after = std::size_t(out.width() - columns.at) * sizeof(QRgb);
    for (int y = 0, height = out.height(); y < height; ++y) {
        const uchar* from = image.constScanLine(y < rows.at ? y : y + rows.count);
        uchar* to = out.scanLine(y);
        std::memcpy(to, from, before);
        std::memcpy(to + before, from + before + std::size_t(columns.count) * sizeof(QRgb), after);
    }
    out.setDevicePixelRatio(image.devicePixelRatio());
    return out;
}

QImage shadowStretched(const QImage& image, ShadowCut rows, ShadowCut columns)
{
    // The row and the column before each cut stand for the ones taken out.
    QImage out(image.width() + columns.count, image.height() + rows.count, image.format());
    const int width = image.width();
    for (int y = 0, height = out.height(); y < height; ++y) {
        const int fromY = y < rows.at ? y : (y < rows.at + rows.count ? rows.at - 1 : y - rows.count);
        const auto* from = reinterpret_cast<const QRgb*>(image.constScanLine(fromY));
        auto* to = reinterpret_cast<QRgb*>(out.scanLine(y));
        std::copy(from, from + columns.at, to);
        std::fill(to + columns.at, to + columns.at + columns.count, columns.count > 0 ? from[columns.at - 1] : 0);
        std::copy(from + columns.at, from + width, to + columns.at + columns.count);
    }
    return out;
}

}  // namespace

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
    const bool newSize = m_shadow.isNull() || source.size() != m_shadowFor || !qFuzzyCompare(pixelRatio, m_pixelRatio);
    if (newSize && stretchShadow(source.size(), pixelRatio)) {
        // A card growing by a line of text keeps its corners: its last shadow, stretched, stands
        // in for this turn, which lays out and paints the page. The next turn makes it from the
        // card again, in case the card's outline changed.
        if (!m_remakeAsked) {
            m_remakeAsked = true;
            QTimer::singleShot(0, this, [this] {
                m_remakeAsked = false;
                m_remakeDue = true;
                update();
            });
        }
    } else if (newSize || (m_stretched && m_remakeDue)) {
        makeShadow(source, pixelRatio);
    }
    painter->drawPixmap(source.topLeft() + m_shadowAt, m_shadow);
    drawSource(painter);
}

bool CachedShadowEffect::stretchShadow(const QSizeF& size, qreal pixelRatio)
{
    if (m_corners.isNull() || !qFuzzyCompare(pixelRatio, m_pixelRatio))
        return false;
    const int scale = std::max(1, qRound(pixelRatio));
    const int wider = int(size.width() - m_cornersFor.width()) * scale;
    const int taller = int(size.height() - m_cornersFor.height()) * scale;
    // Only along sides that were straight, and not shorter than the corners.
    if ((wider != 0 && m_columns.count == 0) || (taller != 0 && m_rows.count == 0) || m_columns.count + wider < 0 ||
        m_rows.count + taller < 0)
        return false;
    QImage shadow = shadowStretched(m_corners, {m_rows.at, m_rows.count + taller}, {m_columns.at, m_columns.count + wider});
    shadow.setDevicePixelRatio(pixelRatio);
    m_shadow = QPixmap::fromImage(shadow);
    m_shadowFor = size;
    m_stretched = true;
    m_remakeDue = false;
    return true;
}

void CachedShadowEffect::makeShadow(const QRectF& source, qreal pixelRatio)
{
    m_shadowFor = source.size();
    m_pixelRatio = pixelRatio;
    m_stretched = false;
    m_remakeDue = false;
    ++m_made;

    // The card's outline: its own pixels' coverage, in black.
    QPoint unused;
    QImage outline = sourcePixmap(Qt::LogicalCoordinates, &unused, QGraphicsEffect::NoPad)
                         .toImage()
                         .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int width = outline.width();
    for (int y = 0, height = outline.height(); y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(outline.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qRgba(0, 0, 0, qAlpha(line[x]));
    }
    outline.setDevicePixelRatio(pixelRatio);

    // Along a card's straight sides its outline's rows (and columns) are all alike, and so is the
    // shadow there. Blurring a large card whole took most of a frame: the shadow is made for the
    // outline with most of those rows and columns taken out, and they are put back into it.
    const int scale = std::max(1, qRound(pixelRatio));
    ShadowCut rows, columns;
    if (qFuzzyCompare(pixelRatio, qreal(scale))) {
        // Far enough from the corners for the blur (and its offset) not to reach them.
        const int margin = scale * (int(std::ceil(4 * m_blurRadius + std::max(std::abs(m_offset.x()), std::abs(m_offset.y())))) + 4);
        rows = shadowCutWithin(outlineAlikeRows(outline), margin, scale);
        columns = shadowCutWithin(outlineAlikeColumns(outline), margin, scale);
    }
    const QImage kept = outlineWithout(outline, rows, columns);
    const QSizeF keptSize = source.size() - QSizeF(columns.count / scale, rows.count / scale);
    const QRectF area = boundingRectFor(QRectF(QPointF(0, 0), keptSize)).toAlignedRect();
    const QPoint outlineAt = (-area.topLeft() * pixelRatio).toPoint();
    m_corners = shadowOf(kept, area, outlineAt, pixelRatio);
    m_cornersFor = source.size();
    m_rows = {rows.at + outlineAt.y(), rows.count};
    m_columns = {columns.at + outlineAt.x(), columns.count};
    QImage drawn = rows.count > 0 || columns.count > 0 ? shadowStretched(m_corners, {m_rows.at, m_rows.count}, {m_columns.at, m_columns.count})
                                                       : m_corners;
    drawn.setDevicePixelRatio(pixelRatio);
    m_shadow = QPixmap::fromImage(drawn);
    m_shadowAt = area.topLeft();
}

QImage CachedShadowEffect::shadowOf(const QImage& outline, const QRectF& area, QPoint outlineAt, qreal pixelRatio) const
{
    // Qt's own drop shadow of that outline, drawn once in a scene of its own.
    QGraphicsScene scene;
    auto* item = scene.addPixmap(QPixmap::fromImage(outline));
    auto* shadow = new QGraphicsDropShadowEffect;
    shadow->setColor(m_colour);
    shadow->setOffset(m_offset);
    shadow->setBlurRadius(m_blurRadius);
    item->setGraphicsEffect(shadow);
    QImage drawn((area.size() * pixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    drawn.setDevicePixelRatio(pixelRatio);
    drawn.fill(Qt::transparent);
    {
        QPainter p(&drawn);
        scene.render(&p, QRectF(QPointF(0, 0), area.size()), area);
    }

    // The scene drew the outline over its shadow; take the outline's black back out, so that
    // only the shadow is left (under the card's opaque pixels nothing shows anyway).
    const int outlineWidth = outline.width();
    const int outlineHeight = outline.height();
    for (int y = 0, height = drawn.height(), width = drawn.width(); y < height; ++y) {
        const int oy = y - outlineAt.y();
        if (oy < 0 || oy >= outlineHeight)
            continue;
        auto* line = reinterpret_cast<QRgb*>(drawn.scanLine(y));
        const auto* over = reinterpret_cast<const QRgb*>(outline.constScanLine(oy));
        for (int x = std::max(0, outlineAt.x()), end = std::min(width, outlineAt.x() + outlineWidth); x < end; ++x) {
            const int covered = qAlpha(over[x - outlineAt.x()]);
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
    return drawn;
}

}  // namespace kiv
