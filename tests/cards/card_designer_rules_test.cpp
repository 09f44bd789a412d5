// The card designer's pure parts: canvas geometry, the element layout it reads and writes, and
// the rules of its settings column.

#include "features/cards/utils/card_canvas_geometry.h"
#include "features/cards/utils/card_design_layout.h"
#include "features/cards/utils/card_designer_rules.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace kiv;
using Json = nlohmann::ordered_json;

namespace {

// Drops tick lengths and labels so that a ruler's positions can be compared with range() in one
// step.
std::vector<int> tickMms(const std::vector<RulerTick>& ticks)
{
    std::vector<int> out;
    for (const RulerTick& t : ticks)
        out.push_back(t.mm);
    return out;
}

// The end is included when a step lands on it: range(5, 15, 5) gives 5, 10, 15. The step must be
// positive, or the loop would not end.
std::vector<int> range(int from, int to, int step = 1)
{
    std::vector<int> out;
    for (int i = from; i <= to; i += step)
        out.push_back(i);
    return out;
}

std::vector<double> asDoubles(const std::vector<int>& v)
{
    return {v.begin(), v.end()};
}

}  // namespace

TEST(CardCanvasGeometry, RulersAndGuidesFollowTheCardSize)
{
    // Ticks run to the last whole millimetre, edge included, while guides are 5 mm apart and stop
    // before the edge. A width of 65.3 keeps its guide at 65, which is 0.3 mm inside; a height of
    // 15 has a tick at 15 but guides only at 5 and 10.
    const struct {
        const char* what;
        double w, h;
        double wantWMm, wantHMm;
        int lastTickX, lastTickY;
        std::vector<double> guidesX, guidesY;
    } cases[] = {
        {"65.3 x 15", 65.3, 15, 65.3, 15, 65, 15, asDoubles(range(5, 65, 5)), {5, 10}},
        {"0 x 0 falls back", 0, 0, 85.6, 54, 85, 54, asDoubles(range(5, 85, 5)), asDoubles(range(5, 50, 5))},
        {"negative width", -3, 20, 85.6, 20, 85, 20, asDoubles(range(5, 85, 5)), {5, 10, 15}},
        {"a whole 20 mm side has no guide on its edge", 40, 20, 40, 20, 40, 20, {5, 10, 15, 20, 25, 30, 35}, {5, 10, 15}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CardCanvasGeometry g = CardCanvasGeometry::compute({600, 400}, c.w, c.h);
        // Each side falls back on its own: -3 x 20 becomes 85.6 x 20, and only 0 x 0 replaces
        // both.
        EXPECT_DOUBLE_EQ(g.widthMm, c.wantWMm);
        EXPECT_DOUBLE_EQ(g.heightMm, c.wantHMm);
        EXPECT_EQ(tickMms(g.ticksAcross()), range(0, c.lastTickX));
        EXPECT_EQ(tickMms(g.ticksDown()), range(0, c.lastTickY));
        EXPECT_EQ(g.guidesAcrossMm(), c.guidesX);
        EXPECT_EQ(g.guidesDownMm(), c.guidesY);
    }
}

TEST(CardCanvasGeometry, CardKeepsItsProportionsInsideTheRulers)
{
    // A wide area: the height limits the card.
    CardCanvasGeometry g = CardCanvasGeometry::compute({1000, 236}, 85.6, 54);
    // The rulers take 18 px on each side, so 236 - 36 leaves 200 px of height. The width follows
    // from the proportions, about 317 px, and the card is centred in the 1000 px that are free.
    EXPECT_DOUBLE_EQ(g.card.height(), 200);
    EXPECT_NEAR(g.card.width(), 200 * 85.6 / 54, 1e-9);
    EXPECT_NEAR(g.card.center().x(), 500, 1e-9);
    EXPECT_DOUBLE_EQ(g.card.top(), 18);
    EXPECT_DOUBLE_EQ(g.unit, 2);
    EXPECT_NEAR(g.pxPerMmY(), 200 / 54.0, 1e-9);

    // A narrow area: the width limits it; 0 x 0 draws at 85.6 : 54.
    g = CardCanvasGeometry::compute({207.6, 1000}, 0, 0);
    // Here 207.6 - 36 leaves 171.6 px of width, and the height becomes about 108 px.
    EXPECT_NEAR(g.card.width(), 171.6, 1e-9);
    EXPECT_NEAR(g.card.height(), 171.6 * 54 / 85.6, 1e-9);
    EXPECT_DOUBLE_EQ(g.card.left(), 18);

    const std::vector<RulerTick> ticks = g.ticksDown();
    // Ticks start at 0 and advance by 1 mm, so the index is also the millimetre. Those at 0 and 5
    // are labelled, the one at 1 is not.
    EXPECT_TRUE(ticks[0].labelled);
    // Measured against the 18 px ruler strip, the long tick is 55% and the short one 28%.
    EXPECT_DOUBLE_EQ(ticks[0].length, 9.9);
    EXPECT_FALSE(ticks[1].labelled);
    EXPECT_DOUBLE_EQ(ticks[1].length, 5.04);
    EXPECT_TRUE(ticks[5].labelled);
}

TEST(CardCanvasGeometry, ElementBoxesAndDragging)
{
    // The 36 px of rulers leave exactly 200 x 100, which already has the card's proportions. One
    // millimetre is then one pixel, and the sizes below can be checked by hand.
    const CardCanvasGeometry g = CardCanvasGeometry::compute({236, 136}, 200, 100);  // card 200 x 100 at (18, 18)
    // The fractions place the element's centre, not its corner: (18 + 100, 18 + 50) is (118, 68),
    // and half of 40 x 10 is subtracted from it.
    EXPECT_EQ(g.elementBox(0.5, 0.5, {40, 10}), QRectF(98, 63, 40, 10));
    EXPECT_EQ(g.qrSize(25), QSizeF(25, 25));
    // A barcode is four times as wide as it is high.
    EXPECT_EQ(g.barcodeSize(12), QSizeF(48, 12));
    EXPECT_DOUBLE_EQ(g.textPixelSize(18, 1.5), 27);

    // Past the right edge the centre stops on it; each axis clamps on its own.
    EXPECT_EQ(g.dragged(0.9, 0.5, 500, 10), QPointF(1, 0.6));
    EXPECT_EQ(g.dragged(0.1, 0.1, -50, -50), QPointF(0, 0));
    // A card without size does not move anything.
    EXPECT_EQ(CardCanvasGeometry::compute({10, 10}, 85.6, 54).dragged(0.3, 0.4, 5, 5), QPointF(0.3, 0.4));
}

TEST(CardDesignLayout, ReadingKeepsStoredEntriesAndAddsTheDefaults)
{
    const QStringList eight = CardDesignLayout::elementKeys();
    // Stored entries keep their order and missing elements follow in the default order. An unknown
    // key such as "logo" is kept, even without the usual members. One unusable entry for a known
    // element rejects the whole text, so "qr":7 also discards a valid pin.
    const struct {
        const char* what;
        const char* stored;
        QStringList wantKeys;
    } cases[] = {
        {"empty object", "{}", eight},
        {"pin only", R"({"pin":{"x":0.2,"y":0.3,"fontSize":18,"color":4278190080}})",
         QStringList{"pin", "network", "data", "timelimit", "period", "type", "qr", "barcode"}},
        {"extra logo first", R"({"logo":{"x":0.1,"y":0.9,"w":3},"qr":{"x":0.7,"y":0.6}})",
         QStringList{"logo", "qr", "network", "pin", "data", "timelimit", "period", "type", "barcode"}},
        {"not JSON", "{nope", eight},
        {"an array", "[1,2]", eight},
        {"an entry that is no object", R"({"pin":{"x":0.2},"qr":7})", eight},
        {"a member of the wrong type", R"({"pin":{"x":"left"}})", eight},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CardDesignLayout::parse(QString::fromUtf8(c.stored)).keys(), c.wantKeys);
    }

    // A damaged layout keeps none of its positions.
    EXPECT_EQ(CardDesignLayout::parse(R"({"pin":{"x":0.2},"qr":7})").field("pin"), CardDesignLayout::defaultField("pin"));
}

