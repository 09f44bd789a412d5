#pragma once
// What the A4 sheet preview draws, in view pixels for a sheet W pixels wide: the page header
// with its scan codes, the card cells with their PINs, the card face and border colours, and
// each printed element's place, colour and size. Pure numbers and texts, so the preview widget
// only paints what this answers; the grid is the one the PDF engine prints with.

#include "core/domain/cards/card_print_options.h"
#include "core/domain/cards/card_settings.h"
#include "core/domain/cards/card_template.h"
#include "core/isolates/a4_grid_layout.h"
#include "core/isolates/card_layout.h"

#include <QColor>
#include <QRectF>
#include <QStringList>

#include <vector>

namespace kiv {

// What the host hands the preview.
struct A4PreviewInputs {
    CardTemplate cardTemplate;
    CardPrintOptions options;
    QStringList pins;  // the last run's, in generation order
    CardSettings settings;
    QString hotspotDns;  // the host the QR codes log in at
};

struct A4PreviewElement {
    CardElement element = CardElement::pin;
    QPointF at;          // fractions of the card's width and height
    QColor colour;
    // Texts: the label part (drawn lighter and thinner) and the value part; the PIN's value
    // is each cell's own. Sizes in view pixels.
    QString label;
    QString value;
    double fontPx = 0;
    bool isText() const { return element != CardElement::qr && element != CardElement::barcode; }
};

class A4PreviewGeometry {
public:
    static inline const QString kPlaceholderPin = QStringLiteral("000000000");
    static inline const QString kQrText = QStringLiteral("PREVIEW");
    static inline const QString kBarcodeText = QStringLiteral("CARD00000001");
    static constexpr double kHeaderHeightPt = 18;
    static constexpr double kQrFloorPx = 18;

    // `backgroundUsable`: the background path is set and a file is there now.
    static A4PreviewGeometry compute(const A4PreviewInputs& inputs, double sheetWidthPx, bool backgroundUsable);

    double scale = 0;  // view pixels per point
    A4GridLayout grid;  // in points
    int capacity = 0;   // columns × rows

    bool headerShown = false;
    QRectF headerBox;  // 18 pt high at (margin, margin)
    QString headerTitle;
    QString headerCards;
    QString headerBarcodeData;
    QString headerCode;
    double headerTitlePx = 0;
    double headerCardsPx = 0;
    double headerCodePx = 0;
    QSizeF headerBarcode;  // 200 × 13 pt
    double headerGapAfterText = 0;  // 8 pt
    double headerGapAfterBarcode = 0;  // 4 pt

    std::vector<QRectF> cells;  // row by row from the top left
    QStringList cellPins;       // one per cell
    double unit = 0;            // a hundredth of the cell height, in view pixels
    bool backgroundUsed = false;
    QColor face;
    QColor border;
    std::vector<A4PreviewElement> elements;  // the printed ones, in drawing order
    QSizeF qrBox;       // the white square: the code's side plus its 1 px padding on each side
    QSizeF barcodeBox;  // the white box, padding inside

    // The centre of an element in a cell.
    static QPointF centreIn(const QRectF& cell, const A4PreviewElement& element);
    // A box of `size` centred on the element's place.
    static QRectF boxIn(const QRectF& cell, const A4PreviewElement& element, const QSizeF& size);
    // The card colour with red, green and blue times 0.65, rounded; opaque.
    static QColor darkened(QColor colour);
};

}  // namespace kiv
