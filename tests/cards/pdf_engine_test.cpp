/*
 * Renders sample voucher batches to PDF and reads the result back to check what ends up on paper.
 * A test changes the batch fields it is about and hands them to render(), which waits for the
 * engine's task and returns one byte array per document. PdfProbe then takes those bytes apart
 * into text, decoded symbols, fonts, images and pixels. Many expected numbers rest on the default
 * grid of 3 x 17, or 51 cards a page, and move if that default changes.
 */
#include "core/domain/cards/card_settings.h"
#include "core/isolates/a4_grid_layout.h"
#include "core/isolates/isolated_pdf_engine.h"
#include "support/pdf_probe.h"
#include "support/card_batch_fixture.h"
#include "support/test_environment.h"
#include "support/test_helpers.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <QSet>

using namespace kiv;
using kiv::test::PdfProbe;

namespace {

const QString kBatch = test::kSampleBatchId;
// Matches the first expected code in BatchCodeAndLoginLink. The page and card barcodes carry this
// short form, while the PAGE: text line carries the full id.
const QString kCode = QStringLiteral("250101120000A1B2C3D4");

PdfVoucherBatchParams batch(int count, const CardSettings& settings = CardSettings())
{
    return test::sampleCardBatch(count, settings);
}

std::vector<QByteArray> render(const PdfVoucherBatchParams& params)
{
    return test::sync(IsolatedPdfEngine::generateVoucherBatchPaginated(params));
}

// Returns the PINs in text order with repeats kept, so callers can count cards as well as compare
// them. A match stops at white space: "12 34AB" would come back as "12".
QStringList pinsIn(const QString& text)
{
    QStringList pins;
    static const QRegularExpression re(QStringLiteral(R"(PIN: (\S+))"));
    for (auto it = re.globalMatch(text); it.hasNext();)
        pins << it.next().captured(1);
    return pins;
}

QByteArray pngBytes(const QImage& image)
{
    // Must outlive the buffer, which writes straight into this array.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QImage gradient(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, 128));
    return image;
}

}  // namespace

TEST(PdfEngineTexts, BatchCodeAndLoginLink)
{
    // Underscores, spaces, percent signs and Arabic letters go, the hyphen stays, and the last 20
    // characters are kept. The first id has 30 characters once cleaned, so "BTCHGold20" is cut
    // from its front.
    const std::pair<const char*, const char*> codes[] = {
        {"BTCH_Gold_20250101_120000_A1B2C3D4", "250101120000A1B2C3D4"},
        {"BTCH_A-B_1", "BTCHA-B1"},
        {"ذهب 1_x", "1x"},
        {"", ""},
    };
    for (const auto& [id, code] : codes)
        EXPECT_EQ(IsolatedPdfEngine::sanitiseBatchId(QString::fromUtf8(id)).toStdString(), code) << id;

    EXPECT_EQ(IsolatedPdfEngine::loginUrl(QStringLiteral("10.5.50.1"), QStringLiteral("12 34"), QStringLiteral("12 34"))
                  .toStdString(),
              "http://10.5.50.1/login?username=1234&password=1234");
    // The host is put in lower case and characters that mean something in a query are
    // percent-encoded, since a bare & would end the username early. The ü becomes its two UTF-8
    // bytes, C3 BC, and + becomes %2B because a form decoder reads a bare + as a space.
    EXPECT_EQ(IsolatedPdfEngine::loginUrl(QStringLiteral("Hotspot.Lan"), QStringLiteral("a&b=c"),
                                          QString::fromUtf8("x/ü+~"))
                  .toStdString(),
              "http://hotspot.lan/login?username=a%26b%3Dc&password=x%2F%C3%BC%2B~");
}

TEST(PdfEngineTexts, BatchIdIsPrintedAsGiven)
{
    PdfVoucherBatchParams params = batch(2);
    // The id contains %1 and %2, the place markers of QString::arg. If it were filled in before
    // the card numbers, a later arg() call would replace them and print a wrong id.
    params.batchId = QStringLiteral("BTCH_50%2_Off_%1");
    const PdfProbe pdf(render(params).at(0));
    EXPECT_TRUE(pdf.text().contains(QStringLiteral("PAGE:BTCH_50%2_Off_%1:1:2"))) << pdf.text().toStdString();
    // The literal is split where the batch code ends: BTCH502Off1, then first card 1, TO, last
    // card 2.
    EXPECT_TRUE(pdf.decode().contains(QStringLiteral("CODE-128:PAGEBTCH502Off1" "1TO2")));
}