TEST(CardDesignLayout, WritingKeepsOrderValuesAndCarriedKeys)
{
    // The defaults written out in the printing order.
    const Json defaults = Json::parse(CardDesignLayout::parse("{}").toJsonText().toStdString());
    ASSERT_EQ(defaults.size(), 8u);
    // ordered_json keeps insertion order; the plain nlohmann json type sorts its keys and could
    // not show this.
    EXPECT_EQ(defaults.begin().key(), "network");
    EXPECT_EQ(defaults["pin"], Json::parse(R"({"x":0.5,"y":0.55,"fontSize":18.0,"color":4294967295})"));
    // Colours are stored as unsigned ARGB numbers: 4278190080 is 0xFF000000, opaque black, and the
    // pin's 4294967295 is 0xFFFFFFFF, opaque white. Neither fits a signed 32-bit integer.
    EXPECT_EQ(defaults["qr"]["color"], 4278190080u);

    // The stored pin keeps its place first and its values; "logo" goes back exactly as stored.
    const QString stored = R"({"logo":{"x":0.1,"y":0.9,"w":3},"pin":{"x":0.2,"y":0.3,"fontSize":18,"color":4278190080}})";
    CardDesignLayout layout = CardDesignLayout::parse(stored);
    EXPECT_EQ(layout.field("pin"), (LayoutField{0.2, 0.3, 18, 0xFF000000}));
    const Json written = Json::parse(layout.toJsonText().toStdString());
    EXPECT_EQ(written.begin().key(), "logo");
    // Comparing the dumped text also checks the member order and that nothing, such as a default
    // fontSize or color, was added.
    EXPECT_EQ(written["logo"].dump(), R"({"x":0.1,"y":0.9,"w":3})");
    EXPECT_EQ(std::next(written.begin()).key(), "pin");
    EXPECT_EQ(written["pin"]["x"], 0.2);

    // Moving an element changes only it; a missing key is ignored.
    layout.update("network", layout.field("network")->copyWith(1.0, std::nullopt));
    // An update replaces an existing entry and never inserts one, so a mistyped key cannot add an
    // element to the card.
    layout.update("absent", LayoutField{});
    const Json moved = Json::parse(layout.toJsonText().toStdString());
    EXPECT_EQ(moved["network"]["x"], 1.0);
    // The nullopt passed to copyWith means "leave as it is", so y keeps its default of 0.15.
    EXPECT_EQ(moved["network"]["y"], 0.15);
    EXPECT_FALSE(moved.contains("absent"));
    EXPECT_EQ(moved["logo"].dump(), R"({"x":0.1,"y":0.9,"w":3})");
}

