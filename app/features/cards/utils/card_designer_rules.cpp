/*
 * Gathers stateless conversions for the settings column: settings in and out, typed text to
 * numbers, numbers to labels, slider positions both ways, and a colour to its brightness. Input
 * that can't be read falls back to the value passed in, so a half-typed field leaves the setting
 * as it was. sliderStep() and sliderValue() are inverses only when given the same range and
 * divisions.
 */
#include "card_designer_rules.h"

#include "core/utils/dart_format.h"
#include "features/cards/services/production_engine_service.h"

#include <algorithm>
#include <cmath>

namespace kiv {

CardSettings CardDesignerRules::withAutoLayout(const CardSettings& settings, bool on)
{
    CardSettings next = settings;
    next.autoLayout = on;
    if (on) {
        next.marginsPx = kAutoMarginsPx;
        next.spacingPx = kAutoSpacingPx;
        next.dpi = kAutoDpi;
        next.gridCols = kAutoCols;
        next.gridRows = kAutoRows;
    }
    return next;
}

int CardDesignerRules::readInteger(const QString& text, int current)
{
    bool ok = false;
    // Empty text, "12.5" and numbers beyond int all fail here and leave `current` in place.
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : current;
}

double CardDesignerRules::readDecimal(const QString& text, double current)
{
    bool ok = false;
    // QString reads in the C locale whatever the system's, so "85.6" is a number and "85,6" keeps
    // `current`.
    const double value = text.trimmed().toDouble(&ok);
    // "inf" and "nan" read as numbers but give no card size.
    return ok && std::isfinite(value) ? value : current;
}

QString CardDesignerRules::millimetreText(double mm)
{
    return DartFormat::toStringAsFixed(mm, 1);
}

QString CardDesignerRules::percentLabel(double fontScale)
{
    return QString::number(DartFormat::round(fontScale * 100)) + QLatin1Char('%');
}

QString CardDesignerRules::pointLabel(double pt)
{
    return QString::number(DartFormat::round(pt)) + QStringLiteral("pt");
}

int CardDesignerRules::sliderStep(double value, double min, double max, int divisions)
{
    // An empty range would divide by zero below, and an inverted one would break std::clamp's
    // precondition.
    if (max <= min || divisions <= 0)
        return 0;
    const double t = (std::clamp(value, min, max) - min) / (max - min);
    // Rounding absorbs floating-point error: 1.2 in 0.5 to 2.0 with 15 divisions is step 7, and
    // sliderValue() turns 7 back into 1.2.
    return int(std::lround(t * divisions));
}

double CardDesignerRules::sliderValue(int step, double min, double max, int divisions)
{
    if (divisions <= 0)
        return min;
    // The product is a double before the division, so no fraction is lost to integer arithmetic.
    return min + (max - min) * std::clamp(step, 0, divisions) / divisions;
}

QString CardDesignerRules::previewLoginUrl(const QString& hotspotDns)
{
    return QStringLiteral("http://") + ProductionEngineService::hotspotHostOf(hotspotDns)
        + QStringLiteral("/login?username=PREVIEW&password=PREVIEW");
}

double CardDesignerRules::relativeLuminance(std::uint32_t argb)
{
    const auto linear = [](std::uint32_t channel) {
        // The mask drops the higher channels left by the shift; alpha is never read.
        const double c = double(channel & 0xFF) / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    // The weights add up to 1, so white gives 1. Yellow reaches 0.9278 and passes isLight()'s 0.8,
    // while pure green stays at 0.7152.
    return 0.2126 * linear(argb >> 16) + 0.7152 * linear(argb >> 8) + 0.0722 * linear(argb);
}

}  // namespace kiv
