// The card scanner's rules: the printed codes read back, the cart a page, a card or a range
// adds in sale and return mode, the statuses, and codes that arrive while one is handled.

#include "card_scanner_fixture.h"

#include "core/domain/cards/card_settings.h"
#include "core/isolates/isolated_pdf_engine.h"
#include "core/locale/app_strings.h"
#include "features/clients_registry/utils/scanned_code.h"
#include "support/card_batch_fixture.h"
#include "support/pdf_probe.h"

#include <gtest/gtest.h>

using namespace kiv;
using namespace kiv::test;

namespace {

// "kind batch first-last" of the first split, "legacy" marked; "none" when no form fits.
QString parsed(const QString& text)
{
    const auto code = ScannedCode::parse(text);
    if (!code)
        return QStringLiteral("none");
    // A code without separators can be cut into key and number in several places. The splits are
    // kept in order of preference, so the front one is the best guess before stored batches are
    // known.
    const CodeSplit& s = code->splits.front();
    return QStringLiteral("%1%2 %3 %4-%5")
        .arg(code->kind == ScannedCode::Kind::page ? "page" : "card", code->legacy ? " legacy" : "", s.batchText)
        .arg(s.first)
        .arg(s.last);
}

// "batch id first-last", "unknown <text> first-last", or "refused".
QString resolved(const QString& text, const QStringList& stored)
{
    const auto code = ScannedCode::parse(text);
    if (!code)
        return QStringLiteral("none");
    // "none" means the text has no known form, while "refused" means it was parsed but must not be
    // used. Keeping the two apart lets a case tell which step turned the code away.
    const auto r = resolveScannedCode(*code, stored);
    if (!r)
        return QStringLiteral("refused");
    // A result without a batch id is still a result: it carries the split that was chosen, so the
    // case can check which reading was preferred when no batch matched.
    return QStringLiteral("%1 %2-%3").arg(r->batchId.value_or(QStringLiteral("unknown ") + r->split.batchText)).arg(r->split.first).arg(r->split.last);
}

}  // namespace