TEST(PdfEngine, NoCardsGiveNoDocuments)
{
    test::LogCapture log;
    EXPECT_TRUE(render(batch(0)).empty());
    EXPECT_FALSE(log.contains(QStringLiteral("Paginated chunk")));
}

// A chunk is made of whole pages and stays within 500 cards: 500 / 51 gives 9 pages, or 459 cards.
// So 1000 cards split into 459 + 459 + 82, the last being a full page and one of 31. Card numbers
// run on across documents.
TEST(PdfEngine, ThousandDefaultCardsInThreeDocumentsWithContinuingHeaders)
{
    test::LogCapture log;
    const PdfVoucherBatchParams params = batch(1000);
    const auto documents = render(params);
    ASSERT_EQ(documents.size(), 3u);

    const struct {
        int pages;
        int firstCard, lastCard;
    } want[] = {{9, 1, 459}, {9, 460, 918}, {2, 919, 1000}};
    QStringList allPins;
    qint64 bytes = 0;
    for (int d = 0; d < 3; ++d) {
        SCOPED_TRACE(d + 1);
        const PdfProbe pdf(documents[d], QStringLiteral("part%1.pdf").arg(d + 1));
        bytes += documents[d].size();
        EXPECT_EQ(pdf.pages(), want[d].pages);
        const QSizeF size = pdf.pageSize();
        EXPECT_NEAR(size.width(), A4GridLayout::kPageWidthPt, 0.5);
        EXPECT_NEAR(size.height(), A4GridLayout::kPageHeightPt, 0.5);
        const QString first = pdf.text(1);
        // A full page ends at a + 50, cut to the chunk's last card; the third document gives
        // min(969, 1000) = 969.
        const int a = want[d].firstCard, b = std::min(a + 50, want[d].lastCard);
        EXPECT_TRUE(first.contains(QStringLiteral("PAGE:%1:%2:%3").arg(kBatch).arg(a).arg(b))) << first.left(300).toStdString();
        // The visible label shows just the first 24 characters of the id; \b makes the match fail
        // if another letter or digit follows 12000.
        EXPECT_TRUE(first.contains(QRegularExpression(QStringLiteral("Cards %1-%2 +\\| +Batch: BTCH_Gold_20250101_12000\\b").arg(a).arg(b))));
        EXPECT_TRUE(pdf.decode(1).contains(QStringLiteral("CODE-128:PAGE%1%2TO%3").arg(kCode).arg(a).arg(b)));
        // The log names the range of the whole chunk, such as 1 to 459, not that of its first
        // page.
        EXPECT_TRUE(log.contains(QStringLiteral("[PDF_ENGINE] Paginated chunk %1: cards %2\u2013%3 of 1000")
                                     .arg(d + 1).arg(a).arg(want[d].lastCard)));
        EXPECT_TRUE(log.contains(QStringLiteral("[PDF_ENGINE] Chunk %1 done: %2 bytes.").arg(d + 1).arg(documents[d].size())));
        allPins << pinsIn(pdf.text());
        if (d == 2) {
            EXPECT_EQ(pinsIn(pdf.text(2)).size(), 31);
            EXPECT_TRUE(pdf.text(2).contains(QStringLiteral("PAGE:%1:970:1000").arg(kBatch)));
        }
    }
    // One "PIN: …" per card, every card once.
    ASSERT_EQ(allPins.size(), 1000);
    // The count above and this set need each other: the set alone would hide a card printed twice,
    // the count alone a wrong PIN.
    QSet<QString> expected;
    for (const PdfCardEntry& c : params.cards)
        expected.insert(c.password);
    EXPECT_EQ(QSet<QString>(allPins.begin(), allPins.end()), expected);
    // An integer average per card, so the three documents together must stay under 2,000,000
    // bytes.
    EXPECT_LT(bytes / 1000, 2000);
}

