// When a printed code scans: whole printer dots a module, the quiet zone inside the code's room,
// the least module a scanner resolves; the card room each code gets and the size from which it
// scans; and PDF sheets read back with zbarimg against what the designer says of them.

#include "core/domain/cards/card_settings.h"
#include "core/isolates/card_code_room.h"
#include "core/isolates/code_fit.h"
#include "core/isolates/isolated_pdf_engine.h"
#include "features/cards/utils/card_code_warnings.h"
#include "support/pdf_probe.h"
#include "support/card_batch_fixture.h"
#include "support/test_helpers.h"

#include <gtest/gtest.h>

using namespace kiv;
using kiv::test::PdfProbe;

namespace {

constexpr int kQrV3 = 29;        // a login link of 8-digit PINs
constexpr int kCardCode = 255;   // "CARD" + a batch code + a sequence number

}  // namespace

TEST(CodeFit, WholeDotsQuietZoneAndLeastModule)
{
    const struct {
        const char* what;
        CodeKind kind;
        int modules;
        double roomPt;
        int dpi;
        int dots;
        bool readable;
    } cases[] = {
        // A QR code of 29 modules and 4 quiet ones each side is 37 modules across.
        {"QR, 111 dots: 3 a module", CodeKind::qr, kQrV3, 26.64, 300, 3, true},
        {"QR, 110 dots: 2 a module, 0.17 mm", CodeKind::qr, kQrV3, 26.6, 300, 2, false},
        {"QR at 600 dpi, 6 dots", CodeKind::qr, kQrV3, 26.64, 600, 6, true},
        {"QR at 600 dpi, 5 dots: 0.21 mm", CodeKind::qr, kQrV3, 24.0, 600, 5, false},
        {"QR wider than its room at one dot", CodeKind::qr, kQrV3, 8.0, 300, 0, false},
        {"QR, no resolution counts as 300 dpi", CodeKind::qr, kQrV3, 26.64, 0, 3, true},
        // A Code 128 of 255 modules and 10 quiet ones each side is 275 across.
        {"barcode, 825 dots: 3 a module", CodeKind::code128, kCardCode, 198.0, 300, 3, true},
        {"barcode, 824 dots: 2 a module", CodeKind::code128, kCardCode, 197.9, 300, 2, false},
        {"barcode at 600 dpi, 5 dots: 0.21 mm", CodeKind::code128, kCardCode, 165.0, 600, 5, true},
        {"barcode at 600 dpi, 4 dots: 0.17 mm", CodeKind::code128, kCardCode, 164.9, 600, 4, false},
        {"barcode at 203 dpi, 2 dots: 0.25 mm", CodeKind::code128, kCardCode, 195.1, 203, 2, true},
        {"barcode of the default card: 6.3 mm", CodeKind::code128, kCardCode, 19.8, 300, 0, false},
        {"no symbol", CodeKind::code128, 0, 100, 300, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CodeFit fit = CodeFit::of(c.kind, c.modules, c.roomPt, c.dpi);
        EXPECT_EQ(fit.dotsPerModule, c.dots);
        EXPECT_EQ(fit.readable, c.readable);
        EXPECT_NEAR(fit.moduleMm, c.dots * 25.4 / (c.dpi > 0 ? c.dpi : 300), 1e-9);
        if (c.modules <= 0)
            continue;
        // The least room that scans does, and one dot less does not.
        const double need = CodeFit::roomToScanPt(c.kind, c.modules, c.dpi);
        EXPECT_TRUE(CodeFit::of(c.kind, c.modules, need, c.dpi).readable) << need;
        EXPECT_FALSE(CodeFit::of(c.kind, c.modules, need - CodeFit::dotPt(c.dpi), c.dpi).readable) << need;
    }
}

TEST(CardCodeRoom, SizeFromWhichACodeScans)
{
    // Cells 100 pt high make a size setting one point of the QR code's side.
    const struct {
        const char* what;
        CodeKind kind;
        int modules;
        double size;
        QSizeF cell;
        int dpi;
        bool readable;
        std::optional<int> sizeToScan;
    } cases[] = {
        // 33 + 8 modules at 3 dots need 29.52 pt: a side of 27.52 pt inside the 1 pt padding.
        {"QR too small", CodeKind::qr, 33, 25, {400, 100}, 300, false, 28},
        {"QR from its size", CodeKind::qr, 33, 28, {400, 100}, 300, true, 28},
        {"QR on a card too low for it", CodeKind::qr, 33, 25, {400, 20}, 300, false, std::nullopt},
        {"QR at 600 dpi: 6 dots, no smaller", CodeKind::qr, 33, 25, {400, 100}, 600, false, 28},
        // 275 modules at 3 dots need 198 pt: a box four sizes wide.
        {"barcode too small", CodeKind::code128, kCardCode, 12, {400, 100}, 300, false, 50},
        {"barcode from its size", CodeKind::code128, kCardCode, 50, {400, 100}, 300, true, 50},
        {"barcode on a card too narrow", CodeKind::code128, kCardCode, 12, {200, 100}, 300, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CardCodeCheck check = c.kind == CodeKind::qr ? CardCodeRoom::checkQr(c.modules, c.size, c.cell, c.dpi)
                                                           : CardCodeRoom::checkBarcode(c.modules, c.size, c.cell, c.dpi);
        EXPECT_EQ(check.kind, c.kind);
        EXPECT_EQ(check.fit.readable, c.readable);
        EXPECT_EQ(check.sizeToScan, c.sizeToScan);
    }
    EXPECT_NEAR(CardCodeRoom::checkBarcode(kCardCode, 12, {200, 100}, 300).roomToScanMm, 198 * 25.4 / 72, 1e-9);
}

namespace {

struct Decoded {
    int qr = 0, barcodes = 0;
    bool pageCode = false;
};

Decoded decodeSheet(const PdfProbe& pdf, const PdfVoucherBatchParams& params, int renderDpi)
{
    const QStringList symbols = pdf.decode(1, renderDpi);
    Decoded d;
    for (const PdfCardEntry& card : params.cards) {
        const QString url = IsolatedPdfEngine::loginUrl(params.hotspotDns, card.username, card.password);
        d.qr += symbols.contains(QStringLiteral("QR-Code:") + url) ? 1 : 0;
        d.barcodes += symbols.contains(QStringLiteral("CODE-128:CARD") + IsolatedPdfEngine::sanitiseBatchId(params.batchId)
                                       + QString::number(*card.sequenceNumber))
            ? 1
            : 0;
    }
    d.pageCode = std::any_of(symbols.begin(), symbols.end(), [](const QString& s) { return s.startsWith("CODE-128:PAGE"); });
    return d;
}

}  // namespace

// Every code the designer does not warn about reads back from the printed sheet, at the
// printer's resolution and at twice it; the page code, which has no size setting, always does.
TEST(CardCodeSheets, CodesTheDesignerPassesScan)
{
    const auto sized = [](double qr, double barcode, int cols = 3, QString layout = QStringLiteral("{}")) {
        CardSettings s;
        s.qrSizePt = qr;
        s.barcodeSizePt = barcode;
        s.gridCols = cols;
        s.layoutJson = layout;
        return s;
    };
    const QString apart = QStringLiteral(R"({"qr":{"x":0.92,"y":0.5},"barcode":{"x":0.4,"y":0.6}})");
    const struct {
        const char* what;
        CardSettings settings;
        bool qrScans, barcodeScans;
    } cases[] = {
        {"default sheet", CardSettings(), false, false},
        {"large QR code", sized(70, 12), true, false},
        {"two columns, both codes at the sizes named", sized(60, 135, 2, apart), true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // One page of cards.
        const int cards = c.settings.gridCols * c.settings.gridRows;
        PdfVoucherBatchParams params = test::sampleCardBatch(cards, c.settings);
        CardCodeSheet sheet;
        sheet.cardTemplate.cardName = QStringLiteral("Gold");
        sheet.cardTemplate.passwordType = QStringLiteral("Numeric");
        sheet.cardTemplate.passwordLength = 8;
        sheet.settings = c.settings;
        sheet.hotspotDns = params.hotspotDns;
        const std::vector<CardCodeCheck> checks = CardCodeWarnings::check(sheet);
        ASSERT_EQ(checks.size(), 2u);
        EXPECT_EQ(checks[0].fit.readable, c.qrScans);
        EXPECT_EQ(checks[1].fit.readable, c.barcodeScans);

        const PdfProbe pdf(test::sync(IsolatedPdfEngine::generateVoucherBatchPaginated(params)).at(0));
        for (const int renderDpi : {300, 600}) {
            const Decoded d = decodeSheet(pdf, params, renderDpi);
            SCOPED_TRACE(testing::Message() << renderDpi << " dpi: " << d.qr << " QR codes, " << d.barcodes << " barcodes");
            if (c.qrScans)
                EXPECT_EQ(d.qr, cards);
            if (c.barcodeScans)
                EXPECT_EQ(d.barcodes, cards);
            EXPECT_TRUE(d.pageCode);
        }
    }
}