TEST(ScannedCode, ParsesThePrintedForms)
{
    // Letter case is kept as scanned, and outer blanks are dropped. After the 20-character key of
    // …D41TO51 the digit 1 is the first card. In …D4TO51 nothing is left after 20 characters, so
    // the key gives up its last digit and the page reads as 4 to 51. Seven digits after the key do
    // not fit a card number either, so 1234567 is cut as 12345 in the key and 67 as the number.
    // The colon form has clear borders and accepts card 0.
    const struct {
        QString text, expected;
    } cases[] = {
        {QStringLiteral("PAGE250101120000A1B2C3D41TO51"), QStringLiteral("page 250101120000A1B2C3D4 1-51")},
        {QStringLiteral("CARD250101120000A1B2C3D47"), QStringLiteral("card 250101120000A1B2C3D4 7-7")},
        {QStringLiteral("page250101120000a1b2c3d41to51"), QStringLiteral("page 250101120000a1b2c3d4 1-51")},
        {QStringLiteral("  CARD250101120000A1B2C3D4999999 \n"), QStringLiteral("card 250101120000A1B2C3D4 999999-999999")},
        {QStringLiteral("PAGE250101120000A1B2C3D452TO102"), QStringLiteral("page 250101120000A1B2C3D4 52-102")},
        // A card number 0 after a key that ends in a letter: no split fits.
        {QStringLiteral("CARD250101120000A1B2C3DX0"), QStringLiteral("none")},
        {QStringLiteral("CARD:b:0"), QStringLiteral("card legacy b 0-0")},
        {QStringLiteral("card:BTCH_Gold_1:12"), QStringLiteral("card legacy BTCH_Gold_1 12-12")},
        {QStringLiteral("PAGE:BTCH_Gold_20250101_120000_A1B2C3D4:1:51"),
         QStringLiteral("page legacy BTCH_Gold_20250101_120000_A1B2C3D4 1-51")},
        {QStringLiteral("PAGE:b:1"), QStringLiteral("none")},
        {QStringLiteral("CARD:b:x"), QStringLiteral("none")},
        {QStringLiteral("http://10.5.50.1/login?username=10000000&password=10000000"), QStringLiteral("none")},
        {QStringLiteral("12345678901234567890"), QStringLiteral("none")},
        {QStringLiteral("CARD"), QStringLiteral("none")},
        {QStringLiteral("CARD250101120000A1B2C3D41234567"), QStringLiteral("card 250101120000A1B2C3D412345 67-67")},
        {QStringLiteral("PAGE250101120000A1B2C3D4TO51"), QStringLiteral("page 250101120000A1B2C3D 4-51")},
        {QString(), QStringLiteral("none")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parsed(c.text), c.expected) << c.text.toStdString();
}

TEST(ScannedCode, ResolvesTheSplitThatNamesAStoredBatch)
{
    // Stored ids are matched by their key, without regard to case or underscores, so SHORT77 finds
    // SHORT_77.
    const QStringList stored = {QStringLiteral("BTCH_Gold_20250101_120000_A1B2C3D4"), QStringLiteral("B1"),
                                QStringLiteral("SHORT_77")};
    // CARDB17 could be B1 with card 7 or B with card 17, and the stored B1 decides. CARDSHORT77123
    // passes over the longer keys SHORT7712 and SHORT771 because neither is stored. CARDQQ12
    // matches nothing, so its longest key QQ1 is reported with card 2. In the colon form a long
    // batch is also looked up by its 20-character key, which is why the full BTCH_Gold id stays
    // unknown there.
    const struct {
        QString text, expected;
    } cases[] = {
        {QStringLiteral("CARD250101120000A1B2C3D47"), QStringLiteral("BTCH_Gold_20250101_120000_A1B2C3D4 7-7")},
        {QStringLiteral("card250101120000a1b2c3d47"), QStringLiteral("BTCH_Gold_20250101_120000_A1B2C3D4 7-7")},
        // The printed key with card 0 is refused, though "…D" + "40" would fit the form.
        {QStringLiteral("CARD250101120000A1B2C3D40"), QStringLiteral("refused")},
        // A short batch id: the fallback splits, longest key first.
        {QStringLiteral("CARDB17"), QStringLiteral("B1 7-7")},
        {QStringLiteral("CARDSHORT77123"), QStringLiteral("SHORT_77 123-123")},
        {QStringLiteral("PAGESHORT771TO34"), QStringLiteral("SHORT_77 1-34")},
        // No stored batch: the printed split, else the longest.
        {QStringLiteral("CARDZZZZ0000000000000000012"), QStringLiteral("unknown ZZZZ0000000000000000 12-12")},
        {QStringLiteral("CARDQQ12"), QStringLiteral("unknown QQ1 2-2")},
        {QStringLiteral("PAGE:BTCH_Gold_20250101_120000_A1B2C3D4:1:51"),
         QStringLiteral("unknown BTCH_Gold_20250101_120000_A1B2C3D4 1-51")},
        {QStringLiteral("PAGE:250101120000A1B2C3D4:1:51"), QStringLiteral("BTCH_Gold_20250101_120000_A1B2C3D4 1-51")},
        {QStringLiteral("CARD:b1:0"), QStringLiteral("B1 0-0")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolved(c.text, stored), c.expected) << c.text.toStdString();
}

class CardScannerTest : public CardScannerFixture {};

TEST_F(CardScannerTest, PagesOfABatchInSaleMode)
{
    // Two printed pages of 51 cards each: 1 to 51 and 52 to 102.
    const std::vector<std::int64_t> ids = addBatch(kGoldBatch, QStringLiteral("Gold"), 102, 10.0);
    // Of the second page: 4 sold, 2 free but in the online vending pool.
    setCards(kGoldBatch, 52, 55, 1, QStringLiteral("s9"));
    // Status 0 alone does not make a card sellable. A free card held by the online hub is counted
    // with the sold ones.
    setCards(kGoldBatch, 56, 57, 0, QString::fromLatin1(kOnlineHubShopId));
    CardScanner& s = scanner();
    EXPECT_EQ(s.statusLine(), QStringLiteral("Point camera at a PAGE or CARD barcode"));

    scan(s, page(1, 51));
    EXPECT_EQ(s.statusLine(), QStringLiteral("✅ Page 1–51 added. Point at next page."));
    EXPECT_FALSE(s.statusIsError());
    ASSERT_EQ(s.cart().size(), 51u);
    EXPECT_EQ(s.cart().front(), (ScannedCartItem{kGoldBatch, QStringLiteral("Gold"), 10.0, ids[0]}));
    EXPECT_EQ(s.cart().back().id, ids[50]);

    // Scanning the same page twice must not add a card twice. The 51 duplicates are reported as a
    // warning, not as an error, and the cart keeps its size.
    scan(s, page(1, 51));
    EXPECT_EQ(s.statusLine(), QStringLiteral("⚠️ Added 0 cards. 51 already in cart — skipped."));
    EXPECT_FALSE(s.statusIsError());
    EXPECT_EQ(s.cart().size(), 51u);

    scan(s, page(52, 102));
    // Of 51 cards, 4 are sold and 2 are in the pool, so 6 are skipped and 45 added: 51 + 45 = 96
    // cards, at 10.0 each 960.0.
    EXPECT_EQ(s.statusLine(), QStringLiteral("⚠️ Added 45 cards. 6 already sold — skipped."));
    EXPECT_EQ(s.cart().size(), 96u);
    // Ids count from 0, so ids[51] is card 52 (sold), ids[56] is card 57 (pool) and ids[57] is
    // card 58, the first one of this page that may be added.
    EXPECT_FALSE(s.contains(ids[51]));
    EXPECT_FALSE(s.contains(ids[56]));
    EXPECT_TRUE(s.contains(ids[57]));
    EXPECT_DOUBLE_EQ(s.cartTotal(), 960.0);

    // Each code fails at a different point. A reversed range such as 51 to 1 is parsed and then
    // finds no cards; it is not turned round. Card 0 after the printed key is refused as a format,
    // while the colon form lets 0 through and ends with an empty range.
    const struct {
        QString code, status;
    } refused[] = {
        {page(51, 1), QStringLiteral("No cards found in range [51–1] for this batch.")},
        {page(1, 51, QStringLiteral("ZZZZ0000000000000000")), QStringLiteral("Batch not found. Generate cards first, then scan.")},
        {QStringLiteral("PAGE:") + kGoldBatch + QStringLiteral(":1:51"), QStringLiteral("Batch not found. Generate cards first, then scan.")},
        {QStringLiteral("http://10.5.50.1/login?username=1&password=1"), QStringLiteral("Unrecognised barcode format")},
        {card(0), QStringLiteral("Unrecognised barcode format")},
        {QStringLiteral("CARD:") + kGoldKey + QStringLiteral(":0"), QStringLiteral("No cards found in range [0–0] for this batch.")},
    };
    // A refused code must leave the scanner ready for the next one, so busy is checked after each,
    // and the cart is checked once at the end.
    for (const auto& c : refused) {
        scan(s, c.code);
        EXPECT_EQ(s.statusLine(), c.status) << c.code.toStdString();
        EXPECT_TRUE(s.statusIsError());
        EXPECT_FALSE(s.isBusy());
    }
    EXPECT_EQ(s.cart().size(), 96u);

    // Card 7 came in with the first page, so without an empty cart the next scan would only report
    // a duplicate.
    s.clear();
    EXPECT_TRUE(s.cart().empty());
    // A single card on the page tab is a page of one.
    scan(s, card(7));
    EXPECT_EQ(s.statusLine(), QStringLiteral("✅ Page 7–7 added. Point at next page."));
    ASSERT_EQ(s.cart().size(), 1u);
    EXPECT_EQ(s.cart().front().id, ids[6]);
}

TEST_F(CardScannerTest, CartSummaryByProfileInOrderOfFirstCard)
{
    // The stored id B_SILVER is scanned by its key BSILVER, without the underscore.
    addBatch(QStringLiteral("B_SILVER"), QStringLiteral("Silver"), 3, 2.5);
    addBatch(kGoldBatch, QStringLiteral("Gold"), 2, 1000.4);
    CardScanner& s = scanner();
    // One silver card goes in before the gold page, so Silver stays the first line although its
    // other two cards arrive last.
    scan(s, card(1, QStringLiteral("BSILVER")));
    scan(s, page(1, 2));
    scan(s, page(2, 3, QStringLiteral("BSILVER")));
    const auto lines = s.cartSummary();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].profileName, QStringLiteral("Silver"));
    EXPECT_EQ(lines[0].count, 3);
    // Silver is 3 × 2.5 = 7.5 and gold 2 × 1000.4 = 2000.8, which makes the total 2008.3.
    EXPECT_DOUBLE_EQ(lines[0].sum, 7.5);
    EXPECT_EQ(lines[1].profileName, QStringLiteral("Gold"));
    EXPECT_EQ(lines[1].count, 2);
    EXPECT_DOUBLE_EQ(s.cartTotal(), 2008.3);
}