TEST(PdfEngine, FontFamiliesAreEmbeddedAsSubsets)
{
    // Comic Sans has no font of its own here and must fall back to the font of "Default" instead
    // of failing.
    const std::pair<const char*, const char*> cases[] = {
        {"Default", "LiberationSans"}, {"Roboto", "Roboto"},   {"Montserrat", "Montserrat"},
        {"Oswald", "Oswald"},          {"Raleway", "Raleway"}, {"Comic Sans", "LiberationSans"},
    };
    for (const auto& [family, fontName] : cases) {
        SCOPED_TRACE(family);
        CardSettings s;
        s.fontFamily = QString::fromLatin1(family);
        const auto documents = render(batch(3, s));
        ASSERT_EQ(documents.size(), 1u);
        const auto fonts = PdfProbe(documents[0]).fonts();
        ASSERT_GE(fonts.size(), 2u);
        for (const auto& f : fonts) {
            EXPECT_TRUE(f.embedded) << f.name.toStdString();
            EXPECT_TRUE(f.subset) << f.name.toStdString();
            // A subset font's name starts with six capitals and a plus sign, as in ABCDEF+Roboto.
            // There is no end anchor, so a name like Roboto-Bold matches too, while one font of
            // another family fails the case.
            EXPECT_TRUE(f.name.contains(QRegularExpression(QStringLiteral("^[A-Z]{6}\\+") + fontName)))
                << f.name.toStdString();
        }
    }
}

TEST(PdfEngine, ArabicNetworkNameIsDrawnWithNotoSansArabic)
{
    PdfVoucherBatchParams params = batch(2);
    params.networkName = QString::fromUtf8("شبكة الأمل");
    const auto fonts = PdfProbe(render(params).at(0)).fonts();
    EXPECT_TRUE(std::any_of(fonts.begin(), fonts.end(),
                            [](const auto& f) { return f.name.contains(QLatin1String("NotoSansArabic")) && f.embedded; }));
}

TEST(PdfEngine, BackgroundIsOneImageObjectForTheWholeDocument)
{
    const QString path = QDir(test::PerTestEnvironment::home()).filePath(QStringLiteral("bg.png"));
    ASSERT_TRUE(gradient(300, 80).save(path));
    for (const char* fit : {"cover", "contain", "fill"}) {
        SCOPED_TRACE(fit);
        CardSettings s;
        s.globalBgPath = path;
        s.bgFit = QString::fromLatin1(fit);
        const auto documents = render(batch(120, s));
        ASSERT_EQ(documents.size(), 1u);
        QSet<int> objects;
        int uses = 0;
        // The 300 x 80 source size tells the background from the code images, so the file must be
        // embedded unscaled whatever the fit. The 120 cards each draw it, on three pages, but all
        // uses must share one object, or the file would grow with the card count.
        for (const auto& image : PdfProbe(documents[0]).images()) {
            if (image.width == 300 && image.height == 80) {
                objects.insert(image.object);
                ++uses;
            }
        }
        EXPECT_EQ(objects.size(), 1);
        EXPECT_EQ(uses, 120);
    }
}

TEST(PdfEngine, CardFillIsWhiteForPresetsAndBackgroundPaths)
{
    const struct {
        const char* what;
        bool preset;
        bool missingBackground;
        QColor fill;
    } cases[] = {
        {"template colour", false, false, QColor(0x1B, 0x26, 0x3B)},
        {"background path that does not exist", false, true, Qt::white},
        {"preset slot", true, false, Qt::white},
    };
    // Has to describe the same 3 x 17 grid that the default settings render, otherwise the spot
    // below lands elsewhere on the page.
    const A4GridLayout grid = A4GridLayout::compute(0, 0, 3, 17, false, 14.16, 5.76);
    // A spot of the first card where no element is printed.
    const QPointF spot(grid.marginPt + 0.05 * grid.cellWidthPt, grid.gridTop() + 0.6 * grid.cellHeightPt);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CardSettings s;
        // The fill depends on a path being set, not on the file loading: a missing file still
        // gives white, not the template colour.
        if (c.missingBackground)
            s.globalBgPath = QStringLiteral("/nonexistent/bg.png");
        PdfVoucherBatchParams params = batch(1, s);
        params.hasPresetSlot = c.preset;
        const QColor got = PdfProbe(render(params).at(0)).pixel(1, spot);
        EXPECT_NEAR(got.red(), c.fill.red(), 3);
        EXPECT_NEAR(got.green(), c.fill.green(), 3);
        EXPECT_NEAR(got.blue(), c.fill.blue(), 3);
    }
}

