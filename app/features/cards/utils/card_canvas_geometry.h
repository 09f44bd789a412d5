#pragma once
// Where the card designer draws: the card at its millimetre proportions inside the space the
// rulers leave, the ruler ticks, the 5 mm guide lines and the box of each element. Pure numbers
// in logical pixels, so the canvas only paints what this answers.

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <vector>

namespace kiv {

struct RulerTick {
    int mm = 0;
    double length = 0;  // from the card's edge outwards
    bool labelled = false;
};

class CardCanvasGeometry {
public:
    static constexpr double kRulerDepth = 18;
    static constexpr double kDefaultWidthMm = 85.6;
    static constexpr double kDefaultHeightMm = 54;
    static constexpr double kLongTick = 9.9;
    static constexpr double kShortTick = 5.04;
    static constexpr double kGuideStepMm = 5;

    // The card as large as `area` allows with the rulers' depth on every side, centred; a size
    // of 0 or less on either side gives the default card's proportions.
    static CardCanvasGeometry compute(const QSizeF& area, double cardWidthMm, double cardHeightMm);

    QRectF card;           // in the canvas
    double widthMm = 0;    // the millimetres the card stands for
    double heightMm = 0;
    double unit = 0;       // one hundredth of the card's height: element sizes count in it

    double pxPerMmX() const { return widthMm > 0 ? card.width() / widthMm : 0; }
    double pxPerMmY() const { return heightMm > 0 ? card.height() / heightMm : 0; }

    // One tick per whole millimetre from 0 to the side's integer part, inclusive.
    std::vector<RulerTick> ticksAcross() const { return ticks(widthMm); }
    std::vector<RulerTick> ticksDown() const { return ticks(heightMm); }
    // Guide lines every 5 mm strictly inside the card (never on its edges), in millimetres.
    std::vector<double> guidesAcrossMm() const { return guides(widthMm); }
    std::vector<double> guidesDownMm() const { return guides(heightMm); }

    // The centre of an element placed at fractions (x, y) of the card.
    QPointF centreOf(double x, double y) const;
    // A box of `size` centred on the element's place.
    QRectF elementBox(double x, double y, const QSizeF& size) const;
    // The symbol boxes: a QR code qrSizePt units square; a barcode 4 × barcodeSizePt units
    // across and barcodeSizePt units high.
    QSizeF qrSize(double qrSizePt) const { return {qrSizePt * unit, qrSizePt * unit}; }
    QSizeF barcodeSize(double barcodeSizePt) const { return {4 * barcodeSizePt * unit, barcodeSizePt * unit}; }
    // A text size: the element's points in card units, times the scale of all texts.
    double textPixelSize(double elementPt, double fontScale) const { return elementPt * unit * fontScale; }

    // An element's place after the pointer moved by (dx, dy) pixels: each fraction clamped to
    // 0..1; unchanged while the card has no size.
    QPointF dragged(double x, double y, double dx, double dy) const;

private:
    static std::vector<RulerTick> ticks(double sideMm);
    static std::vector<double> guides(double sideMm);
};

}  // namespace kiv
