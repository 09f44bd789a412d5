#pragma once
// QR codes and Code 128 symbols as 1-bit images with one pixel per module (a Code 128 symbol is
// one pixel high), to be scaled onto the sheet with lossless, uninterpolated rendering.

#include <QByteArray>
#include <QImage>
#include <QRect>

#include <vector>

namespace kiv {

class BarcodeSymbol {
public:
    // Throw std::runtime_error when the data cannot be encoded.
    static QImage qrCode(const QByteArray& data);
    static QImage code128(const QByteArray& data);

    // The dark modules of a symbol image as few rectangles, in modules: the dark runs of each
    // row, a run drawn down while the rows below repeat it.
    static std::vector<QRect> darkRuns(const QImage& symbol);
};

}  // namespace kiv