TEST(CardDesignerRules, AutoLayoutAndTypedNumbers)
{
    // Each number differs from the value that auto layout sets, so a field it failed to overwrite
    // would show.
    CardSettings s;
    s.marginsPx = 10;
    s.spacingPx = 2;
    s.dpi = 150;
    s.gridCols = 4;
    s.gridRows = 5;
    s.autoLayout = false;

    const CardSettings on = CardDesignerRules::withAutoLayout(s, true);
    EXPECT_TRUE(on.autoLayout);
    EXPECT_EQ(std::tuple(on.marginsPx, on.spacingPx, on.dpi, on.gridCols, on.gridRows), std::tuple(59.0, 24.0, 300, 3, 17));
    const CardSettings off = CardDesignerRules::withAutoLayout(on, false);
    EXPECT_FALSE(off.autoLayout);
    // Switching off clears just the flag. The earlier 10, 150 and 4 x 5 are not remembered, and
    // the user goes on from the automatic values.
    EXPECT_EQ(std::tuple(off.marginsPx, off.dpi, off.gridCols, off.gridRows), std::tuple(59.0, 300, 3, 17));

    // Text that cannot be read returns the fallback passed in, 9 or 7.5. "2.5" is no integer and
    // gives 9 instead of being cut to 2. Qt parses "inf" and "nan" as doubles, so those need a
    // refusal of their own.
    const struct {
        const char* text;
        int wantInt;
        double wantDecimal;
    } cases[] = {
        {"4", 4, 4}, {" 12 ", 12, 12}, {"-2", -2, -2}, {"abc", 9, 7.5}, {"", 9, 7.5},
        {"2.5", 9, 2.5}, {"inf", 9, 7.5}, {"nan", 9, 7.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CardDesignerRules::readInteger(QString::fromUtf8(c.text), 9), c.wantInt);
        EXPECT_DOUBLE_EQ(CardDesignerRules::readDecimal(QString::fromUtf8(c.text), 7.5), c.wantDecimal);
    }
    EXPECT_EQ(CardDesignerRules::millimetreText(65), "65.0");
    EXPECT_EQ(CardDesignerRules::millimetreText(85.56), "85.6");
    EXPECT_EQ(CardDesignerRules::millimetreText(85.55), "85.5");  // 85.55 is stored just below itself
}