TEST(PdfEngine, LargeWhiteManualCardCodesDecode)
{
    CardSettings s;
    s.manualMode = true;
    s.cardWidthMm = 180;
    s.cardHeightMm = 100;
    s.barcodeSizePt = 20;
    // 4278190080 is 0xFF000000, opaque black as ARGB, which stays readable on the white card of a
    // preset slot.
    s.layoutJson = QStringLiteral(
        R"({"pin":{"x":0.35,"y":0.3,"color":4278190080},"data":{"x":0.35,"y":0.55,"color":4278190080},)"
        R"("qr":{"x":0.8,"y":0.4},"barcode":{"x":0.5,"y":0.85}})");
    PdfVoucherBatchParams params = batch(0, s);
    params.hasPresetSlot = true;
    params.showTimeLimit = params.showPeriod = params.showNetwork = params.showType = false;
    // Replaces the empty list from batch(0) with one card, number 7. The printed PIN must keep its
    // space, the QR link must drop it, and the barcode must end in the card number.
    params.cards = {{QStringLiteral("12 34AB"), QStringLiteral("12 34AB"), 7}};
    const PdfProbe pdf(render(params).at(0));

    const QString text = pdf.text();
    EXPECT_TRUE(text.contains(QStringLiteral("PIN: 12 34AB"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("MASTER PAGE SCAN")));  // no header band: the rows do not fit under it
    const QStringList symbols = pdf.decode();
    EXPECT_TRUE(symbols.contains(QStringLiteral("QR-Code:http://10.5.50.1/login?username=1234AB&password=1234AB")))
        << symbols.join(' ').toStdString();
    EXPECT_TRUE(symbols.contains(QStringLiteral("CODE-128:CARD") + kCode + QStringLiteral("7"))) << symbols.join(' ').toStdString();
    // Both codes fit on whole dots: drawn as rectangles, no image.
    EXPECT_TRUE(pdf.images().empty());
}

TEST(PdfEngine, CodesTooSmallToScanStayOneBitImages)
{
    // The default card's codes are too small to scan (its barcode does not even fit its box at
    // one dot a bar), and so is the page code at 2 dots a bar: all three stay 1-bit images, not
    // widened to colour.
    const auto images = PdfProbe(render(batch(1)).at(0)).images();
    ASSERT_EQ(images.size(), 3u);
    for (const auto& image : images) {
        EXPECT_EQ(image.colour, QStringLiteral("gray")) << image.width << "x" << image.height;
        EXPECT_EQ(image.bitsPerComponent, 1) << image.width << "x" << image.height;
    }
}

TEST(PdfEngine, PageHoldingMoreThan500CardsIsItsOwnChunk)
{
    CardSettings s;
    s.gridCols = 30;
    s.gridRows = 20;
    // A page holds 30 x 20 = 600 cards, and 500 / 600 would give a chunk no pages at all. A chunk
    // therefore takes at least one page, and 601 cards become 600 and 1.
    const auto documents = render(batch(601, s));
    ASSERT_EQ(documents.size(), 2u);
    EXPECT_EQ(PdfProbe(documents[0], QStringLiteral("a.pdf")).pages(), 1);
    const PdfProbe second(documents[1], QStringLiteral("b.pdf"));
    EXPECT_EQ(second.pages(), 1);
    EXPECT_EQ(pinsIn(second.text()).size(), 1);
}

TEST(PdfEngine, LogoReplacesTheHeaderTextLabel)
{
    const struct {
        const char* what;
        QByteArray logo;
        bool textLabel;
    } cases[] = {
        {"decodable logo", pngBytes(gradient(96, 28)), false},
        {"bytes that are no image", QByteArray("not an image"), true},
        {"no logo", QByteArray(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PdfVoucherBatchParams params = batch(2);
        params.logoBytes = c.logo;
        const PdfProbe pdf(render(params).at(0));
        EXPECT_EQ(pdf.text().contains(QStringLiteral("MASTER PAGE SCAN")), c.textLabel);
        const auto images = pdf.images();
        // Width 96 picks the logo out from the code images. Both cards share one page and so one
        // header, hence a single use.
        EXPECT_EQ(std::count_if(images.begin(), images.end(), [](const auto& i) { return i.width == 96; }),
                  c.textLabel ? 0 : 1);
    }
}

TEST(PdfEngine, WorkerFailureFailsTheWholeCall)
{
    PdfVoucherBatchParams params = batch(1000);
    // The host goes into the QR link, and a QR code holds at most 2,953 bytes in byte mode, so
    // 5000 lower-case letters cannot fit.
    params.hotspotDns = QString(5000, QLatin1Char('a'));  // too long for a QR code
    try {
        render(params);
        FAIL() << "expected the rendering error";
    } catch (const std::runtime_error& e) {
        // The worker's error must arrive with its type and message intact, and no list of finished
        // documents comes back in its place.
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QLatin1String("Barcode could not be encoded"))) << e.what();
    }
}
