/*
 * Looks up a cell's font and metrics by style among entries that all belong to one base font,
 * building an entry on its first request.
 */
#include "cell_fonts.h"

#include <QStringList>

namespace kiv {

const QFont& CellFonts::font(const QFont& base, Style style)
{
    return entry(base, style).font;
}

const QFontMetrics& CellFonts::metrics(const QFont& base, Style style)
{
    return entry(base, style).metrics;
}

const CellFonts::Entry& CellFonts::entry(const QFont& base, Style style)
{
    // Fonts that compare equal can still differ in which attributes were set explicitly, so the
    // resolve mask is compared too. Clearing the entries ends the references handed out before.
    if (!m_hasBase || base != m_base || base.resolveMask() != m_base.resolveMask()) {
        m_entries.clear();
        m_base = base;
        m_hasBase = true;
    }
    for (const Entry& e : m_entries)
        if (e.style == style)
            return e;
    QFont f = base;
    f.setPixelSize(style.px);
    f.setBold(style.bold);
    if (style.italic)
        f.setItalic(true);
    if (style.face == Face::mono) {
        f.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
        f.setStyleHint(QFont::Monospace);
    }
    m_entries.push_back({style, f, QFontMetrics(f)});
    return m_entries.back();
}

}  // namespace kiv
