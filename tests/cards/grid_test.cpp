/*
 * Checks the numbers a card sheet is printed from: the A4 grid, the cards in one PDF chunk, the
 * pixel settings converted to points, the layout JSON, and the stored print settings. The geometry
 * tests start from default settings, so a changed default for margin, spacing or card size moves
 * their expected values. The settings test is one long sequence on the shared preferences
 * instance, where each step builds on the keys written before it.
 */
#include "core/config/preferences.h"
#include "core/domain/cards/card_settings.h"
#include "core/isolates/a4_grid_layout.h"
#include "core/isolates/card_layout.h"
#include "core/isolates/isolated_pdf_engine.h"
#include "features/cards/services/card_print_settings_store.h"

#include <gtest/gtest.h>

using namespace kiv;

// The expected sizes follow from an A4 page of about 595.276 by 841.890 pt. Across, two margins
// and two gaps leave 595.276 - 28.32 - 11.52 = 555.436 pt, and a third of that is the 185.145 pt
// page-filling cell.
TEST(A4Grid, WorkedExamples)
{
    const CardPrintGeometry d = CardSettings().printGeometry();
    EXPECT_NEAR(d.marginPt, 14.16, 1e-9);
    EXPECT_NEAR(d.spacingPt, 5.76, 1e-9);
    EXPECT_NEAR(d.cardWidthPt, 185.102, 1e-3);
    EXPECT_NEAR(d.cardHeightPt, 42.520, 1e-3);

    // In manual mode the card size is kept and the counts give way. Seventeen rows of 42.520 pt
    // with 16 gaps of 5.76 pt take 815.0 pt, more than the 813.57 pt between the margins, so 16
    // rows remain and the header goes. Nine columns of 100 pt drop to five, since five take 523.04
    // pt of the 566.96 pt available and six would take 628.8. A card that doesn't fit even once
    // keeps the count asked for.
    const struct {
        const char* what;
        double cardH, cardW;
        int cols, rows;
        bool manual;
        int wantCols, wantRows;
        double cellW, cellH;
        bool header;
    } cases[] = {
        {"defaults, page-filling", d.cardHeightPt, d.cardWidthPt, 3, 17, false, 3, 17, 185.145, 41.201, true},
        {"default manual card drops the header", d.cardHeightPt, d.cardWidthPt, 3, 17, true, 3, 16, 185.102, 42.520, false},
        {"manual card that fits under the header", d.cardHeightPt, d.cardWidthPt, 3, 10, true, 3, 10, 185.102, 42.520, true},
        {"manual with no width is page-filling", d.cardHeightPt, 0, 3, 17, true, 3, 17, 185.145, 41.201, true},
        {"manual with negative height is page-filling", -5, d.cardWidthPt, 3, 17, true, 3, 17, 185.145, 41.201, true},
        {"card wider than the page keeps the columns", 40, 700, 3, 5, true, 3, 5, 700, 40, true},
        {"card taller than the page keeps the rows", 900, 100, 2, 4, true, 2, 4, 100, 900, false},
        {"too many columns are reduced", 40, 100, 9, 5, true, 5, 5, 100, 40, true},
        {"zero or negative grid counts as one", d.cardHeightPt, d.cardWidthPt, 0, -3, false, 1, 1, 566.9556, 792.5698, true},
    };
    for (const auto& c : cases) {
        const A4GridLayout g = A4GridLayout::compute(c.cardH, c.cardW, c.cols, c.rows, c.manual, d.marginPt, d.spacingPt);
        EXPECT_EQ(g.gridCols, c.wantCols) << c.what;
        EXPECT_EQ(g.gridRows, c.wantRows) << c.what;
        EXPECT_NEAR(g.cellWidthPt, c.cellW, 1e-3) << c.what;
        EXPECT_NEAR(g.cellHeightPt, c.cellH, 1e-3) << c.what;
        EXPECT_EQ(g.showHeader, c.header) << c.what;
        // The header takes 21 pt below the top margin: 14.16 + 21 = 35.16. Without it the grid
        // starts at the margin itself.
        EXPECT_NEAR(g.gridTop(), c.header ? 35.16 : 14.16, 1e-9) << c.what;
    }
}

// A chunk is the largest multiple of the page capacity up to 500, so no page is split between
// chunks: 500 / 51 gives 9 pages, or 459 cards. A page holding more than 500 still makes one
// chunk, as 600 does, and a capacity of 0 counts as 1.
TEST(A4Grid, ChunksHoldWholePagesOfAtMost500Cards)
{
    const std::pair<int, int> cases[] = {{51, 459}, {48, 480}, {1, 500}, {500, 500}, {251, 251}, {600, 600}, {0, 500}};
    for (const auto& [capacity, chunk] : cases)
        EXPECT_EQ(IsolatedPdfEngine::chunkSize(capacity), chunk) << capacity;
}

// The margin is 59 pixels, so 59 * 72 / 300 = 14.16 pt, while at 72 dpi a pixel is a point and it
// stays 59. A column count of 0 is raised to 1 here, before the grid is computed.
TEST(CardSettingsGeometry, DpiOfZeroOrLessConvertsAt300)
{
    for (const int dpi : {0, -72, 300}) {
        CardSettings s;
        s.dpi = dpi;
        s.gridCols = 0;
        const CardPrintGeometry g = s.printGeometry();
        EXPECT_NEAR(g.marginPt, 14.16, 1e-9) << dpi;
        EXPECT_NEAR(g.spacingPt, 5.76, 1e-9) << dpi;
        EXPECT_EQ(g.gridCols, 1);
    }
    CardSettings s;
    s.dpi = 72;
    EXPECT_DOUBLE_EQ(s.printGeometry().marginPt, 59);
}

