#pragma once
// Everything the card sheet engine needs to print one batch: the template's printed values, the
// print layout (sizes in points), which elements are printed, the batch id, the hotspot host for
// the QR login links, the cards, and the fonts and images the engine fills in per chunk.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace kiv {

struct CardSettings;

struct PdfCardEntry {
    QString username;
    QString password;  // the PIN; empty for a blank cell
    std::optional<std::int64_t> sequenceNumber;

    // Fills the rest of a last page.
    static PdfCardEntry blank() { return {QString(), QString(), 0}; }
};

struct PdfVoucherBatchParams {
    std::optional<QString> networkName;
    std::int64_t cardType = 0;
    std::int64_t dataLimit = 0;
    QString dataUnit;
    std::int64_t totalValidity = 0;
    QString validityUnit;
    std::int64_t activePeriod = 0;
    QString activePeriodUnit;
    int colorRed = 0;
    int colorGreen = 0;
    int colorBlue = 0;
    double fontScale = 1.0;
    double pinFontPt = 18;
    double dataFontPt = 13;
    double networkFontPt = 14;
    double timeLimitFontPt = 13;
    double periodFontPt = 10;
    double typeFontPt = 10;
    double barcodeSizePt = 12;
    double qrSizePt = 25;
    std::optional<QString> globalBgPath;
    QString fontFamily = QStringLiteral("Default");
    QString bgFit = QStringLiteral("cover");
    QString layoutJson = QStringLiteral("{}");
    bool hasPresetSlot = false;
    int gridCols = 3;
    int gridRows = 17;
    double cardWidthPt = 0;
    double cardHeightPt = 0;
    double marginPt = 0;
    double spacingPt = 0;
    bool manualMode = false;
    // The printer's resolution: codes are drawn on whole dots of it.
    int dpi = 300;
    bool showLogo = true;
    bool showData = true;
    bool showNetwork = true;
    bool showType = true;
    bool showQr = true;
    bool showBarcode = true;
    bool showTimeLimit = true;
    bool showPeriod = true;
    QString batchId;
    QString hotspotDns;
    std::vector<PdfCardEntry> cards;

    // Filled by the engine for each chunk: the registered font families (empty: a generic sans
    // serif), the background file's bytes. The logo is the caller's.
    QString regularFontFamily;
    QString boldFontFamily;
    QByteArray backgroundBytes;
    QByteArray logoBytes;

    // Copies the print layout of a CardSettings: sizes, family, fit, layout, background path, the
    // grid inputs in points and the resolution.
    void applyPrintLayout(const CardSettings& settings);
    // The card colour from a template's ARGB value.
    void setCardColor(std::uint32_t argb);
};

}  // namespace kiv
