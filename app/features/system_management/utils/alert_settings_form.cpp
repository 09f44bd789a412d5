/*
 * Turns typed alert settings into numbers, with blanks trimmed and a default for text that does
 * not parse.
 */
#include "alert_settings_form.h"

#include "core/utils/number_text.h"

#include <algorithm>

namespace kiv {

int AlertSettingsForm::parseThreshold(const QString& text, int fallback)
{
    const std::optional<std::int64_t> value = NumberText::integer(text.trimmed());
    if (!value)
        return fallback;
    // Clamped while still 64 bits wide, then narrowed, so 5,000,000,000 becomes 100 instead of
    // wrapping.
    return int(std::clamp<std::int64_t>(*value, 1, 100));
}

int AlertSettingsForm::parseCooldown(const QString& text)
{
    const std::int64_t value = NumberText::integer(text.trimmed()).value_or(kCooldownDefault);
    return int(std::clamp<std::int64_t>(value, 1, 1440));
}

std::int64_t AlertSettingsForm::parseMaxSessions(const QString& text)
{
    return NumberText::integer(text.trimmed()).value_or(kMaxSessionsDefault);
}

}  // namespace kiv
