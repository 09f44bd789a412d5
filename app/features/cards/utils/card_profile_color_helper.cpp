#include "card_profile_color_helper.h"

#include <array>
#include <cmath>
#include <utility>

namespace kiv {

namespace {
// Longer names first where a shorter one is contained in them (T50 before T5).
constexpr std::array<std::pair<const char*, QRgb>, 13> kKnownTypes = {{
    {"T-222", 0xFF3B82F6},
    {"T222", 0xFF3B82F6},
    {"T-333", 0xFFDC2626},
    {"T333", 0xFFDC2626},
    {"T-50", 0xFF7C3AED},
    {"T50", 0xFF7C3AED},
    {"T-77", 0xFF10B981},
    {"T77", 0xFF10B981},
    {"T1", 0xFF3B82F6},
    {"T2", 0xFF10B981},
    {"T3", 0xFF8B5CF6},
    {"T4", 0xFFF59E0B},
    {"T5", 0xFFEF4444},
}};

int channel(double value) { return static_cast<int>(std::lround(value * 255.0)); }

// HSL (hue in degrees, saturation and lightness 0..1) to opaque RGB, computed in double and each
// channel rounded (QColor's 16-bit path can be one off).
QRgb fromHsl(double hue, double saturation, double lightness)
{
    const double chroma = (1.0 - std::fabs(2.0 * lightness - 1.0)) * saturation;
    const double sector = hue / 60.0;
    const double secondary = chroma * (1.0 - std::fabs(std::fmod(sector, 2.0) - 1.0));
    const double match = lightness - chroma / 2.0;
    double r = 0, g = 0, b = 0;
    if (sector < 1) {
        r = chroma, g = secondary;
    } else if (sector < 2) {
        r = secondary, g = chroma;
    } else if (sector < 3) {
        g = chroma, b = secondary;
    } else if (sector < 4) {
        g = secondary, b = chroma;
    } else if (sector < 5) {
        r = secondary, b = chroma;
    } else {
        r = chroma, b = secondary;
    }
    return qRgb(channel(r + match), channel(g + match), channel(b + match));
}
}  // namespace

QRgb CardProfileColorHelper::getColor(const QString& name)
{
    const QString upper = name.toUpper();
    for (const auto& [text, colour] : kKnownTypes)
        if (upper.contains(QLatin1String(text)))
            return colour;
    unsigned x = 0;
    for (const QChar c : name)
        x ^= c.unicode();
    return fromHsl(static_cast<double>((x * 47u) % 360u), 0.65, 0.45);
}

}  // namespace kiv
