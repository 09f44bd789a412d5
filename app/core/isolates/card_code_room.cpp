/*
 * Turns size settings into points on a card and judges whether a code scans in the resulting room.
 * Both public checks hand `check` the room at the current setting, the largest room the card
 * allows and a function giving the room at any other setting, all derived from the same two sizing
 * methods.
 */
#include "card_code_room.h"

#include <algorithm>
#include <functional>

namespace kiv {

namespace {

// The lower bound wins when the bounds cross (cells too small for the codes).
double clampLowFirst(double value, double low, double high) { return std::max(low, std::min(value, high)); }

// The least whole size setting whose room, `room(size)`, lets the code scan; the room grows with
// the size up to `maxRoomPt`.
CardCodeCheck check(CodeKind kind, int modules, double roomPt, int dpi, double maxRoomPt,
                    const std::function<double(int)>& room)
{
    CardCodeCheck c;
    c.kind = kind;
    c.fit = CodeFit::of(kind, modules, roomPt, dpi);
    const double need = CodeFit::roomToScanPt(kind, modules, dpi);
    c.roomToScanMm = need * 25.4 / 72;
    // The fit and the needed room are already filled in here; only the size to scan stays empty.
    if (modules <= 0 || need > maxRoomPt + 1e-9)
        return c;
    for (int size = 1; size < 100000; ++size) {
        const double r = room(size);
        if (CodeFit::of(kind, modules, r, dpi).readable) {
            c.sizeToScan = size;
            break;
        }
        // Past the cap a larger setting gives the same room, so searching on cannot help.
        if (r >= maxRoomPt - 1e-9)
            break;
    }
    return c;
}

}  // namespace

double CardCodeRoom::qrSidePt(double qrSizePt, double cellHeightPt)
{
    return clampLowFirst(qrSizePt * cellHeightPt / 100, 4, 0.95 * cellHeightPt);
}

QSizeF CardCodeRoom::barcodeBoxPt(double barcodeSizePt, double cellWidthPt, double cellHeightPt)
{
    // For a cell 150 pt high, setting 12 gives 12 * 4 * 1.5 = 72 by 18 pt before clamping.
    const double s = cellHeightPt / 100;
    return {clampLowFirst(barcodeSizePt * 4 * s, 8, 0.95 * cellWidthPt),
            clampLowFirst(barcodeSizePt * s, 4, 0.85 * cellHeightPt)};
}

CardCodeCheck CardCodeRoom::checkQr(int modules, double qrSizePt, const QSizeF& cell, int dpi)
{
    const double h = cell.height();
    const auto room = [h](int size) { return qrSidePt(size, h) + 2 * kPaddingPt; };
    // The white padding counts as room: height 150 and setting 25 give 37.5 + 2 = 39.5 pt.
    return check(CodeKind::qr, modules, qrSidePt(qrSizePt, h) + 2 * kPaddingPt, dpi,
                 std::max(0.95 * h, 4.0) + 2 * kPaddingPt, room);
}

CardCodeCheck CardCodeRoom::checkBarcode(int modules, double barcodeSizePt, const QSizeF& cell, int dpi)
{
    const double w = cell.width(), h = cell.height();
    const auto room = [w, h](int size) { return barcodeBoxPt(size, w, h).width(); };
    return check(CodeKind::code128, modules, barcodeBoxPt(barcodeSizePt, w, h).width(), dpi,
                 std::max(0.95 * w, 8.0), room);
}

}  // namespace kiv
