/*
 * Fills the print parameters from stored settings and splits a packed colour into channels. The
 * grid comes from printGeometry() and the resolution from effectiveDpi(), while the sizes,
 * background and layout are copied directly. Cards, the batch id and the element switches are left
 * untouched.
 */
#include "pdf_voucher_batch_params.h"

#include "core/domain/cards/card_settings.h"

namespace kiv {

void PdfVoucherBatchParams::applyPrintLayout(const CardSettings& s)
{
    fontScale = s.fontScale;
    pinFontPt = s.pinFontPt;
    dataFontPt = s.dataFontPt;
    networkFontPt = s.networkFontPt;
    timeLimitFontPt = s.timeLimitFontPt;
    periodFontPt = s.periodFontPt;
    typeFontPt = s.typeFontPt;
    barcodeSizePt = s.barcodeSizePt;
    qrSizePt = s.qrSizePt;
    globalBgPath = s.globalBgPath;
    fontFamily = s.fontFamily;
    bgFit = s.bgFit;
    layoutJson = s.layoutJson;
    const CardPrintGeometry g = s.printGeometry();
    gridCols = g.gridCols;
    gridRows = g.gridRows;
    cardWidthPt = g.cardWidthPt;
    cardHeightPt = g.cardHeightPt;
    marginPt = g.marginPt;
    spacingPt = g.spacingPt;
    manualMode = g.manualMode;
    dpi = s.effectiveDpi();
}

// The alpha byte is dropped: 0xFF3366CC gives 51, 102 and 204.
void PdfVoucherBatchParams::setCardColor(std::uint32_t argb)
{
    colorRed = int((argb >> 16) & 0xFF);
    colorGreen = int((argb >> 8) & 0xFF);
    colorBlue = int(argb & 0xFF);
}

}  // namespace kiv