// Text that is empty, malformed, or valid JSON but not an object reads like an empty object
// instead of failing.
TEST(CardLayoutJson, MissingElementsAndMembersTakeDefaults)
{
    for (const char* text : {"{}", "", "not json", "[1,2]", "null"}) {
        const CardLayout layout = CardLayout::parse(QString::fromLatin1(text));
        for (CardElement e : kAllCardElements) {
            const CardElementPlacement want = CardLayout::defaultPlacement(e);
            EXPECT_EQ(layout.at(e).x, want.x) << text;
            EXPECT_EQ(layout.at(e).y, want.y) << text;
            EXPECT_EQ(layout.at(e).color, want.color) << text;
        }
    }
    EXPECT_EQ(CardLayout::defaultPlacement(CardElement::qr).color, 0xFF000000u);
    EXPECT_EQ(CardLayout::defaultPlacement(CardElement::pin).y, 0.55);

    // An element that is present but incomplete doesn't fall back to its own default placement.
    // The pin has x only, so y becomes 0.5, not the 0.55 of an absent pin. A colour that isn't an
    // integer, such as 1.5, gives white.
    const CardLayout layout = CardLayout::parse(QStringLiteral(
        R"({"pin":{"x":0.2},"data":{"x":0.1,"y":0.9,"color":4278255360},"type":{"color":1.5},"qr":{"x":0.3,"y":0.4}})"));
    EXPECT_EQ(layout.at(CardElement::pin).x, 0.2);
    EXPECT_EQ(layout.at(CardElement::pin).y, 0.5);
    EXPECT_EQ(layout.at(CardElement::pin).color, 0xFFFFFFFFu);
    EXPECT_EQ(layout.at(CardElement::data).color, 0xFF00FF00u);
    EXPECT_EQ(layout.at(CardElement::type).color, 0xFFFFFFFFu);
    EXPECT_EQ(layout.at(CardElement::qr).color, 0xFFFFFFFFu);  // not read for codes
    EXPECT_EQ(layout.at(CardElement::network).y, 0.15);         // absent: the default element
}

TEST(CardPrintSettings, GlobalAndTemplateSetsAndTheBackgroundPath)
{
    Preferences& prefs = Preferences::instance();
    // Holds only while no print settings are stored yet, so it has to run before the first save.
    EXPECT_EQ(CardPrintSettingsStore::load(prefs), CardSettings());

    CardSettings global;
    global.gridCols = 4;
    global.gridRows = 10;
    global.autoLayout = false;
    global.marginsPx = 30.5;
    global.fontFamily = QStringLiteral("Oswald");
    global.layoutJson = QStringLiteral(R"({"pin":{"x":0.4,"y":0.5,"fontSize":18.0,"color":4294967295}})");
    global.globalBgPath = QStringLiteral("/ignored/for/the/global/set.png");
    CardPrintSettingsStore::saveToPrefix(prefs, CardPrintSettingsStore::kGlobalPrefix, global);
    EXPECT_EQ(prefs.getInt(QStringLiteral("pdf_grid_cols")), 4);
    EXPECT_EQ(prefs.getBool(QStringLiteral("pdf_auto_layout")), false);
    EXPECT_EQ(prefs.getDouble(QStringLiteral("pdf_margins_px")), 30.5);
    EXPECT_EQ(prefs.getString(QStringLiteral("pdf_font_family")), "Oswald");
    // Counted before the template keys below are written, since their names contain the same text
    // and would raise the number.
    EXPECT_EQ(prefs.keys().filter(QStringLiteral("pdf_")).size(), 22);

    CardSettings wantGlobal = global;
    // The global set has no background path of its own, so the saved one must not come back on
    // load.
    wantGlobal.globalBgPath.reset();
    EXPECT_EQ(CardPrintSettingsStore::load(prefs), wantGlobal);

    // A template without a set of its own reads the global set, but its own background path.
    CardPrintSettingsStore::saveCardBackground(prefs, QStringLiteral("t1"), QStringLiteral("/bg/gold.png"));
    CardSettings t1 = CardPrintSettingsStore::load(prefs, QStringLiteral("t1"));
    EXPECT_EQ(t1.gridCols, 4);
    EXPECT_EQ(t1.globalBgPath, "/bg/gold.png");

    // With its own "font_scale" key it reads its own set; other missing keys take defaults.
    prefs.setDouble(QStringLiteral("pdf_card_t1_font_scale"), 1.25);
    t1 = CardPrintSettingsStore::load(prefs, QStringLiteral("t1"));
    EXPECT_EQ(t1.fontScale, 1.25);
    // The global set still holds 4 columns at this point, so 3 proves that the template's missing
    // keys skip it and go straight to the defaults.
    EXPECT_EQ(t1.gridCols, 3);
    EXPECT_EQ(t1.fontFamily, "Default");
    EXPECT_EQ(t1.globalBgPath, "/bg/gold.png");

    // A mistyped value takes its default.
    prefs.setString(QStringLiteral("pdf_grid_rows"), QStringLiteral("ten"));
    // The default of 17 is expected, not the 10 rows saved earlier, which the text value has
    // replaced.
    EXPECT_EQ(CardPrintSettingsStore::load(prefs).gridRows, 17);

    // Saving no path removes the key itself, so no empty path is left behind to be read as a
    // background.
    CardPrintSettingsStore::saveCardBackground(prefs, QStringLiteral("t1"), std::nullopt);
    EXPECT_FALSE(prefs.containsKey(QStringLiteral("pdf_card_t1_global_bg")));
    EXPECT_FALSE(CardPrintSettingsStore::load(prefs, QStringLiteral("t1")).globalBgPath.has_value());
}
