// The painted cells' fonts: made once per style from the view's font, made again when it changes.

#include "features/system_management/widgets/cell_fonts.h"

#include <gtest/gtest.h>

namespace kiv::test {
namespace {

using Face = CellFonts::Face;

TEST(CellFonts, MadeOncePerStyleAndFollowingTheViewsFont)
{
    CellFonts fonts;
    QFont sans(QStringLiteral("DejaVu Sans"));
    sans.setPointSize(9);
    const QFont& label = fonts.font(sans, {12, true});
    EXPECT_EQ(label.pixelSize(), 12);
    EXPECT_TRUE(label.bold());
    EXPECT_FALSE(label.italic());
    EXPECT_EQ(label.family(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(&fonts.font(sans, {12, true}), &label);  // kept, not made again
    EXPECT_EQ(fonts.metrics(sans, {12, true}).height(), QFontMetrics(label).height());

    // More styles leave the earlier ones where they are (a paint holds them while it draws).
    const QFont& pin = fonts.font(sans, {12, true, Face::mono});
    for (int px = 6; px < 30; ++px)
        (void)fonts.font(sans, {px, false, Face::sans, true});
    EXPECT_EQ(&fonts.font(sans, {12, true}), &label);
    EXPECT_EQ(pin.families().value(0), QStringLiteral("DejaVu Sans Mono"));
    EXPECT_EQ(pin.styleHint(), QFont::Monospace);
    EXPECT_TRUE(fonts.font(sans, {10, false, Face::sans, true}).italic());

    // Another view font (a style or language switch): every style follows it.
    QFont serif(QStringLiteral("DejaVu Serif"));
    serif.setPointSize(9);
    const QFont& switched = fonts.font(serif, {12, true});
    EXPECT_EQ(switched.family(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(switched.pixelSize(), 12);
    QFont larger = serif;
    larger.setWeight(QFont::Light);
    EXPECT_EQ(fonts.font(larger, {11}).weight(), QFont::Normal);  // the style's weight wins
    larger.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    EXPECT_EQ(fonts.font(larger, {11}).letterSpacing(), 2);
}

}  // namespace
}  // namespace kiv::test