TEST_F(CardScannerTest, ReturnModeTakesOnlyTheShopsCards)
{
    const std::vector<std::int64_t> ids = addBatch(kGoldBatch, QStringLiteral("Gold"), 51, 10.0);
    // Return mode turns the rule round: sold cards are wanted, but only those held by this shop.
    // Cards 1 to 10 qualify. The 10 of s2 and the 31 free ones make the 41 that are skipped.
    setCards(kGoldBatch, 1, 10, 1, QStringLiteral("s1"));
    setCards(kGoldBatch, 11, 20, 1, QStringLiteral("s2"));
    CardScanner& s = scanner(true, QStringLiteral("s1"));
    scan(s, page(1, 51));
    EXPECT_EQ(s.statusLine(), QStringLiteral("⚠️ Added 10 cards. 41 not assigned to this shop — skipped."));
    ASSERT_EQ(s.cart().size(), 10u);
    EXPECT_EQ(s.cart().back().id, ids[9]);

    // A QR code is not handled; its hint is set once.
    QSignalSpy changes(&s, &CardScanner::changed);
    // A camera reports the same symbol again and again while it is in view. Only the first report
    // may change the status and notify, or the view would be refreshed for nothing.
    for (int i = 0; i < 3; ++i)
        s.onDetected(QStringLiteral("http://10.5.50.1/login?username=1&password=1"), CodeSymbology::qr, true);
    EXPECT_EQ(s.statusLine(), QStringLiteral("Return mode: scan the card BARCODE, not the QR code"));
    EXPECT_TRUE(s.statusIsError());
    EXPECT_EQ(changes.count(), 1);
    // A code of no named symbology counts as Code 128.
    s.onDetected(card(3), CodeSymbology::unknown, false);
    // Card 3 is already in the cart, so handling it ends in a warning. The hint shown before has
    // no warning sign, which makes the sign proof that this code was handled.
    EXPECT_TRUE(waitUntil([&] { return !s.isBusy() && s.statusLine().startsWith(QStringLiteral("⚠️")); }));

    // The Arabic text joins the parts by the Arabic comma.
    locale.setLocale(QStringLiteral("ar"));
    // The 10 cards of the shop are now in the cart, so the same page gives two reasons at once: 41
    // not assigned and 10 already there.
    scan(s, page(1, 51));
    const AppStrings ar = AppStrings::of(locale);
    // The order of the parts matters as well as their text: cards of others come first, duplicates
    // second.
    EXPECT_EQ(s.statusLine(), ar.crdScanAddedSkipped(0, {ar.crdScanNotAssigned(41), ar.crdScanAlreadyInCart(10)}));
    EXPECT_TRUE(s.statusLine().contains(ar.crdScanNotAssigned(41) + QStringLiteral("، ") + ar.crdScanAlreadyInCart(10)));
    EXPECT_EQ(s.cart().size(), 10u);
}

