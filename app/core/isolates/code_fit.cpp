/*
 * Works out how large one module of a code can be when it must be a whole number of printer dots.
 * CodeFit::of goes from a given room to a module size and a verdict, and roomToScanPt goes the
 * other way, from the minimum module to the room needed. Both count the quiet zone on each side.
 */
#include "code_fit.h"

#include <algorithm>
#include <cmath>

namespace kiv {

namespace {

constexpr double kMmPerInch = 25.4;
constexpr double kPtPerInch = 72;
// Room computed from sizes in points lands a hair under a whole dot count.
constexpr double kSlack = 1e-6;

// Zero and negative resolutions fall back to 300, which also keeps dotPt from dividing by zero.
int effective(int dpi) { return dpi > 0 ? dpi : 300; }

}  // namespace

int CodeFit::quietModules(CodeKind kind) { return kind == CodeKind::qr ? 4 : 10; }

double CodeFit::minimumModuleMm(CodeKind kind) { return kind == CodeKind::qr ? kMinQrModuleMm : kMinBarModuleMm; }

double CodeFit::dotPt(int dpi) { return kPtPerInch / effective(dpi); }

double CodeFit::snapPt(double pt, int dpi) { return std::round(pt / dotPt(dpi)) * dotPt(dpi); }

CodeFit CodeFit::of(CodeKind kind, int modules, double roomPt, int dpi)
{
    dpi = effective(dpi);
    CodeFit fit;
    const int across = modules + 2 * quietModules(kind);
    if (modules <= 0 || roomPt <= 0)
        return fit;
    // A 29-module QR code is 37 across with its quiet zone; 60 pt at 300 dpi is 250 dots, so 6
    // dots a module, 1.44 pt or 0.508 mm.
    const auto dots = static_cast<long long>(std::floor(roomPt * dpi / kPtPerInch + kSlack));
    fit.dotsPerModule = static_cast<int>(dots / across);
    fit.modulePt = fit.dotsPerModule * dotPt(dpi);
    fit.moduleMm = fit.dotsPerModule * kMmPerInch / dpi;
    fit.readable = fit.dotsPerModule > 0 && fit.moduleMm + kSlack >= minimumModuleMm(kind);
    return fit;
}

double CodeFit::roomToScanPt(CodeKind kind, int modules, int dpi)
{
    dpi = effective(dpi);
    // Rounds up, since a partial dot cannot print: 0.25 mm at 300 dpi is 2.95 dots, so 3.
    const int dots = std::max(1, static_cast<int>(std::ceil(minimumModuleMm(kind) * dpi / kMmPerInch - kSlack)));
    return double(modules + 2 * quietModules(kind)) * dots * dotPt(dpi);
}

}  // namespace kiv
