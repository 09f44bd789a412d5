/*
 * Supplies the fixed preset table and works out which slots and colours other blueprints already
 * hold, so that these can be kept from a second use.
 */
#include "kiv_preset.h"

namespace kiv {

const std::vector<KivPreset>& kivPresets()
{
    static const QString gb = QStringLiteral("GB");
    static const QString hours = QStringLiteral("Hours");
    static const QString days = QStringLiteral("Days");
    // In each row the total validity, in hours, spans the same time as the active period: slot 4
    // pairs 72 hours with 3 days.
    static const std::vector<KivPreset> presets = {
        {1, 1, gb, 1, 1, hours, 1.0},
        {2, 5, gb, 24, 1, days, 5.0},
        {3, 10, gb, 48, 2, days, 10.0},
        {4, 20, gb, 72, 3, days, 20.0},
        {5, 50, gb, 168, 7, days, 50.0},
        {6, 100, gb, 360, 15, days, 100.0},
        {7, 200, gb, 720, 30, days, 200.0},
        {8, 500, QStringLiteral("MB"), 2, 2, hours, 0.5},
        {9, 1, gb, 8, 8, hours, 2.0},
        {10, 2, gb, 12, 12, hours, 3.0},
        {11, 10, gb, 24, 24, hours, 15.0},
        {12, 30, gb, 72, 72, hours, 30.0},
        {13, 1, QStringLiteral("TB"), 720, 30, days, 500.0},
        {14, 5, gb, 48, 48, hours, 8.0},
        {15, 25, gb, 120, 5, days, 25.0},
    };
    return presets;
}

// Blueprints without a preset slot are skipped. Without an editing id, every held slot counts.
QSet<std::int64_t> usedPresetSlots(const std::vector<CardTemplate>& templates, const std::optional<QString>& editingId)
{
    QSet<std::int64_t> held;
    for (const CardTemplate& t : templates)
        if (t.kivTemplateId && (!editingId || t.id != *editingId))
            held.insert(*t.kivTemplateId);
    return held;
}

// Unlike a slot, a colour is present on every blueprint, so only the edited one is left out.
QSet<std::uint32_t> usedBlueprintColours(const std::vector<CardTemplate>& templates,
                                         const std::optional<QString>& editingId)
{
    QSet<std::uint32_t> colours;
    for (const CardTemplate& t : templates)
        if (!editingId || t.id != *editingId)
            colours.insert(t.cardColor);
    return colours;
}

}  // namespace kiv
