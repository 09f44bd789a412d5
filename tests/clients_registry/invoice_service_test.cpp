// The sale invoice read from the outside (pdftotext, pdfinfo, pdffonts), its file name, the
// share and the WhatsApp link through recording seams, and a folder that cannot be written.

#include "core/platform/share_sheet.h"
#include "core/platform/url_opener.h"
#include "features/clients_registry/services/invoice_service.h"
#include "support/pdf_probe.h"
#include "support/test_environment.h"
#include "support/test_helpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrlQuery>

using namespace kiv;
using namespace kiv::test;

namespace {

// Notes the path and finishes at once, so no share sheet opens and a test can compare the path
// with the saved file.
struct RecordingShare : ShareSheet {
    QCoro::Task<void> share(QString path) override
    {
        shared << path;
        co_return;
    }
    QStringList shared;
};

// Keeps the address and reports success, so the service carries on as if the message had been
// opened.
struct RecordingOpener : UrlOpener {
    bool open(const QUrl& url) override
    {
        opened << url;
        return true;
    }
    QList<QUrl> opened;
};

// The invoice that the tests vary. The phone holds a plus sign, brackets, blanks and a dash so
// that the cleaning of the number shows in the link, and the fixed time gives every file name the
// ending 20261216_140509. Without items it is a collection alone.
InvoicePayload payload(double total, double collected, std::vector<InvoiceLineItem> items = {})
{
    InvoicePayload p;
    p.issuerName = QStringLiteral("Mona");
    p.shopName = QStringLiteral("Al Noor");
    p.shopAddress = QStringLiteral("Main St");
    p.shopPhone = QStringLiteral("+967 (77) 123-4567");
    p.items = std::move(items);
    p.totalAmount = total;
    p.amountCollected = collected;
    p.date = QDateTime(QDate(2026, 12, 16), QTime(14, 5, 9));
    return p;
}

// The page's text as one line: every run of blanks and line breaks made one blank, Arabic
// presentation forms read as their letters, direction marks dropped.
QString flat(QString text)
{
    // This form turns the joined Arabic shapes a PDF stores back into plain letters; without it a
    // search for the word as typed would fail.
    text = text.normalized(QString::NormalizationForm_KC);
    // The direction marks are invisible but would sit between letters or words and break a
    // comparison.
    text.remove(QRegularExpression(QStringLiteral("[\\x{202A}-\\x{202E}\\x{2066}-\\x{2069}]")));
    return text.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
}

// Each invoice read through here must also fit on one page. A second page is reported, but the
// text is still returned for the caller's own checks.
QString textOf(const InvoicePayload& p)
{
    const PdfProbe pdf(InvoiceService::buildPdf(p, InvoiceService::registerFonts()), QStringLiteral("invoice.pdf"));
    EXPECT_EQ(pdf.pages(), 1);
    return flat(pdf.text());
}

// Puts the recorders in place of the real share sheet and opener. A test that calls
// generateAndShare belongs in this fixture; the plain tests only build documents, names and links
// and need neither. Each test gets a new fixture, so the lists start empty.
class InvoiceServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ShareSheet::setInstance(share);
        UrlOpener::setInstance(opener);
    }
    void TearDown() override
    {
        // The seams are shared by the whole process, so the recorders are taken out again and do
        // not reach the next test.
        ShareSheet::setInstance(nullptr);
        UrlOpener::setInstance(nullptr);
    }
    std::shared_ptr<RecordingShare> share = std::make_shared<RecordingShare>();
    std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
};

}  // namespace

TEST(Invoice, TheBalanceRow)
{
    // The balance is the total less what was collected: 1000 against 1200.5 leaves a credit of
    // 200.5, and 2000 against 500 a debt of 1,500. An excess of 0.0005 is too small to count and
    // must not appear as a credit.
    const struct {
        double total, collected;
        QStringList shows;
        QString hides;
    } cases[] = {
        {1500, 1500, {"Balance", "✓ Fully Paid"}, "Credit"},
        {1000, 1200.5, {"Balance", "✓ Fully Paid | Credit: +200.5"}, "Outstanding"},
        {1000, 1000.0005, {"Balance", "✓ Fully Paid"}, "Credit"},
        {2000, 500, {"Outstanding Debt", "1,500"}, "Fully Paid"},
    };
    for (const auto& c : cases) {
        const QString text = textOf(payload(c.total, c.collected, {{"Gold", 1, c.total}}));
        for (const QString& shown : c.shows)
            EXPECT_TRUE(text.contains(shown)) << c.total << " " << c.collected << "\n" << text.toStdString();
        EXPECT_FALSE(text.contains(c.hides)) << c.total << " " << c.collected;
    }
}

