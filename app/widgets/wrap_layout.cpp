/*
 * Lays items out in lines that break when the width is used up. One routine, doLayout, serves both
 * questions: heightForWidth runs it without placing anything, setGeometry runs it to move the
 * items, so both break the lines at the same places. Empty items, such as hidden widgets, take
 * neither room nor a gap.
 */
#include "wrap_layout.h"

#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace kiv {

WrapLayout::WrapLayout(int spacing, int runSpacing, bool spaceBetween, QWidget* parent)
    : QLayout(parent), m_spacing(spacing), m_runSpacing(runSpacing), m_spaceBetween(spaceBetween)
{
    setContentsMargins(0, 0, 0, 0);
}

void WrapLayout::setGaps(int spacing, int runSpacing)
{
    if (spacing == m_spacing && runSpacing == m_runSpacing)
        return;
    m_spacing = spacing;
    m_runSpacing = runSpacing;
    invalidate();
}

// The layout owns its items but not their widgets; takeAt returns null once the list is empty,
// which ends the loop.
WrapLayout::~WrapLayout()
{
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void WrapLayout::addItem(QLayoutItem* item) { m_items.append(item); }

QLayoutItem* WrapLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

int WrapLayout::heightForWidth(int width) const { return doLayout(QRect(0, 0, width, 0), false); }

// Any item may end up alone on a line, so the widest minimum is enough: minimums of 80x20 and
// 50x30 give 80x30 plus margins.
QSize WrapLayout::minimumSize() const
{
    QSize size;
    for (QLayoutItem* item : m_items)
        if (!item->isEmpty())
            size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize WrapLayout::sizeHint() const
{
    int width = 0;
    int height = 0;
    int visible = 0;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        // The first visible item adds no gap: widths 100 and 60 with spacing 8 ask for 168, all on
        // one line.
        width += hint.width() + (visible++ ? m_spacing : 0);
        height = std::max(height, hint.height());
    }
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

void WrapLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    doLayout(rect, true);
}

int WrapLayout::doLayout(const QRect& rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    struct Line {
        QList<QLayoutItem*> items;
        int width = 0;
        int height = 0;
    };
    QList<Line> lines;
    Line current;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        // An item wider than the area is cut to its width and so fits on a line of its own.
        const QSize hint = item->sizeHint().boundedTo(QSize(area.width(), QWIDGETSIZE_MAX));
        const int needed = current.items.isEmpty() ? hint.width() : current.width + m_spacing + hint.width();
        // A line's first item never breaks. In 200 px with spacing 10, items of 90, 90 and 50
        // reach 90, 190, then 250, so the third starts a new line.
        if (!current.items.isEmpty() && needed > area.width()) {
            lines.append(current);
            current = Line{};
        }
        current.width = current.items.isEmpty() ? hint.width() : current.width + m_spacing + hint.width();
        current.height = std::max(current.height, item->hasHeightForWidth() ? item->heightForWidth(hint.width()) : hint.height());
        current.items.append(item);
    }
    if (!current.items.isEmpty())
        lines.append(current);
    m_lines = int(lines.size());

    int y = area.top();
    for (const Line& line : lines) {
        if (apply) {
            const int spare = std::max(0, area.width() - line.width);
            const int gaps = int(line.items.size()) - 1;
            // With 190 of 200 px used by two items, the one gap grows by 10 and the second item
            // ends flush at 200.
            const double extra = m_spaceBetween && gaps > 0 ? double(spare) / gaps : 0;
            // Kept as a double so that fractions of a pixel add up across the gaps instead of
            // being lost at each.
            double x = area.left();
            for (QLayoutItem* item : line.items) {
                const QSize hint = item->sizeHint().boundedTo(QSize(area.width(), QWIDGETSIZE_MAX));
                const int h = std::min(line.height, item->hasHeightForWidth() ? item->heightForWidth(hint.width()) : hint.height());
                const QRect logical(int(x), y + (line.height - h) / 2, hint.width(), h);
                const Qt::LayoutDirection dir = parentWidget() ? parentWidget()->layoutDirection() : Qt::LeftToRight;
                // Positions are worked out left to right and mirrored only here.
                item->setGeometry(QStyle::visualRect(dir, area, logical));
                x += hint.width() + m_spacing + extra;
            }
        }
        y += line.height + m_runSpacing;
    }
    const QMargins m = contentsMargins();
    // The loop adds a run spacing after the last line too, taken off again here: lines of 30 and
    // 20 with 6 between give 56. Without items only the margins remain.
    return (lines.isEmpty() ? 0 : y - m_runSpacing - area.top()) + m.top() + m.bottom();
}

}  // namespace kiv
