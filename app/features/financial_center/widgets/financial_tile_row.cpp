/*
 * Places its tiles by hand, without a QLayout, asking FinancialTileRowLayout for columns, gap and
 * rectangles. lineHeights is the shared step: heightForWidth adds its results up to tell the
 * parent how tall the row must be, and place uses them to set the tiles' geometry, so both agree
 * for the same width.
 */
#include "financial_tile_row.h"

#include "features/financial_center/utils/financial_tiles.h"

#include <QEvent>
#include <QStyle>

#include <algorithm>

namespace kiv {

FinancialTileRow::FinancialTileRow(int maxCols, QWidget* parent) : QWidget(parent), m_maxCols(std::max(1, maxCols))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void FinancialTileRow::setTiles(const std::vector<QWidget*>& tiles)
{
    m_tiles = tiles;
    for (QWidget* tile : m_tiles) {
        tile->setParent(this);
        // setParent hides a widget, so it is shown again.
        tile->show();
    }
    updateGeometry();
    place();
}

std::vector<int> FinancialTileRow::lineHeights(int width) const
{
    const FinancialTileRowLayout layout = FinancialTileRowLayout::of(width, m_maxCols);
    const int count = int(m_tiles.size());
    // Only the cells' widths matter here, so the line heights passed in are zeros.
    const std::vector<QRect> cells = layout.rects(count, width, std::vector<int>(std::size_t(layout.lines(count)), 0));
    std::vector<int> heights(std::size_t(layout.lines(count)), 0);
    for (int i = 0; i < count; ++i) {
        const QWidget* tile = m_tiles[std::size_t(i)];
        const int w = cells[std::size_t(i)].width();
        const int h = tile->hasHeightForWidth() ? tile->heightForWidth(w) : tile->sizeHint().height();
        int& line = heights[std::size_t(i / layout.columns)];
        line = std::max(line, h);
    }
    return heights;
}

int FinancialTileRow::heightForWidth(int width) const
{
    const std::vector<int> heights = lineHeights(width);
    if (heights.empty())
        return 0;
    int total = 0;
    for (int h : heights)
        total += h;
    // Gaps lie only between lines; the empty case has returned above, as it would count minus one
    // gap.
    return total + FinancialTileRowLayout::of(width, m_maxCols).gap * int(heights.size() - 1);
}

QSize FinancialTileRow::sizeHint() const { return {700, heightForWidth(700)}; }

QSize FinancialTileRow::minimumSizeHint() const
{
    int widest = 0;
    for (const QWidget* tile : m_tiles)
        widest = std::max(widest, tile->minimumSizeHint().width());
    // At most two columns are asked for: five tiles with a widest minimum of 120 and four columns
    // allowed give 2 × 120 + 10 = 250.
    const int columns = std::min<int>(std::max<int>(1, int(m_tiles.size())), std::min(m_maxCols, 2));
    const int width = widest * columns + 10 * (columns - 1);
    return {width, heightForWidth(width)};
}

void FinancialTileRow::place()
{
    const std::vector<QRect> rects =
        FinancialTileRowLayout::of(width(), m_maxCols).rects(int(m_tiles.size()), width(), lineHeights(width()));
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (std::size_t i = 0; i < m_tiles.size(); ++i)
        m_tiles[i]->setGeometry(rtl ? QStyle::visualRect(Qt::RightToLeft, rect(), rects[i]) : rects[i]);
}

void FinancialTileRow::resizeEvent(QResizeEvent*) { place(); }

bool FinancialTileRow::event(QEvent* event)
{
    // A tile's height changed (its data): lay the lines out again.
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::LayoutDirectionChange) {
        updateGeometry();
        place();
    }
    return QWidget::event(event);
}

}  // namespace kiv
