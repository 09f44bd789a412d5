#pragma once
// The colours of the router cleaner and clean slate panels (red accent, dark fields, the slate's
// dark red, the veil over a running delete) and of the router tab's cards (connection, engine,
// gateway with its saved shade, hotspot settings).

#include "core/theme/app_colors.h"

#include <QString>

namespace kiv::AppColors {

inline constexpr QColor cleanerAccent = dangerAccent;
inline constexpr QColor cleanerPanel = darkSurfaceRaised;
inline constexpr QColor cleanerField = darkSurface;
inline constexpr QColor cleanerFieldBorder = darkTrack;
inline constexpr QColor cleanerSlatePanel{0x2A, 0x0E, 0x14};
inline constexpr QColor cleanerVeil{0x00, 0x00, 0x00, 0xA6};
inline constexpr QColor routerTabConnection = primary;
inline constexpr QColor routerTabEngine{0x67, 0x3A, 0xB7};
inline constexpr QColor routerTabGateway{0x00, 0x96, 0x88};
inline constexpr QColor routerTabGatewaySaved{0x00, 0x69, 0x5C};
inline constexpr QColor routerTabHotspot{0x9C, 0x27, 0xB0};

// A colour as a style sheet names it, its opacity included.
inline QString css(const QColor& c) { return c.name(QColor::HexArgb); }

}  // namespace kiv::AppColors
