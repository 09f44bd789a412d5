// The rules that turn the alerts tab's texts into stored values.

#include "features/system_management/utils/alert_settings_form.h"

#include <gtest/gtest.h>

using namespace kiv;

// Each text goes through all three parsers and is compared with one row of the table. Thresholds
// are held to 1 to 100 and cooldowns to 1 to 1440, while session limits keep even 0 and -5. Text
// that is not a whole number gives the fallbacks 70, 30 and 200.
TEST(AlertSettingsForm, ParseTable)
{
    // Too long for a 64-bit integer, so it gives the fallbacks instead of the upper limits that
    // 2000 runs into.
    const QString digits25 = QStringLiteral("1234567890123456789012345");
    const struct {
        QString text;
        int threshold;  // with the fallback 70
        int cooldown;
        std::int64_t maxSessions;
    } cases[] = {
        {QStringLiteral("0"), 1, 1, 0},
        {QStringLiteral("250"), 100, 250, 250},
        {QStringLiteral(" 85 "), 85, 85, 85},
        {QStringLiteral("+7"), 7, 7, 7},
        {QStringLiteral("85.0"), 70, 30, 200},
        {QStringLiteral("abc"), 70, 30, 200},
        {QString(), 70, 30, 200},
        {digits25, 70, 30, 200},
        {QStringLiteral("2000"), 100, 1440, 2000},
        {QStringLiteral("-5"), 1, 1, -5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(AlertSettingsForm::parseThreshold(c.text, 70), c.threshold);
        EXPECT_EQ(AlertSettingsForm::parseCooldown(c.text), c.cooldown);
        EXPECT_EQ(AlertSettingsForm::parseMaxSessions(c.text), c.maxSessions);
    }
    // Each threshold falls back to its own default.
    EXPECT_EQ(AlertSettingsForm::parseThreshold(QStringLiteral("x"), AlertSettingsForm::kRamCritDefault), 88);
}
