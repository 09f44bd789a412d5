/*
 * Draws a wrapping grid of square tiles in one of two looks and turns a left click on a free tile
 * into tileTapped with its index. Painting, hit testing and tooltips all take a tile's place from
 * tileRect, so what is seen and what is clicked stay aligned. tileRect and heightForWidth both
 * count columns through columnsFor, which keeps the reported height in step with the layout.
 * Selection is part of the tile data: a click changes nothing here until setTiles brings new
 * tiles.
 */
#include "blueprint_tile_grid.h"

#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace kiv {

namespace {

const QColor kUsedFill{0xE5, 0xE7, 0xEB};
const QColor kUsedText{0x9C, 0xA3, 0xAF};
const QColor kSlotBorder{0xCB, 0xD5, 0xE1};

}  // namespace

BlueprintTileGrid::BlueprintTileGrid(Look look, QWidget* parent) : QWidget(parent), m_look(look)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setMouseTracking(true);
}

void BlueprintTileGrid::setTiles(std::vector<Tile> tiles)
{
    // Compared before the move overwrites the old tiles. The height depends on how many tiles
    // there are, not on their colour or state, so the layout is only asked again when the count
    // changes, while every call repaints.
    const bool countChanged = tiles.size() != m_tiles.size();
    m_tiles = std::move(tiles);
    if (countChanged)
        updateGeometry();
    update();
}

int BlueprintTileGrid::columnsFor(int width) const
{
    // n tiles need n sizes but only n - 1 gaps, so one gap is added before dividing: a width of
    // exactly three tiles and two gaps gives 3, one pixel less gives 2. The floor of 1 keeps
    // tileRect and heightForWidth from dividing by zero in a very narrow widget.
    return std::max(1, (width + kSpacing) / (kTileSize + kSpacing));
}

QRect BlueprintTileGrid::tileRect(int index) const
{
    const int columns = columnsFor(width());
    const int row = index / columns;
    const int column = index % columns;
    int x = column * (kTileSize + kSpacing);
    // Column 0 sits at the right edge here; hit testing follows because it uses the same
    // rectangle.
    if (layoutDirection() == Qt::RightToLeft)
        x = width() - x - kTileSize;
    // Room for the selection ring and shadow around the first row.
    return {x, 4 + row * (kTileSize + kSpacing), kTileSize, kTileSize};
}

int BlueprintTileGrid::tileAt(const QPoint& point) const
{
    for (int i = 0; i < int(m_tiles.size()); ++i)
        if (tileRect(i).contains(point))
            return i;
    // The point lies in a gap or past the last tile; callers must test for this before indexing
    // m_tiles.
    return -1;
}

int BlueprintTileGrid::heightForWidth(int width) const
{
    const int columns = columnsFor(width);
    // Rounds up: nine tiles in four columns make (9 + 3) / 4 = 3 rows with two gaps. The 8 below
    // is the 4 px tileRect leaves above the first row and as much under the last; without tiles
    // the height is 0.
    const int rows = (int(m_tiles.size()) + columns - 1) / columns;
    return rows <= 0 ? 0 : 8 + rows * kTileSize + (rows - 1) * kSpacing;
}

QSize BlueprintTileGrid::sizeHint() const
{
    const int width = 8 * (kTileSize + kSpacing) - kSpacing;
    return {width, heightForWidth(width)};
}

QSize BlueprintTileGrid::minimumSizeHint() const { return {kTileSize, kTileSize + 8}; }

bool BlueprintTileGrid::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int index = tileAt(help->pos());
        if (index >= 0)
            QToolTip::showText(help->globalPos(), m_tiles[std::size_t(index)].tooltip, this, tileRect(index));
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void BlueprintTileGrid::mouseReleaseEvent(QMouseEvent* event)
{
    const int index = tileAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index >= 0 && !m_tiles[std::size_t(index)].used)
        emit tileTapped(index);
}

void BlueprintTileGrid::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < int(m_tiles.size()); ++i) {
        const Tile& tile = m_tiles[std::size_t(i)];
        const QRectF r = QRectF(tileRect(i)).adjusted(1, 1, -1, -1);
        QPainterPath shape;
        shape.addRoundedRect(r, m_look == Look::swatch ? 10 : 8, m_look == Look::swatch ? 10 : 8);
        if (m_look == Look::swatch) {
            // A stronger shadow under the selected colour.
            QColor shadow = tile.colour;
            shadow.setAlphaF(tile.selected ? 0.45 : 0.18);
            p.fillPath(shape.translated(0, tile.selected ? 3 : 1.5), shadow);
            QColor fill = tile.colour;
            if (tile.used)
                fill.setAlphaF(0.3);
            // A used swatch gets opaque grey first and then its own colour at 30% over it, so it
            // looks faded but can still be told apart.
            p.fillPath(shape, tile.used ? kUsedFill : fill);
            if (tile.used)
                p.fillPath(shape, fill);
            if (tile.selected) {
                p.setPen(QPen(AppColors::white, 3));
                p.drawPath(shape);
            }
            const QString glyph = tile.used ? QStringLiteral("lock") : tile.selected ? QStringLiteral("check") : QString();
            if (!glyph.isEmpty())
                MaterialIcons::icon(glyph, AppColors::white).paint(&p, r.toRect().adjusted(10, 10, -10, -10));
        } else {
            // The alpha of 26 out of 255 tints a selected tile with about a tenth of its colour.
            p.fillPath(shape, tile.used ? kUsedFill : tile.selected ? QColor(tile.colour.red(), tile.colour.green(),
                                                                             tile.colour.blue(), 26)
                                                                    : AppColors::white);
            p.setPen(QPen(tile.used ? kUsedFill : tile.selected ? tile.colour : kSlotBorder, tile.selected ? 2.5 : 1));
            p.drawPath(shape);
            if (tile.used) {
                MaterialIcons::icon(QStringLiteral("lock"), kUsedText).paint(&p, r.toRect().adjusted(11, 11, -11, -11));
            } else {
                QFont f = font();
                f.setPixelSize(12);
                f.setBold(true);
                p.setFont(f);
                p.setPen(tile.selected ? tile.colour : AppColors::textStrong);
                p.drawText(r, Qt::AlignCenter, tile.label);
            }
        }
    }
}

}  // namespace kiv
