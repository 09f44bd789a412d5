/*
 * Judges a sheet's codes on five made-up cards and words the result. check() copies the sheet into
 * print parameters, builds sample entries from samplePins() and lets CardSheetPainter measure
 * them; texts() then turns the checks that failed into sentences. Nothing is kept between calls,
 * so a changed sheet needs a new check().
 */
#include "card_code_warnings.h"

#include "core/isolates/card_sheet_painter.h"
#include "core/isolates/isolated_pdf_engine.h"
#include "core/locale/app_strings.h"
#include "features/cards/services/pin_batch_generator.h"
#include "features/cards/services/production_engine_service.h"

#include <QDateTime>

#include <algorithm>
#include <stdexcept>

namespace kiv {

namespace {

constexpr int kSampleCards = 5;

QStringList samplePins(const CardCodeSheet& sheet)
{
    // Real PINs take precedence, at most the first five; the template's password type and length
    // matter only without them.
    if (!sheet.pins.isEmpty())
        return sheet.pins.mid(0, kSampleCards);
    const QString alphabet = PinBatchGenerator::alphabetFor(sheet.cardTemplate.passwordType);
    // Clamping before the narrowing keeps the int in range and gives a PIN of at least one
    // character.
    const int length = int(std::clamp<std::int64_t>(sheet.cardTemplate.passwordLength, 1, 64));
    // Letters and digits mixed, and one kind only: a QR code takes them in different modes.
    QString mixed, last;
    for (int i = 0; i < length; ++i) {
        // Steps of 11 from position 7, wrapped at the alphabet's end, spread the characters: 36 of
        // them would give positions 7, 18, 29, 4. The alphabet must not be empty, as its size is
        // the divisor.
        mixed += alphabet.at((i * 11 + 7) % alphabet.size());
        last += alphabet.back();
    }
    return {mixed, last};
}

}  // namespace

std::vector<CardCodeCheck> CardCodeWarnings::check(const CardCodeSheet& sheet)
{
    PdfVoucherBatchParams params;
    params.applyPrintLayout(sheet.settings);
    params.showQr = sheet.showQr;
    params.showBarcode = sheet.showBarcode;
    params.hotspotDns = sheet.hotspotDns;
    // A fixed date, time and suffix keep the clock out of the check, so a sheet is judged on the
    // same inputs each time.
    params.batchId = ProductionEngineService::productionBatchId(
        sheet.cardTemplate.cardName, QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59)), QStringLiteral("A1B2C3D4"));
    const QStringList pins = samplePins(sheet);
    std::vector<PdfCardEntry> samples;
    // Appending a 9 each round gives 9, 99, 999, 9999 and 99999, one number for each length.
    std::int64_t sequence = 9;
    // Fewer than five PINs are used in turn, so the two made-up ones alternate. samplePins()
    // returns at least one, which keeps the modulo valid.
    for (int i = 0; i < kSampleCards; ++i, sequence = sequence * 10 + 9)
        samples.push_back({pins.at(i % pins.size()), pins.at(i % pins.size()), sequence});
    try {
        return CardSheetPainter(std::move(params)).codeChecks(samples);
    } catch (const std::runtime_error&) {
        // A host too long for any QR code: the run reports it when it renders.
        return {};
    }
}

QStringList CardCodeWarnings::texts(const std::vector<CardCodeCheck>& checks, int dpi, const AppStrings& s)
{
    QStringList out;
    for (const CardCodeCheck& c : checks) {
        if (c.fit.readable)
            continue;
        const QString code = c.kind == CodeKind::qr ? s.cgCodeQr() : s.cgCodeBarcode();
        // With a size that would scan, the warning names it; otherwise it tells the room needed in
        // millimetres, to one decimal.
        if (c.sizeToScan)
            out << s.cgCodeTooSmall(code, dpi, *c.sizeToScan);
        else
            out << s.cgCodeNoRoom(code, dpi, QString::number(c.roomToScanMm, 'f', 1));
    }
    return out;
}

QString CardCodeWarnings::loginAddress(const QString& hotspotDns)
{
    return IsolatedPdfEngine::loginUrl(hotspotDns, QStringLiteral("PIN"), QStringLiteral("PIN"));
}

}  // namespace kiv
