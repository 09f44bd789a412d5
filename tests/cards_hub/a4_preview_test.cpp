// The A4 sheet preview: its geometry as a pure function (header, cells, PINs, element places,
// sizes and colours) and the sheet view's zoom, pan and direction.

#include "cards_hub_fixture.h"

#include "features/cards/utils/a4_preview_geometry.h"
#include "features/cards/widgets/a4_preview.h"
#include "features/cards/widgets/a4_sheet_view.h"

#include <QToolButton>

using namespace kiv;
using namespace kiv::test;

namespace {

// With the page width in points used as the width in pixels, one pixel is one point, so the
// expected numbers in these tests can be read as points. Twice this width doubles them.
constexpr double kSheetWidth = A4GridLayout::kPageWidthPt;  // scale 1

A4PreviewInputs inputs(CardSettings settings = {}, QStringList pins = {})
{
    A4PreviewInputs in;
    in.cardTemplate = blueprint(QStringLiteral("t"), QStringLiteral("Gold"), 250);
    in.cardTemplate.cardColor = 0xFF1E3A5F;
    in.settings = std::move(settings);
    in.pins = std::move(pins);
    return in;
}

// Returns a pointer into g, so g must outlive its use; never pass a temporary. It is null when the
// element is left out of the sheet.
const A4PreviewElement* element(const A4PreviewGeometry& g, CardElement e)
{
    for (const A4PreviewElement& el : g.elements)
        if (el.element == e)
            return &el;
    return nullptr;
}

TEST(A4PreviewGeometryTest, DefaultLayoutAtScaleOne)
{
    const A4PreviewGeometry g = A4PreviewGeometry::compute(inputs(), kSheetWidth, false);
    EXPECT_DOUBLE_EQ(g.scale, 1.0);
    ASSERT_TRUE(g.headerShown);
    EXPECT_NEAR(g.headerBox.top(), 14.16, 1e-9);
    EXPECT_NEAR(g.headerBox.left(), 14.16, 1e-9);
    EXPECT_NEAR(g.headerBox.height(), 18, 1e-9);
    // The default grid has 17 rows of 3 columns, so the first page runs from card 1 to 51. The
    // same range goes into the barcode data and the page code.
    EXPECT_EQ(g.headerCards, QStringLiteral("Cards 1-51  |  Batch: PREVIEW"));
    EXPECT_EQ(g.headerBarcodeData, QStringLiteral("PAGEPREVIEW1TO51"));
    EXPECT_EQ(g.headerCode, QStringLiteral("PAGE:PREVIEW:1:51"));
    EXPECT_NEAR(g.headerBarcode.width(), 200, 1e-9);
    EXPECT_NEAR(g.headerBarcode.height(), 13, 1e-9);

    ASSERT_EQ(g.cells.size(), 51u);
    // Width: 595.276 less two margins of 14.16 and two gaps of 5.76 leaves 555.436, divided by 3
    // columns. Height: 841.890 less both margins, 21 for the header and 16 gaps leaves 700.41,
    // divided by 17 rows.
    EXPECT_NEAR(g.cells[0].width(), 185.145, 0.0005);
    EXPECT_NEAR(g.cells[0].height(), 41.201, 0.0005);
    // The cells begin 21 below the margin: 18 for the header box and 3 of space under it.
    EXPECT_NEAR(g.cells[0].top(), 14.16 + 21, 1e-9);
    EXPECT_NEAR(g.cells[1].left(), 14.16 + 185.145 + 5.76, 0.001);
    EXPECT_NEAR(g.cells[3].top(), 14.16 + 21 + 41.201 + 5.76, 0.001);
    // A unit is a hundredth of the cell height, and sizes on the card are multiples of it: the PIN
    // text is 18 units, 18 × 0.41201 = 7.42, and the barcode is 48 by 12 units.
    EXPECT_NEAR(g.unit, 0.41201, 0.000005);
    EXPECT_NEAR(element(g, CardElement::pin)->fontPx, 7.42, 0.005);
    EXPECT_NEAR(g.qrBox.width(), 20, 1e-9);  // 18 from the floor, plus the padding
    EXPECT_NEAR(g.barcodeBox.width(), 19.78, 0.005);
    EXPECT_NEAR(g.barcodeBox.height(), 4.94, 0.005);
    // Without any PINs, every cell shows the placeholder of nine zeros.
    EXPECT_EQ(g.cellPins, QStringList(51, QStringLiteral("000000000")));
    EXPECT_EQ(g.face, QColor(0x1E, 0x3A, 0x5F));
    EXPECT_EQ(g.elements.size(), 8u);
}

TEST(A4PreviewGeometryTest, PinsFillTheCellsRowByRow)
{
    CardSettings three;
    // Five rows of three columns give 15 cells, so ten PINs leave five cells with the placeholder.
    three.gridRows = 5;
    QStringList ten;
    for (int i = 1; i <= 10; ++i)
        ten << QStringLiteral("P%1").arg(i);
    const A4PreviewGeometry g = A4PreviewGeometry::compute(inputs(three, ten), kSheetWidth, false);
    ASSERT_EQ(g.cellPins.size(), 15);
    EXPECT_EQ(g.cellPins.mid(0, 10), ten);
    EXPECT_EQ(g.cellPins.mid(10), QStringList(5, QStringLiteral("000000000")));
    // Cell 9 is the first of the fourth row.
    EXPECT_DOUBLE_EQ(g.cells[9].left(), g.cells[0].left());
    EXPECT_GT(g.cells[9].top(), g.cells[8].top());

    // More PINs than cells: the first 15 are shown in order and the other 25 are dropped.
    QStringList many;
    for (int i = 0; i < 40; ++i)
        many << QString::number(i);
    const A4PreviewGeometry full = A4PreviewGeometry::compute(inputs(three, many), kSheetWidth, false);
    EXPECT_EQ(full.cellPins, many.mid(0, 15));
}

TEST(A4PreviewGeometryTest, LayoutTextIsTakenWholeOrSetAside)
{
    const QPointF pinDefault(0.5, 0.55);
    struct Case {
        const char* json;
        QPointF pin;
        QPointF qr;
        QRgb qrColour;
    };
    // Text that is not an object, a part that is not an object, or a PIN coordinate that is not a
    // number sets the whole text aside: with "qr":5, even the valid pin x of 0.2 is lost. A
    // missing or null coordinate becomes 0.5, so {"x":0.2} gives (0.2, 0.5) and not the default
    // height of 0.55. A colour that is missing or not a number becomes white, and a bad logo does
    // not affect the QR code. 4278190335 is 0xFF0000FF, opaque blue.
    const Case cases[] = {
        {"{}", pinDefault, {0.85, 0.6}, 0xFF000000},
        {"not json", pinDefault, {0.85, 0.6}, 0xFF000000},
        {"[1,2]", pinDefault, {0.85, 0.6}, 0xFF000000},
        {R"({"pin":{"x":0.2}})", {0.2, 0.5}, {0.85, 0.6}, 0xFF000000},
        {R"({"pin":{"x":0.2},"qr":5})", pinDefault, {0.85, 0.6}, 0xFF000000},
        {R"({"pin":{"x":"a"}})", pinDefault, {0.85, 0.6}, 0xFF000000},
        {R"({"qr":{"x":0.1,"y":null,"color":"red","fontSize":40},"logo":{"x":"?"}})", pinDefault, {0.1, 0.5}, 0xFFFFFFFF},
        {R"({"qr":{"x":1,"y":0,"color":4278190335}})", pinDefault, {1, 0}, 0xFF0000FF},
    };
    for (const Case& c : cases) {
        CardSettings s;
        s.layoutJson = QString::fromUtf8(c.json);
        const A4PreviewGeometry g = A4PreviewGeometry::compute(inputs(s), kSheetWidth, false);
        const A4PreviewElement* pin = element(g, CardElement::pin);
        const A4PreviewElement* qr = element(g, CardElement::qr);
        EXPECT_EQ(pin->at, c.pin) << c.json;
        EXPECT_EQ(pin->colour, QColor(Qt::white)) << c.json;
        EXPECT_EQ(qr->at, c.qr) << c.json;
        EXPECT_EQ(qr->colour.rgba(), c.qrColour) << c.json;
    }
}

TEST(A4PreviewGeometryTest, FaceColourAndBorder)
{
    A4PreviewInputs in = inputs();
    in.cardTemplate.cardColor = 0xFF64C8FF;
    EXPECT_EQ(A4PreviewGeometry::compute(in, kSheetWidth, false).face, QColor(0x64, 0xC8, 0xFF));
    // A preset face and a usable background paint white; the border stays the darkened colour.
    const A4PreviewGeometry background = A4PreviewGeometry::compute(in, kSheetWidth, true);
    EXPECT_EQ(background.face, QColor(Qt::white));
    // The background is switched off again for this call, so the white face comes from the preset
    // alone.
    in.cardTemplate.kivTemplateId = 3;
    const A4PreviewGeometry preset = A4PreviewGeometry::compute(in, kSheetWidth, false);
    EXPECT_EQ(preset.face, QColor(Qt::white));
    EXPECT_EQ(preset.border, QColor(65, 130, 166, 255));  // 100 × 0.65 = 65, 200 → 130, 255 → 165.75
}

TEST(A4PreviewGeometryTest, ManualLayoutWithoutHeaderStartsAtTheMargin)
{
    CardSettings manual;
    manual.manualMode = true;
    // At double width every length doubles. With no header the first row starts right at the
    // margin, and the cell width is the fixed 65.3 mm turned into points, 185.1, times 2, instead
    // of a share of the page.
    const A4PreviewGeometry g = A4PreviewGeometry::compute(inputs(manual), kSheetWidth * 2, false);
    EXPECT_FALSE(g.headerShown);
    EXPECT_EQ(g.grid.gridRows, 16);
    EXPECT_NEAR(g.cells[0].top(), 14.16 * 2, 1e-9);
    EXPECT_NEAR(g.cells[0].width(), 65.3 * 72 / 25.4 * 2, 1e-9);
}

TEST(A4PreviewGeometryTest, OptionsLeaveElementsOutButNeverThePin)
{
    A4PreviewInputs in = inputs();
    // With every option off, the PIN is still placed, since a card without it would be of no use.
    // Turning one option on then brings back just that element with its label.
    in.options = CardPrintOptions::every(false);
    const A4PreviewGeometry g = A4PreviewGeometry::compute(in, kSheetWidth, false);
    ASSERT_EQ(g.elements.size(), 1u);
    EXPECT_EQ(g.elements[0].element, CardElement::pin);
    in.options.period = true;
    const A4PreviewGeometry withPeriod = A4PreviewGeometry::compute(in, kSheetWidth, false);
    const A4PreviewElement* period = element(withPeriod, CardElement::period);
    ASSERT_TRUE(period);
    EXPECT_EQ(period->label, QStringLiteral("Period: "));
}

// Takes the locale and the event handling from the shared fixture and only gives these tests a
// suite name of their own.
class A4SheetViewTest : public CardsHubTest {};

TEST_F(A4SheetViewTest, ZoomsAndPansWithinLimitsAndRunsLeftToRight)
{
    QWidget host;
    // The host runs right to left on purpose: a child widget would normally inherit that
    // direction, so the sheet has to set its own.
    host.setLayoutDirection(Qt::RightToLeft);
    A4Preview preview(locale, &host);
    host.resize(600, 800);
    preview.resize(600, 800);
    host.show();
    preview.setInputs(inputs());
    // Showing and painting go through the event loop, so events must be handled before the fitted
    // sheet is measured and the paint count is read.
    settle();
    A4SheetView* sheet = preview.sheet();
    EXPECT_EQ(sheet->layoutDirection(), Qt::LeftToRight);
    const QRectF fitted = sheet->fittedSheet();
    EXPECT_NEAR(fitted.width() / fitted.height(), 210.0 / 297.0, 1e-9);
    EXPECT_GT(sheet->paintCount(), 0);

    // The argument is a factor on the current zoom, and the result is held within the limits: 100
    // stops at the maximum, and one millionth from there stops at the minimum.
    sheet->zoomBy(100, fitted.center());
    EXPECT_DOUBLE_EQ(sheet->zoom(), A4SheetView::kMaxZoom);
    sheet->zoomBy(1e-6, fitted.center());
    EXPECT_DOUBLE_EQ(sheet->zoom(), A4SheetView::kMinZoom);
    // Each axis is limited separately and keeps its sign, so a pan far to the right and up ends at
    // plus and minus the slack.
    sheet->panBy({5000, -5000});
    EXPECT_DOUBLE_EQ(sheet->pan().x(), A4SheetView::kPanSlack);
    EXPECT_DOUBLE_EQ(sheet->pan().y(), -A4SheetView::kPanSlack);

    int maximised = 0;
    // The preview does not resize itself; one click is passed on as one signal for its host to act
    // on.
    QObject::connect(&preview, &A4Preview::maximizeRequested, [&] { ++maximised; });
    preview.maximizeButton()->click();
    EXPECT_EQ(maximised, 1);
    EXPECT_EQ(preview.maximizeButton()->toolTip(), QStringLiteral("Maximize Preview"));
}

}  // namespace
