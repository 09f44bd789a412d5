#pragma once
// The room a card gives its QR code and its barcode, as the sheet prints them, and whether each
// scans there. Sizes follow their settings in hundredths of the card's height: the QR code's side
// is clamped to [4 pt, 95 % of the height] and sits in a white square 1 pt larger on each side;
// the barcode's white box is four times as wide as high, its height clamped to [4 pt, 85 % of the
// height] and its width to [8 pt, 95 % of the width]. A code and its quiet zone may fill the whole
// white area.

#include "code_fit.h"

#include <QSizeF>

#include <optional>

namespace kiv {

struct CardCodeCheck {
    CodeKind kind = CodeKind::qr;
    CodeFit fit;
    // The least whole size setting from which the code scans on this card; none when the card
    // cannot hold it at any size.
    std::optional<int> sizeToScan;
    // The room across the code needs to scan, in millimetres.
    double roomToScanMm = 0;
};

class CardCodeRoom {
public:
    static constexpr double kPaddingPt = 1;

    static double qrSidePt(double qrSizePt, double cellHeightPt);
    static QSizeF barcodeBoxPt(double barcodeSizePt, double cellWidthPt, double cellHeightPt);

    // `modules`: the symbol across without its quiet zone.
    static CardCodeCheck checkQr(int modules, double qrSizePt, const QSizeF& cellPt, int dpi);
    static CardCodeCheck checkBarcode(int modules, double barcodeSizePt, const QSizeF& cellPt, int dpi);
};

}  // namespace kiv
