#pragma once
// The 15 preset slots T1–T15 of customized blueprints and the 15 identity colours of the
// blueprint picker. A slot, like a colour, belongs to one blueprint at a time; the blueprint
// under edit never locks its own.

#include "core/domain/cards/card_template.h"

#include <QSet>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace kiv {

struct KivPreset {
    std::int64_t slot = 0;
    std::int64_t dataLimit = 0;
    QString dataUnit;
    std::int64_t totalValidity = 0;  // hours
    std::int64_t activePeriod = 0;
    QString activePeriodUnit;
    double price = 0;
};

// In slot order, T1 first.
const std::vector<KivPreset>& kivPresets();

// In picker order.
inline constexpr std::array<std::uint32_t, 15> kBlueprintPalette = {
    0xFF7BA7C7, 0xFF3A7CA5, 0xFF1E3A5F, 0xFF0D1F33, 0xFF2ECC71, 0xFF1A7A4A, 0xFF0E4D30, 0xFF6B7280,
    0xFF374151, 0xFF111827, 0xFF7C3AED, 0xFF4C1D95, 0xFF800020, 0xFF0F766E, 0xFFC2410C,
};

// The slots held by customized blueprints other than the one with `editingId`.
QSet<std::int64_t> usedPresetSlots(const std::vector<CardTemplate>& templates, const std::optional<QString>& editingId);
// The colours held by blueprints other than the one with `editingId`.
QSet<std::uint32_t> usedBlueprintColours(const std::vector<CardTemplate>& templates,
                                         const std::optional<QString>& editingId);

}  // namespace kiv