TEST(Invoice, LinesPartiesAndDocument)
{
    // 5 × 1000 + 1 × 250.5 = 5250.5. The line with quantity 0 adds nothing and must not be
    // printed.
    InvoicePayload p = payload(5250.5, 0, {{"Gold", 5, 1000}, {"Empty", 0, 10}, {"Silver", 1, 250.5}});
    // With the issuer's name empty the page has to show "Kiv Sales" in its place.
    p.issuerName.clear();
    p.shopAddress.clear();
    p.shopPhone.clear();
    p.shopName = QStringLiteral("مكتبة النور");
    const PdfProbe pdf(InvoiceService::buildPdf(p, InvoiceService::registerFonts()), QStringLiteral("lines.pdf"));
    const QString text = flat(pdf.text());
    // A table row such as "Gold 5 1,000 5,000" can be looked for as one piece because flat() has
    // made every gap between the cells a single blank.
    for (const char* shown : {"KIV", "SALES INVOICE", "16 Dec 2026, 14:05", "FROM (SALESMAN)", "Kiv Sales", "Kiv System", "BILLED TO",
                              "Card Type", "Qty", "Unit Price", "Subtotal", "Gold 5 1,000 5,000", "Silver 1 250.5 250.5",
                              "FINANCIAL SUMMARY", "Total Cost of Cards 5,250.5", "Amount Collected 0", "Outstanding Debt 5,250.5",
                              "This invoice was generated automatically by Kiv"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(shown))) << shown << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Empty")));
    EXPECT_FALSE(text.contains(QStringLiteral("No card items recorded.")));
    EXPECT_TRUE(text.contains(QStringLiteral("النور"))) << text.toStdString();
    const auto fonts = pdf.fonts();
    // With an empty list the loop below would check nothing and still pass.
    ASSERT_FALSE(fonts.empty());
    bool arabic = false;
    for (const auto& f : fonts) {
        EXPECT_TRUE(f.embedded) << f.name.toStdString();
        // Looks for part of the name, because a font embedded as a subset carries a tag in front
        // of it.
        arabic = arabic || f.name.contains(QStringLiteral("NotoSansArabic"));
    }
    EXPECT_TRUE(arabic);
    const QString info = PdfProbe::run(QStringLiteral("pdfinfo"), {pdf.path()});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Title: +Kiv Invoice — مكتبة النور")))) << info.toStdString();
    // The page size may be given by name or in points; either form will do.
    EXPECT_TRUE(info.contains(QStringLiteral("A4")) || info.contains(QStringLiteral("595.276 x 841.89")));
    p.issuerName = QStringLiteral("Mona & Co");
    // The -meta output is XML, so the ampersand in the issuer's name must arrive there escaped.
    const PdfProbe named(InvoiceService::buildPdf(p, InvoiceService::registerFonts()), QStringLiteral("named.pdf"));
    EXPECT_TRUE(PdfProbe::run(QStringLiteral("pdfinfo"), {QStringLiteral("-meta"), named.path()}).contains(QStringLiteral("Mona &amp; Co")));

    // The page as a picture, to look at.
    if (const QString dir = qEnvironmentVariable("KIV_SCREENSHOT_DIR"); !dir.isEmpty()) {
        // With -singlefile the page number stays out of the file name. Nothing is checked here;
        // the pictures are made only when the variable names a folder.
        PdfProbe::run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("100"),
                                                   QStringLiteral("-singlefile"), pdf.path(), dir + QStringLiteral("/invoice_ar_page")});
        const PdfProbe latin(InvoiceService::buildPdf(payload(2000, 500, {{"Gold", 1, 1500}, {"Silver", 2, 250}}),
                                                      InvoiceService::registerFonts()),
                             QStringLiteral("latin.pdf"));
        PdfProbe::run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("100"),
                                                   QStringLiteral("-singlefile"), latin.path(), dir + QStringLiteral("/invoice_en_page")});
    }

    // A collection alone: the box in place of the table.
    const QString collection = textOf(payload(0, 500));
    EXPECT_TRUE(collection.contains(QStringLiteral("No card items recorded.")));
    EXPECT_FALSE(collection.contains(QStringLiteral("Card Type")));
    EXPECT_TRUE(collection.contains(QStringLiteral("Mona")));
    EXPECT_TRUE(collection.contains(QStringLiteral("Main St")));
}