TEST_F(CardScannerTest, RangeOfAFirstAndALastCard)
{
    // 150 cards, so that ids[n - 1] is card n for every number used below.
    const std::vector<std::int64_t> ids = addBatch(kGoldBatch, QStringLiteral("Gold"), 150, 10.0);
    addBatch(QStringLiteral("BTCH_Silver_20250101_120000_B1B2C3D4"), QStringLiteral("Silver"), 10, 5.0);
    CardScanner& s = scanner();
    s.setTab(CardScanner::Tab::range);
    EXPECT_EQ(s.statusLine(), QStringLiteral("Scan the FIRST card in the range"));

    // The higher number is scanned first on purpose: the range must work in either direction.
    scan(s, card(120));
    EXPECT_EQ(s.rangeStep(), CardScanner::RangeStep::waitingLast);
    EXPECT_EQ(s.statusLine(), QStringLiteral("📌 First: #120 — Now scan the LAST card"));
    EXPECT_FALSE(s.statusIsError());

    // Another batch: red, still waiting for the last card.
    scan(s, card(5, QStringLiteral("250101120000B1B2C3D4")));
    EXPECT_EQ(s.rangeStep(), CardScanner::RangeStep::waitingLast);
    EXPECT_EQ(s.statusLine(), QStringLiteral("📌 First: #120 — Now scan the LAST card"));
    // The prompt for the last card stays the same in this case, so the error flag is the only sign
    // that the code was not accepted.
    EXPECT_TRUE(s.statusIsError());
    // The first card again, and a page code: still waiting, nothing added.
    scan(s, card(120));
    scan(s, page(1, 51));
    EXPECT_EQ(s.rangeStep(), CardScanner::RangeStep::waitingLast);
    // The pending number must still be 120, since a page code or a repeated card must neither
    // replace the first card nor close the range.
    EXPECT_EQ(s.pendingFirst(), 120);
    EXPECT_TRUE(s.cart().empty());

    scan(s, card(101));
    EXPECT_EQ(s.rangeStep(), CardScanner::RangeStep::waitingFirst);
    // First 120 and last 101 are put in order before loading: 101 to 120, both ends included, is
    // 20 cards, ids[100] to ids[119].
    EXPECT_EQ(s.statusLine(), QStringLiteral("✅ Range #101–#120 added."));
    ASSERT_EQ(s.cart().size(), 20u);
    EXPECT_EQ(s.cart().front().id, ids[100]);
    EXPECT_EQ(s.cart().back().id, ids[119]);

    // A page code on the range tab, with no first card pending.
    scan(s, page(1, 51));
    EXPECT_EQ(s.statusLine(), QStringLiteral("Range mode: scan individual CARD barcodes only"));
    EXPECT_TRUE(s.statusIsError());

    // A tab change forgets the first card.
    scan(s, card(3));
    // Leaving the tab drops card 3. Otherwise the next card scanned on return would close a range
    // the user no longer has in mind.
    s.setTab(CardScanner::Tab::page);
    EXPECT_EQ(s.statusLine(), QStringLiteral("Point camera at a PAGE barcode to add all cards at once"));
    s.setTab(CardScanner::Tab::range);
    EXPECT_EQ(s.rangeStep(), CardScanner::RangeStep::waitingFirst);

    // A failed load keeps the first card.
    scan(s, card(1));
    // The failure is not used up by one load. It stays set, so the page scan further down fails
    // with it too.
    m_reads->failure = QStringLiteral("disk I/O error");
    scan(s, card(5));
    // The step goes back to waitingFirst only after a load that succeeded, so the user can scan
    // the last card again without repeating the first.
    EXPECT_EQ(s.rangeStep(), CardScanner::RangeStep::waitingLast);
    EXPECT_EQ(s.pendingFirst(), 1);
    // The tab change replaces the error line with the tab's prompt, so the error seen below can
    // only come from the next scan.
    s.setTab(CardScanner::Tab::page);
    EXPECT_EQ(s.statusLine(), QStringLiteral("Point camera at a PAGE barcode to add all cards at once"));
    scan(s, card(5));
    EXPECT_EQ(s.statusLine(), QStringLiteral("Error: disk I/O error"));
    EXPECT_TRUE(s.statusIsError());
    EXPECT_FALSE(s.isBusy());
    // These are the 20 cards of the earlier range; neither failed load added anything.
    EXPECT_EQ(s.cart().size(), 20u);
}

