/*
 * Draws single lines of text and elides strings out of two hash tables that fill on first use.
 * drawText() hands what it does not lay out itself to QPainter; for the rest it finds or builds a
 * Line, then adds the rect's position while drawing, so a rect that only moves reuses its entry.
 * The pen's colour is no part of the key, as it is read from the painter at each draw. Each table
 * is emptied whole once it outgrows the limit.
 */
#include "text_layout_cache.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

namespace kiv {

namespace {
// Enough for every cell of a few tables; past it the cache starts again.
constexpr qsizetype kMostKept = 4000;

constexpr int kAlignmentFlags = Qt::AlignHorizontal_Mask | Qt::AlignVertical_Mask;

// What drawText does with an alignment of a direction: leading and trailing made left or right.
int visualAlignment(Qt::LayoutDirection direction, int flags)
{
    if (!(flags & Qt::AlignHorizontal_Mask))
        flags |= Qt::AlignLeft;
    // Right to left, AlignLeft becomes AlignRight, since both bits flip; AlignAbsolute then marks
    // the side as settled.
    if (!(flags & Qt::AlignAbsolute) && (flags & (Qt::AlignLeft | Qt::AlignRight))) {
        if (direction == Qt::RightToLeft)
            flags ^= (Qt::AlignLeft | Qt::AlignRight);
        flags |= Qt::AlignAbsolute;
    }
    return flags;
}

bool plainLine(const QString& text)
{
    if (text.isEmpty() || text.front().isSpace() || text.back().isSpace())
        return false;
    for (const QChar c : text)
        if (c == u'\n' || c == u'\r' || c == u'\t' || c == QChar(0x9c) || c == QChar::LineSeparator)
            return false;
    return true;
}
}  // namespace

// The line laid out as drawText lays it out: its offsets in the rect and its bounds.
struct TextLayoutCache::Line {
    QTextLayout layout;
    int flags = 0;
    double width = 0;
    double height = 0;
    double xoff = 0;
    double yoff = 0;
};

size_t qHash(const TextLayoutCache::Key& key, size_t seed)
{
    return qHashMulti(seed, key.text, key.font, key.direction, key.flags, key.size.width(), key.size.height());
}

TextLayoutCache::TextLayoutCache() = default;
TextLayoutCache::~TextLayoutCache() = default;

void TextLayoutCache::drawText(QPainter& painter, const QRectF& rect, int flags, const QString& text)
{
    if ((flags & ~kAlignmentFlags) || !plainLine(text)) {
        painter.drawText(rect, flags, text);
        return;
    }
    if (painter.pen().style() == Qt::NoPen)
        return;
    const QFont font = painter.font();
    Key key{text, font, int(painter.layoutDirection()), flags, rect.size()};
    // A new key gets an empty pointer here, so the size tested below already counts it.
    std::shared_ptr<Line>& line = m_lines[key];
    if (!line) {
        // Clearing destroys the entry `line` refers to, so the reference must not be used again:
        // the call starts over and builds the line in the empty table.
        if (m_lines.size() > kMostKept) {
            m_lines.clear();
            return drawText(painter, rect, flags, text);
        }
        line = std::make_shared<Line>();
        const Qt::LayoutDirection direction = painter.layoutDirection();
        line->flags = visualAlignment(direction, flags);
        QTextLayout& layout = line->layout;
        layout.setText(text);
        layout.setFont(font);
        QTextOption option;
        option.setTextDirection(direction);
        option.setAlignment(Qt::AlignLeft);
        layout.setTextOption(option);
        // Keeps the shaped glyphs after endLayout(), for later draws to reuse.
        layout.setCacheEnabled(true);
        layout.beginLayout();
        QTextLine l = layout.createLine();
        // Far wider than ordinary text, so that the line is not broken.
        l.setLineWidth(0x01000000);
        l.setPosition(QPointF(0, 0));
        line->height = l.ascent() + l.descent();
        line->width = l.naturalTextWidth();
        layout.endLayout();
        if (line->flags & Qt::AlignBottom)
            line->yoff = rect.height() - line->height;
        else if (line->flags & Qt::AlignVCenter)
            line->yoff = (rect.height() - line->height) / 2;
        const double advance = layout.lineAt(0).horizontalAdvance();
        if (line->flags & Qt::AlignRight)
            line->xoff = rect.width() - advance;
        else if (line->flags & Qt::AlignHCenter)
            line->xoff = (rect.width() - advance) / 2;
    }
    double boundsX = 0;
    if (line->flags & Qt::AlignRight)
        boundsX = rect.width() - line->width;
    else if (line->flags & Qt::AlignHCenter)
        boundsX = (rect.width() - line->width) / 2;
    const QRectF bounds(rect.x() + boundsX, rect.y() + line->yoff, line->width, line->height);
    // Only text that sticks out pays for save and restore: 120 wide, centred in a rect of 100, it
    // starts at -10 and is clipped.
    const bool clip = !rect.contains(bounds);
    if (clip) {
        painter.save();
        painter.setClipRect(rect, Qt::IntersectClip);
    }
    line->layout.lineAt(0).draw(&painter, QPointF(rect.x() + line->xoff, rect.y() + line->yoff));
    if (clip)
        painter.restore();
}

QString TextLayoutCache::elidedText(const QFont& font, const QString& text, int width)
{
    // The key type is shared with the lines: here the width stands in the flags field, and
    // direction and size stay constant.
    const Key key{text, font, 0, width, {}};
    if (const auto kept = m_elided.constFind(key); kept != m_elided.cend())
        return *kept;
    if (m_elided.size() > kMostKept)
        m_elided.clear();
    return *m_elided.insert(key, QFontMetrics(font).elidedText(text, Qt::ElideRight, width));
}

}  // namespace kiv