TEST(Invoice, FileNamesAndTheMessageLink)
{
    InvoicePayload p = payload(2000, 500);
    p.shopName = QStringLiteral("A/B:C");
    // Each character that a file name cannot hold becomes one underscore, so "A/B:C" keeps its
    // length.
    EXPECT_EQ(InvoiceService::savedFileName(p), QStringLiteral("Invoice_A_B_C_20261216_140509.pdf"));
    p.shopName = QStringLiteral("a\\b*c?d\"e<f>g|h\ti\nj");
    EXPECT_EQ(InvoiceService::savedFileName(p), QStringLiteral("Invoice_a_b_c_d_e_f_g_h_i_j_20261216_140509.pdf"));
    p.shopName = QString(300, QChar(0x0646));  // two bytes each
    const QString longName = InvoiceService::savedFileName(p);
    EXPECT_LE(longName.toUtf8().size(), 255);
    // The fixed parts take 28 bytes: 8 for "Invoice_" and 20 for the ending. Of the 227 left,
    // two-byte letters can fill 226, which makes 254. The lower bound shows that the name is cut
    // no shorter than needed, and the cut never splits a letter.
    EXPECT_GE(longName.toUtf8().size(), 254);
    EXPECT_TRUE(longName.endsWith(QStringLiteral("_20261216_140509.pdf")));

    // Each of these signs means something in a link: unescaped, "&" would begin a third query item
    // and "#" a fragment. The two counts below would show either.
    p.shopName = QStringLiteral("A&B + C #5%");
    const std::optional<QUrl> link = InvoiceService::messageLink(p);
    ASSERT_TRUE(link);
    const QUrlQuery query(*link);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("phone")), QStringLiteral("967771234567"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded),
              QStringLiteral("Hello A&B + C #5%, please find your Kiv invoice attached.\nTotal: 2,000 | Outstanding: 1,500"));
    EXPECT_EQ(query.queryItems().size(), 2);
    EXPECT_TRUE(link->fragment().isEmpty());
    p.amountCollected = 2000;
    EXPECT_TRUE(InvoiceService::messageText(p).endsWith(QStringLiteral(" | Fully Paid ✓")));
    // A phone without a single digit gives no link at all, rather than one with an empty number.
    p.shopPhone = QStringLiteral("(none)");
    EXPECT_FALSE(InvoiceService::messageLink(p));
}

TEST_F(InvoiceServiceTest, SavesSharesAndOpensTheMessage)
{
    InvoicePayload p = payload(2000, 500, {{"Gold", 2, 1000}});
    p.shopName = QStringLiteral("A/B:C");
    const std::optional<QString> file = sync(InvoiceService::instance().generateAndShare(p));
    ASSERT_TRUE(file);
    EXPECT_EQ(*file, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                         + QStringLiteral("/Kiv/Invoices/Invoice_A_B_C_20261216_140509.pdf"));
    EXPECT_TRUE(QFile::exists(*file));
    EXPECT_EQ(share->shared, QStringList{*file});
    ASSERT_EQ(opener->opened.size(), 1);
    EXPECT_EQ(QUrlQuery(opener->opened[0]).queryItemValue(QStringLiteral("phone")), QStringLiteral("967771234567"));
    // The same sale again replaces the file.
    EXPECT_EQ(sync(InvoiceService::instance().generateAndShare(p)), file);

    // No digits: no message.
    p.shopPhone.clear();
    ASSERT_TRUE(sync(InvoiceService::instance().generateAndShare(p)));
    // The first two runs each opened a message; the third still saved its file but opened none.
    EXPECT_EQ(opener->opened.size(), 2);

    // A folder that cannot be made: none, nothing shared.
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The folder has to go first, since a file cannot take the name of a folder that exists. With
    // a plain file called Kiv in the way, the invoice folder below it cannot be created.
    QDir(docs + QStringLiteral("/Kiv")).removeRecursively();
    QFile blocker(docs + QStringLiteral("/Kiv"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The earlier runs left their paths here, so the list is emptied to show that the failed run
    // adds none.
    share->shared.clear();
    EXPECT_FALSE(sync(InvoiceService::instance().generateAndShare(p)));
    EXPECT_TRUE(share->shared.isEmpty());
}