TEST_F(CardScannerTest, CodesThatArriveWhileOneIsHandled)
{
    addBatch(kGoldBatch, QStringLiteral("Gold"), 102, 10.0);
    CardScanner& s = scanner();
    // With the gate closed the first load stays unfinished, so the following codes surely arrive
    // while the scanner is busy.
    m_reads->gate.close();
    // A camera: what it reports during the load is dropped.
    s.onDetected(page(1, 51), CodeSymbology::code128, true);
    // The load is counted before it waits at the gate, so a count of 1 means it is under way and
    // not yet finished.
    EXPECT_TRUE(waitUntil([&] { return m_reads->statsCalls == 1; }));
    EXPECT_TRUE(s.isBusy());
    for (int i = 0; i < 5; ++i)
        s.onDetected(page(52, 102), CodeSymbology::code128, true);
    m_reads->gate.open();
    EXPECT_TRUE(waitUntil([&] { return !s.isBusy(); }));
    // The second page was reported five times and is still missing. The call count of 1 shows that
    // it was dropped and not just delayed.
    EXPECT_EQ(s.cart().size(), 51u);
    EXPECT_EQ(m_reads->statsCalls, 1);

    // A reader that types: both scans are handled, one after the other.
    m_reads->gate.close();
    // The last argument false marks a typing reader, which sends a code once. Dropping such a code
    // would lose a card, so it waits its turn.
    s.onDetected(card(60), CodeSymbology::code128, false);
    EXPECT_TRUE(waitUntil([&] { return m_reads->statsCalls == 2; }));
    s.onDetected(card(61), CodeSymbology::code128, false);
    m_reads->gate.open();
    // The cart size is part of the condition, so the wait ends only when both cards are in: 51 + 2
    // = 53. Three loads in all show that each card had its own.
    EXPECT_TRUE(waitUntil([&] { return !s.isBusy() && s.cart().size() == 53u; }));
    EXPECT_EQ(m_reads->statsCalls, 3);
    EXPECT_EQ(s.statusLine(), QStringLiteral("✅ Page 61–61 added. Point at next page."));
}

