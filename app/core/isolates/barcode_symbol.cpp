#include "barcode_symbol.h"

#include <zint.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace kiv {

namespace {

QImage encode(int symbology, const QByteArray& data, bool singleRow, int inputFlags = 0)
{
    std::unique_ptr<zint_symbol, decltype(&ZBarcode_Delete)> symbol(ZBarcode_Create(), &ZBarcode_Delete);
    if (!symbol)
        throw std::runtime_error("Out of memory for a barcode");
    symbol->symbology = symbology;
    symbol->input_mode = DATA_MODE | inputFlags;
    const int rc = ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(data.constData()),
                                   int(data.size()));
    if (rc >= ZINT_ERROR)
        throw std::runtime_error(std::string("Barcode could not be encoded: ") + symbol->errtxt);

    const int width = symbol->width;
    const int rows = singleRow ? 1 : symbol->rows;
    // Black first, then white: the order the PDF writer takes as a 1-bit mask painted with the pen,
    // instead of widening the symbol to 24-bit colour.
    QImage image(width, rows, QImage::Format_Mono);
    image.setColorCount(2);
    image.setColor(0, qRgb(0, 0, 0));
    image.setColor(1, qRgb(255, 255, 255));
    image.fill(1);
    for (int y = 0; y < rows; ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < width; ++x)
            if ((symbol->encoded_data[y][x >> 3] >> (x & 7)) & 1)
                line[x >> 3] &= uchar(~(0x80 >> (x & 7)));
    }
    return image;
}

}  // namespace

QImage BarcodeSymbol::qrCode(const QByteArray& data)
{
    // The library's faster search picks the same segments and mask for our login links (checked on
    // thousands of them, numeric and alphanumeric PINs, several hosts) at half the cost: most of
    // a sheet's time went to choosing QR masks.
    return encode(BARCODE_QRCODE, data, false, FAST_MODE);
}

QImage BarcodeSymbol::code128(const QByteArray& data)
{
    return encode(BARCODE_CODE128, data, true);
}

std::vector<QRect> BarcodeSymbol::darkRuns(const QImage& symbol)
{
    std::vector<QRect> done;
    // The runs of the row above, still open downwards, in order of their left edge.
    std::vector<QRect> open, next;
    const int width = symbol.width();
    const auto dark = [](const uchar* line, int x) { return !((line[x >> 3] >> (7 - (x & 7))) & 1); };
    for (int y = 0; y < symbol.height(); ++y) {
        const uchar* line = symbol.constScanLine(y);
        next.clear();
        std::size_t o = 0;
        for (int x = 0; x < width;) {
            if (!dark(line, x)) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < width && dark(line, x))
                ++x;
            while (o < open.size() && open[o].left() < start)
                done.push_back(open[o++]);
            if (o < open.size() && open[o].left() == start && open[o].width() == x - start) {
                open[o].setBottom(y);
                next.push_back(open[o++]);
            } else {
                next.push_back(QRect(start, y, x - start, 1));
            }
        }
        done.insert(done.end(), open.begin() + std::ptrdiff_t(o), open.end());
        open.swap(next);
    }
    done.insert(done.end(), open.begin(), open.end());
    return done;
}

}  // namespace kiv
