#pragma once
// The fonts of painted cells, made from the view's font once and made again only when that font
// changes (a style or language switch). A delegate that builds its fonts per cell and per paint
// pays a font look-up for each, many times over a repaint of a page of rows.

#include <QFont>
#include <QFontMetrics>

#include <deque>

namespace kiv {

class CellFonts {
public:
    enum class Face { sans, mono };
    struct Style {
        int px = 12;
        bool bold = false;
        Face face = Face::sans;
        bool italic = false;
        bool operator==(const Style&) const = default;
    };

    // `base` at the style's pixel size, weight and face; the reference stays valid until the
    // next call with another base.
    const QFont& font(const QFont& base, Style style);
    const QFontMetrics& metrics(const QFont& base, Style style);

private:
    struct Entry {
        Style style;
        QFont font;
        QFontMetrics metrics;
    };
    const Entry& entry(const QFont& base, Style style);

    QFont m_base;
    bool m_hasBase = false;
    std::deque<Entry> m_entries;  // grows without moving: references stay valid
};

}  // namespace kiv
