#pragma once
// The rules of the card designer's settings column that are not painting: the automatic page
// layout, how typed numbers are read, the value labels and slider steps, the preview QR link,
// and when a colour counts as light.

#include "core/domain/cards/card_settings.h"

#include <QString>

#include <cstdint>

namespace kiv {

class CardDesignerRules {
public:
    static constexpr double kAutoMarginsPx = 59;
    static constexpr double kAutoSpacingPx = 24;
    static constexpr int kAutoDpi = 300;
    static constexpr int kAutoCols = 3;
    static constexpr int kAutoRows = 17;

    // On: the automatic margins, spacing, dpi and 3 × 17 grid; off: only the flag changes.
    static CardSettings withAutoLayout(const CardSettings& settings, bool on);

    // The text read as a whole number (a decimal number), or `current` when it is not one.
    static int readInteger(const QString& text, int current);
    static double readDecimal(const QString& text, double current);
    // The card size as the fields show it: one decimal ("65.0").
    static QString millimetreText(double mm);

    // "100%" for 1.0; the stored value, not clamped.
    static QString percentLabel(double fontScale);
    // "18pt".
    static QString pointLabel(double pt);

    // A slider's step for a value (clamped to the range) and the value of a step.
    static int sliderStep(double value, double min, double max, int divisions);
    static double sliderValue(int step, double min, double max, int divisions);

    // The link the preview QR code carries for a hotspot address: scheme (lower case only),
    // trailing slashes and a trailing "/login" removed.
    static QString previewLoginUrl(const QString& hotspotDns);

    // Relative luminance of an ARGB colour (sRGB, 0 black to 1 white); light colours get an
    // outline on white.
    static double relativeLuminance(std::uint32_t argb);
    static bool isLight(std::uint32_t argb) { return relativeLuminance(argb) > 0.8; }
};

}  // namespace kiv
