/*
 * Turns print settings and typed text into the figures of a run. Cell sizes are worked out in
 * pixels at the effective dpi, where margins and spacing are already given, and converted to
 * points at the end.
 */
#include "generate_run_layout.h"

#include <algorithm>

namespace kiv {

qint64 GenerateRunLayout::parseWhole(const QString& text)
{
    bool ok = false;
    // Decimals and values beyond 64 bits fail to read as well, and give 0.
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

GenerateRunLayout GenerateRunLayout::compute(const CardSettings& s, const QString& cardsPerPageText)
{
    GenerateRunLayout r;
    bool ok = false;
    const qint64 asked = cardsPerPageText.trimmed().toLongLong(&ok);
    // Clamped in 64 bits before the narrowing, so a huge number cannot wrap: "0" gives 1 and "500"
    // gives 120.
    r.cardsPerPage = int(std::clamp<qint64>(ok ? asked : kDefaultCardsPerPage, 1, kMaxCardsPerPage));
    r.columns = std::max(s.gridCols, 1);
    r.rows = std::max(s.gridRows, 1);
    const double dpi = s.effectiveDpi();
    // Gaps lie only between columns: three columns have two.
    const double columnGaps = r.columns > 1 ? (r.columns - 1) * s.spacingPx : 0;
    const double rowGaps = r.rows > 1 ? (r.rows - 1) * s.spacingPx : 0;
    double cellWidthPx = 0, cellHeightPx = 0;
    if (s.manualMode) {
        cellWidthPx = s.cardWidthMm * dpi / 25.4;
        cellHeightPx = s.cardHeightMm * dpi / 25.4;
    } else {
        // 210 × 297 mm is the A4 sheet.
        cellWidthPx = (210 * dpi / 25.4 - 2 * s.marginsPx - columnGaps) / r.columns;
        cellHeightPx = (297 * dpi / 25.4 - 2 * s.marginsPx - rowGaps) / r.rows;
    }
    // For a manual card the dpi cancels out: 85.6 mm is about 242.65 pt at any dpi. A margin in
    // pixels does depend on it: 59 at 300 dpi is 14.16 pt.
    const auto points = [dpi](double px) { return px * 72.0 / dpi; };
    r.cellWidthPt = points(cellWidthPx);
    r.cellHeightPt = points(cellHeightPx);
    r.marginPt = points(s.marginsPx);
    r.spacingPt = points(s.spacingPx);
    return r;
}

}  // namespace kiv
