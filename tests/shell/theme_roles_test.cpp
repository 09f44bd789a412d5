// The root stylesheet is generated from the colour roles: every role it names resolves, and a
// role at an opacity becomes rgba().

#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace kiv;

TEST(ThemeRolesTest, RolesBecomeTheirColours)
{
    const struct {
        const char16_t* rules;
        const char* expected;
    } cases[] = {
        {u"color: $primary;", "color: #3B82F6;"},
        {u"background: $onAccent@38; border: 1px solid $outline;", "background: rgba(255, 255, 255, 38); border: 1px solid #E2E8F0;"},
        {u"background: $onSurfaceSubtle@0.25;", "background: rgba(148, 163, 184, 0.25);"},
        // An unknown role stays as written, so the rule is visibly broken rather than another colour.
        {u"color: $noSuchRole;", "color: $noSuchRole;"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppTheme::renderStyleSheet(QStringView(c.rules)), QString::fromUtf8(c.expected));
}

TEST(ThemeRolesTest, TheStylesheetNamesOnlyKnownRoles)
{
    const QString sheet = AppTheme::styleSheet();
    EXPECT_FALSE(sheet.contains(QLatin1Char('$'))) << sheet.mid(sheet.indexOf(QLatin1Char('$')), 40).toStdString();
    // A few rules that name roles, read back as the roles' colours.
    EXPECT_TRUE(sheet.contains(QStringLiteral("QWidget[role=\"page\"] { background: ") +
                               AppColors::background.name(QColor::HexRgb).toUpper()));
    EXPECT_TRUE(sheet.contains(QStringLiteral("QPushButton[variant=\"crimson\"] { background: ") +
                               AppColors::cardsAccent.name(QColor::HexRgb).toUpper()));
    EXPECT_EQ(AppTheme::palette().color(QPalette::WindowText), AppColors::onSurface);
}