TEST_F(CardScannerTest, StoredBatchIdsAreReadAgainAfterACardsChange)
{
    addBatch(kGoldBatch, QStringLiteral("Gold"), 10, 10.0);
    CardScanner& s = scanner();
    scan(s, card(1));
    scan(s, card(2));
    // Two scans share one read of the batch ids; the scanner keeps the list between scans.
    EXPECT_EQ(m_reads->batchIdReads, 1);
    addBatch(QStringLiteral("NEW1"), QStringLiteral("Gold"), 3, 10.0);
    // News of the table change arrives through the event loop, so the first scans may still use
    // the old list and find no batch. Scanning inside the wait repeats the attempt until NEW1 with
    // card 2 is added as the third card.
    EXPECT_TRUE(waitUntil([&] {
        scan(s, QStringLiteral("CARDNEW12"));
        return s.cart().size() == 3u;
    }));
    // Exactly one more read: scans that find no batch do not trigger a read by themselves, only
    // the change of the table does.
    EXPECT_EQ(m_reads->batchIdReads, 2);
}

// A sheet from the real card sheet engine, read back by zbarimg, each symbol handed over with
// its symbology.
TEST_F(CardScannerTest, CodesReadFromAPrintedSheet)
{
    CardSettings settings;
    settings.qrSizePt = 60;
    settings.barcodeSizePt = 135;
    settings.gridCols = 2;
    settings.layoutJson = QStringLiteral(R"({"qr":{"x":0.92,"y":0.5},"barcode":{"x":0.4,"y":0.6}})");
    // The rows keep their default number, so the page size is computed from the settings instead
    // of being written as a fixed number.
    const int perPage = settings.gridCols * settings.gridRows;
    const PdfVoucherBatchParams params = sampleCardBatch(perPage, settings);
    // The rows must carry the batch id that is printed on the sheet, or the scanned key would
    // match no stored batch.
    const std::vector<std::int64_t> ids = addBatch(params.batchId, QStringLiteral("Gold"), perPage, 10.0);
    const PdfProbe pdf(sync(IsolatedPdfEngine::generateVoucherBatchPaginated(params)).at(0));
    const QStringList symbols = pdf.decode(1, 300);

    QString header, oneCard, qr;
    // Each symbol starts with its type and a colon: "CODE-128:" has 9 characters and "QR-Code:"
    // has 8, which mid() cuts off. The sheet has a QR code on its cards, so the first one found is
    // kept.
    for (const QString& symbol : symbols) {
        if (symbol.startsWith(QStringLiteral("CODE-128:PAGE")))
            header = symbol.mid(9);
        else if (symbol == QStringLiteral("CODE-128:CARD") + kGoldKey + QStringLiteral("7"))
            oneCard = symbol.mid(9);
        else if (symbol.startsWith(QStringLiteral("QR-Code:")) && qr.isEmpty())
            qr = symbol.mid(8);
    }
    // The checks stop here when a symbol could not be read, and the message lists what was found,
    // which separates a printing problem from a scanner problem.
    ASSERT_FALSE(header.isEmpty()) << symbols.join(' ').toStdString();
    ASSERT_FALSE(oneCard.isEmpty()) << symbols.join(' ').toStdString();
    ASSERT_FALSE(qr.isEmpty()) << symbols.join(' ').toStdString();

    CardScanner& pages = scanner();
    pages.onDetected(header, CodeSymbology::code128, true);
    EXPECT_TRUE(waitUntil([&] { return !pages.isBusy() && pages.cart().size() == std::size_t(perPage); }));
    EXPECT_EQ(pages.statusLine(), QStringLiteral("✅ Page 1–%1 added. Point at next page.").arg(perPage));

    // A second scanner starts with an empty cart. The reference to the first stays valid, because
    // the vector holds pointers and moving those does not move the scanners.
    CardScanner& cards = scanner();
    cards.onDetected(oneCard, CodeSymbology::code128, true);
    EXPECT_TRUE(waitUntil([&] { return !cards.isBusy() && cards.cart().size() == 1u; }));
    EXPECT_EQ(cards.cart().front().id, ids[6]);
    cards.onDetected(qr, CodeSymbology::qr, true);
    // In sale mode a QR code gets the general format message; the hint to use the barcode belongs
    // to return mode.
    EXPECT_EQ(cards.statusLine(), QStringLiteral("Unrecognised barcode format"));

    CardScanner& returns = scanner(true);
    returns.onDetected(qr, CodeSymbology::qr, true);
    EXPECT_EQ(returns.statusLine(), QStringLiteral("Return mode: scan the card BARCODE, not the QR code"));
}