TEST(CardDesignerRules, LabelsAndSliderSteps)
{
    EXPECT_EQ(CardDesignerRules::percentLabel(1.0), "100%");
    EXPECT_EQ(CardDesignerRules::percentLabel(0.75), "75%");
    // The label shows the stored value even when it lies beyond the slider's maximum of 2.0.
    EXPECT_EQ(CardDesignerRules::percentLabel(2.5), "250%");
    EXPECT_EQ(CardDesignerRules::pointLabel(18), "18pt");
    // A half point rounds up, so the label can differ slightly from the stored size.
    EXPECT_EQ(CardDesignerRules::pointLabel(12.5), "13pt");

    EXPECT_EQ(CardDesignerRules::sliderStep(2.5, 0.5, 2.0, 30), 30);
    EXPECT_EQ(CardDesignerRules::sliderStep(0.1, 0.5, 2.0, 30), 0);
    // The arguments are value, minimum, maximum and number of steps: (1.0 - 0.5) / 1.5 * 30 is 10.
    // Values outside the range stop at the first or last step.
    EXPECT_EQ(CardDesignerRules::sliderStep(1.0, 0.5, 2.0, 30), 10);
    EXPECT_EQ(CardDesignerRules::sliderStep(18, 6, 36, 30), 12);
    // The inverse of sliderStep: 0.5 + 10 * 1.5 / 30 is 1.0. A step past the end, such as 99 of
    // 24, gives the maximum.
    EXPECT_DOUBLE_EQ(CardDesignerRules::sliderValue(10, 0.5, 2.0, 30), 1.0);
    EXPECT_DOUBLE_EQ(CardDesignerRules::sliderValue(50, 10, 60, 50), 60);
    EXPECT_DOUBLE_EQ(CardDesignerRules::sliderValue(99, 6, 30, 24), 30);
}

TEST(CardDesignerRules, PreviewLinkAndLightColours)
{
    const struct {
        const char* dns;
        const char* host;
    } cases[] = {
        {" https://192.168.88.1/login/ ", "192.168.88.1"},
        {"http://wifi.example//", "wifi.example"},
        {"HTTP://wifi.example", "HTTP://wifi.example"},
        {"hotspot.lan/login", "hotspot.lan"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dns);
        // The link starts with http even when the stored name says https, and a trailing "/login"
        // is removed first so that it does not appear twice.
        EXPECT_EQ(CardDesignerRules::previewLoginUrl(QString::fromUtf8(c.dns)),
                  QStringLiteral("http://") + QString::fromUtf8(c.host) + QStringLiteral("/login?username=PREVIEW&password=PREVIEW"));
    }

    EXPECT_TRUE(CardDesignerRules::isLight(0xFFFFFFFF));
    EXPECT_TRUE(CardDesignerRules::isLight(0xFFF3F4F6));
    // This amber counts as dark and the near-white grey above as light, so the limit lies between
    // the two.
    EXPECT_FALSE(CardDesignerRules::isLight(0xFFF59E0B));
    EXPECT_FALSE(CardDesignerRules::isLight(0xFF1E3A5F));
    EXPECT_NEAR(CardDesignerRules::relativeLuminance(0xFF000000), 0, 1e-12);
}
