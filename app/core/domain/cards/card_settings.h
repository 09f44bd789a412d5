#pragma once
// The print layout of a card sheet: page margin, card spacing, grid, fixed or page-filling card
// size, text sizes, font family, background and the element layout (a JSON text). Margin and
// spacing are pixels at the stored dpi; card sizes are millimetres; text and code sizes are
// points for a card 100 pt high.

#include <QString>

#include <optional>

namespace kiv {

// The inputs of A4GridLayout::compute, in points, as both the sheet preview and the PDF engine
// derive them from a CardSettings.
struct CardPrintGeometry {
    double cardWidthPt = 0;
    double cardHeightPt = 0;
    int gridCols = 1;
    int gridRows = 1;
    bool manualMode = false;
    double marginPt = 0;
    double spacingPt = 0;
};

struct CardSettings {
    std::optional<QString> globalBgPath;
    QString layoutJson = QStringLiteral("{}");
    double fontScale = 1.0;
    double pinFontPt = 18;
    double dataFontPt = 13;
    double networkFontPt = 14;
    double timeLimitFontPt = 13;
    double periodFontPt = 10;
    double typeFontPt = 10;
    double qrSizePt = 25;
    double barcodeSizePt = 12;
    bool dataInHeader = false;
    bool autoLayout = true;
    bool manualMode = false;
    double cardWidthMm = 65.3;
    double cardHeightMm = 15;
    double marginsPx = 59;
    double spacingPx = 24;
    int dpi = 300;
    int gridCols = 3;
    int gridRows = 17;
    QString fontFamily = QStringLiteral("Default");
    QString bgFit = QStringLiteral("cover");

    // The resolution that converts pixels to points: dpi, or 300 when it is 0 or less.
    int effectiveDpi() const { return dpi > 0 ? dpi : 300; }
    // Margin and spacing in points at the effective dpi, the card size in points, columns and
    // rows raised to 1.
    CardPrintGeometry printGeometry() const;

    bool operator==(const CardSettings&) const = default;
};

}  // namespace kiv
