#pragma once
// How a QR code or a Code 128 symbol lands on a printer's dots. Every module is a whole number of
// dots at the sheet's resolution, the largest that lets the symbol and its quiet zone (4 modules
// round a QR code, 10 either side of a Code 128) fit the room given to it. A symbol scans when its
// module reaches what phone cameras and handheld scanners resolve on paper (0.25 mm for a QR
// module, 0.19 mm for a narrow bar); one that does not fit its room even at one dot a module does
// not scan. Pure arithmetic, shared by the sheet painter and the screens that warn about codes.

namespace kiv {

enum class CodeKind { qr, code128 };

struct CodeFit {
    static constexpr double kMinQrModuleMm = 0.25;
    static constexpr double kMinBarModuleMm = 0.19;

    int dotsPerModule = 0;  // 0: wider than its room even at one dot a module
    double modulePt = 0;    // one module, in points
    double moduleMm = 0;
    bool readable = false;

    // Quiet modules on each side of the symbol.
    static int quietModules(CodeKind kind);
    static double minimumModuleMm(CodeKind kind);
    // `modules`: the symbol across, without its quiet zone; `roomPt`: the room across for the
    // symbol and its quiet zone; `dpi`: the sheet's resolution (300 when 0 or less).
    static CodeFit of(CodeKind kind, int modules, double roomPt, int dpi);
    // The least room across, in points, in which the symbol scans.
    static double roomToScanPt(CodeKind kind, int modules, int dpi);
    // One printer dot in points.
    static double dotPt(int dpi);
    // The nearest dot boundary to a length in points.
    static double snapPt(double pt, int dpi);
};

}  // namespace kiv
