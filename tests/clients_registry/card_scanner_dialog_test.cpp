// The card scanner dialog: the reader that types, what the dialog shows, its result, its width,
// and its pictures.

#include "card_scanner_fixture.h"

#include "core/platform/code_source.h"
#include "core/platform/keyboard_wedge_source.h"
#include "core/utils/clock.h"
#include "core/utils/detach.h"
#include "features/clients_registry/screens/card_scanner_dialog.h"
#include "support/seeded_business.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>

using namespace kiv;
using namespace kiv::test;

namespace {

// Feeds codes to the card scanner dialog and checks the cart that comes out. A code arrives either
// as the detected signal of this fake source or as a quick burst of keys, the dialog's scanner
// looks it up, and the found cards join the cart. The lookup finishes later, so tests wait for the
// expected cart size, and for an idle scanner where another code follows. The keyboard reader is
// also tested alone, on a clock the test moves by hand. The fixture owns the window, the window
// owns the dialog, and m_fake only points at the source in use.
class FakeCodeSource : public CodeSource {
public:
    bool repeatsDetections() const override { return true; }
    void read(const QString& text, CodeSymbology symbology = CodeSymbology::code128) { Q_EMIT detected(text, symbology); }
};

class CardScannerDialogTest : public CardScannerFixture {
protected:
    void TearDown() override
    {
        // The dialog goes while its parent window and the fixture's database still exist. Deleting
        // is harmless when no dialog is left, since the QPointer is then null.
        delete m_dialog.data();
        m_window.reset();
        CardScannerFixture::TearDown();
    }

    // The dialog, open in a window of that size; the fake source when asked.
    CardScannerDialog& open(bool fake, bool returnMode = false, QSize window = {1280, 800})
    {
        // Replacing the window destroys the previous one with its child dialogs, which also turns
        // an old m_dialog null.
        m_window = std::make_unique<QWidget>();
        m_window->resize(window);
        m_window->show();
        m_reads = std::make_shared<GatedRangeSource>(db());
        CardScannerServices services{m_reads, locale};
        // Without the fake the factory stays unset, and the test types its codes as keys. With it,
        // m_fake is set when the dialog asks for its source.
        if (fake)
            services.codeSource = [this](QWidget*) { return m_fake = new FakeCodeSource; };
        m_dialog = new CardScannerDialog(services, QStringLiteral("s1"), QStringLiteral("Al Noor"), returnMode, m_window.get());
        m_dialog->open();
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function must
        // return a reference.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_dialog));
        return *m_dialog;
    }

    QString statusText() { return findByKey<QLabel>(m_dialog, QStringLiteral("card_scanner_status"))->text(); }
    QPushButton* button(const char* key) { return findByKey<QPushButton>(m_dialog, QString::fromLatin1(key)); }

    std::unique_ptr<QWidget> m_window;
    // A QPointer, because the parent window can delete the dialog too, and a plain pointer would
    // then dangle and be deleted twice in TearDown.
    QPointer<CardScannerDialog> m_dialog;
    FakeCodeSource* m_fake = nullptr;
};

}  // namespace

TEST(KeyboardWedge, BurstsTimedByTheirKeys)
{
    QWidget scope;
    QPushButton* button = new QPushButton(QStringLiteral("Cancel"), &scope);
    scope.show();
    // The focused button is the natural receiver of the keys, so any key the reader fails to take
    // would show up as a click.
    button->setFocus();
    // The gaps are measured on this clock, so 50 and 51 ms are exact and the test does not depend
    // on the machine's speed.
    FakeClock keys;
    KeyboardWedgeSource wedge(&scope, 50, &keys);
    QSignalSpy codes(&wedge, &CodeSource::detected);
    QSignalSpy presses(button, &QPushButton::clicked);
    const auto type = [&](const QString& text, int gapMs) {
        for (const QChar c : text) {
            // The clock moves before every key, the Return included, so one gap holds through the
            // whole burst.
            keys.advanceMs(gapMs);
            QTest::keyClick(button, c.toLatin1());
        }
        keys.advanceMs(gapMs);
        QTest::keyClick(button, Qt::Key_Return);
    };
    // Exactly at the limit of 50 ms, which still counts as a burst. The blank inside the code
    // would press a focused button if it got through.
    type(QStringLiteral("]C0CARD 7"), 50);
    type(QStringLiteral("]Q1http://x/login"), 10);
    // An unlisted prefix is still cut off, but the symbology becomes unknown. With no gap at all
    // after the last Return, this also shows that Return ends a code.
    type(QStringLiteral("]X9CARDB17"), 0);
    // One millisecond over the limit, so these keys make no code and the count below stays at
    // three.
    type(QStringLiteral("CARDB18"), 51);
    ASSERT_EQ(codes.count(), 3);
    EXPECT_EQ(codes[0][0].toString(), QStringLiteral("CARD 7"));
    EXPECT_EQ(codes[0][1].value<CodeSymbology>(), CodeSymbology::code128);
    EXPECT_EQ(codes[1][0].toString(), QStringLiteral("http://x/login"));
    EXPECT_EQ(codes[1][1].value<CodeSymbology>(), CodeSymbology::qr);
    EXPECT_EQ(codes[2][0].toString(), QStringLiteral("CARDB17"));
    EXPECT_EQ(codes[2][1].value<CodeSymbology>(), CodeSymbology::unknown);
    // No key of a burst, its blank or its Return, reached the button.
    EXPECT_EQ(presses.count(), 0);
    // A person's blank and Return, outside a burst, still press it.
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(presses.count(), 1);
    EXPECT_EQ(codes.count(), 3);
}

TEST_F(CardScannerDialogTest, TheReaderThatTypesAddsCards)
{
    const std::vector<std::int64_t> ids = addBatch(kGoldBatch, QStringLiteral("Gold"), 51, 10.0);
    addBatch(QStringLiteral("B1"), QStringLiteral("Silver"), 9, 5.0);
    CardScannerDialog& d = open(false);
    // Keys go where a real reader's would, to the focused child, or to the dialog itself when
    // nothing in it has focus.
    QWidget* focus = d.focusWidget() ? d.focusWidget() : &d;

    QTest::keyClicks(focus, card(7));
    QTest::keyClick(focus, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return d.cart().size() == 1u; }));
    // Cards are numbered from 1 and ids from 0, so card 7 is ids[6].
    EXPECT_EQ(d.cart().front().id, ids[6]);
    // Return normally presses a dialog's default button. A dialog still open shows that the Return
    // closing the burst did not get that far.
    EXPECT_TRUE(d.isVisible());

    // 200 ms between the keys: no code.
    QTest::keyClicks(focus, QStringLiteral("CARDB18"), Qt::NoModifier, 200);
    QTest::keyClick(focus, Qt::Key_Return, Qt::NoModifier, 200);
    // Nothing is expected to happen, so there is no condition to wait for. The test settles and
    // then checks that the cart still has its one card.
    settle();
    EXPECT_EQ(d.cart().size(), 1u);
    EXPECT_TRUE(d.isVisible());

    // An AIM prefix is removed; two scans in a row are both handled.
    QTest::keyClicks(focus, QStringLiteral("]C0") + card(8));
    QTest::keyClick(focus, Qt::Key_Return);
    // Typed without waiting for the first lookup, so the second code can arrive while the scanner
    // is busy and must not be dropped.
    QTest::keyClicks(focus, QStringLiteral("]C0CARDB13"));
    QTest::keyClick(focus, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return d.cart().size() == 3u && !d.scanner().isBusy(); }));
    // The cart keeps the order of the scans: card 8 comes second, the Silver one third.
    EXPECT_EQ(d.cart()[1].id, ids[7]);
    EXPECT_EQ(d.cart()[2].profileName, QStringLiteral("Silver"));
    EXPECT_TRUE(d.isVisible());
}

TEST_F(CardScannerDialogTest, ShowsTheCartAndHandsItOver)
{
    addBatch(kGoldBatch, QStringLiteral("Gold"), 51, 10.25);
    addBatch(QStringLiteral("B1"), QStringLiteral("Silver"), 9, 5.0);
    // The window is set up here and not by open(), because showCardScannerDialog creates the
    // dialog itself.
    m_window = std::make_unique<QWidget>();
    m_window->resize(1280, 800);
    m_window->show();
    m_reads = std::make_shared<GatedRangeSource>(db());
    CardScannerServices services{m_reads, locale, [this](QWidget*) { return m_fake = new FakeCodeSource; }};
    // The outer optional tells whether the dialog has finished, the inner one whether it handed
    // over a cart. A cancelled dialog leaves the outer one filled and the inner one empty.
    std::optional<std::optional<std::vector<ScannedCartItem>>> result;
    // The lambda captures nothing, since captures would die with the temporary lambda while the
    // coroutine is still suspended. Parameters live in the coroutine's own frame, and out refers
    // to result, which outlives both dialogs.
    detach([](CardScannerServices s, QWidget* parent, auto& out) -> QCoro::Task<void> {
        out = co_await showCardScannerDialog(parent, s, QStringLiteral("s1"), QStringLiteral("Al Noor"), false);
    }(services, m_window.get(), result));
    // The source is made by the dialog, so once m_fake is set there is a dialog to find in the
    // window.
    ASSERT_TRUE(waitUntil([&] { return m_fake != nullptr; }));
    m_dialog = m_window->findChild<CardScannerDialog*>();
    ASSERT_TRUE(m_dialog);
    QWidget* badge = findByKey(m_dialog, QStringLiteral("card_scanner_badge"));
    QWidget* cart = findByKey(m_dialog, QStringLiteral("card_scanner_cart"));
    EXPECT_LE(m_dialog->width(), 560);
    EXPECT_FALSE(badge->isVisible());
    EXPECT_FALSE(cart->isVisible());
    EXPECT_FALSE(button("card_scanner_clear")->isVisible());
    EXPECT_FALSE(button("card_scanner_use")->isEnabled());
    EXPECT_EQ(statusText(), QStringLiteral("Point camera at a PAGE or CARD barcode"));

    m_fake->read(page(1, 51));
    // One page code brings in all 51 cards. The size alone is not enough to go on, as the scanner
    // may still be finishing that read.
    ASSERT_TRUE(waitUntil([&] { return m_dialog->cart().size() == 51u && !m_dialog->scanner().isBusy(); }));
    m_fake->read(QStringLiteral("CARDB13"));
    ASSERT_TRUE(waitUntil([&] { return m_dialog->cart().size() == 52u && !m_dialog->scanner().isBusy(); }));
    EXPECT_TRUE(badge->isVisible());
    EXPECT_EQ(static_cast<QLabel*>(badge)->text(), QStringLiteral("52 cards"));
    const QStringList texts = visibleTexts(m_dialog);
    // 51 cards at 10.25 make 522.75, which the group line rounds to 523. The total below keeps its
    // decimals: 522.75 and 5 give 527.75.
    EXPECT_TRUE(texts.contains(QStringLiteral("51 cards · 523"))) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("1 cards · 5")));
    EXPECT_TRUE(texts.contains(QStringLiteral("527.75")));
    EXPECT_EQ(button("card_scanner_use")->text(), QStringLiteral("Use 52 Cards in Transaction"));

    // Clear empties the cart at once.
    QTest::mouseClick(button("card_scanner_clear"), Qt::LeftButton);
    // Checked without a wait, so clearing has to take effect within the click itself.
    EXPECT_FALSE(badge->isVisible());
    EXPECT_FALSE(cart->isVisible());
    EXPECT_FALSE(button("card_scanner_clear")->isVisible());
    EXPECT_FALSE(button("card_scanner_use")->isEnabled());
    EXPECT_EQ(button("card_scanner_use")->text(), QStringLiteral("Use 0 Cards in Transaction"));

    // The range tab shows the pending first card.
    findByKey<QTabBar>(m_dialog, QStringLiteral("card_scanner_tabs"))->setCurrentIndex(1);
    EXPECT_EQ(statusText(), QStringLiteral("Scan the FIRST card in the range"));
    m_fake->read(card(3));
    ASSERT_TRUE(waitUntil([&] { return statusText() == QStringLiteral("📌 First: #3 — Now scan the LAST card"); }));
    // The last card is lower than the first. The range still runs from 1 to 3 and gives three
    // cards.
    m_fake->read(card(1));
    ASSERT_TRUE(waitUntil([&] { return m_dialog->cart().size() == 3u && !m_dialog->scanner().isBusy(); }));
    QTest::mouseClick(button("card_scanner_use"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    ASSERT_TRUE(result->has_value());
    ASSERT_EQ((*result)->size(), 3u);
    EXPECT_EQ((*result)->front().batchId, kGoldBatch);

    // Cancel hands over nothing, whatever the cart holds.
    result.reset();
    m_fake = nullptr;
    detach([](CardScannerServices s, QWidget* parent, auto& out) -> QCoro::Task<void> {
        out = co_await showCardScannerDialog(parent, s, QStringLiteral("s1"), QStringLiteral("Al Noor"), true);
    }(services, m_window.get(), result));
    ASSERT_TRUE(waitUntil([&] { return m_fake != nullptr; }));
    settle();
    m_dialog = nullptr;
    // The finished dialog may still be a child of the window, so the visible one is picked and not
    // simply the first found.
    for (CardScannerDialog* d : m_window->findChildren<CardScannerDialog*>())
        if (d->isVisible())
            m_dialog = d;
    ASSERT_TRUE(m_dialog);
    EXPECT_TRUE(visibleTexts(m_dialog).contains(QStringLiteral("Returning from: Al Noor")));
    QTest::mouseClick(button("card_scanner_cancel"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    // The outer value arrived, so the dialog did finish, but there is no cart in it.
    EXPECT_FALSE(result->has_value());
}

TEST_F(CardScannerDialogTest, NeverWiderThanItsWindow)
{
    // 400 is below the 560 that the dialog keeps to in a large window, so here the window sets the
    // limit.
    CardScannerDialog& d = open(true, false, {400, 800});
    EXPECT_LE(d.width(), 400);
    // A minimum wider than the window would let the layout push the dialog past it later, even if
    // its present width fits.
    EXPECT_LE(d.minimumSizeHint().width(), 400);
}

// Pictures of the scanner over the seeded business: a cart, and the range tab waiting for
// the last card, in both languages, in the desktop window and the phone preview.
TEST_F(CardScannerDialogTest, Pictures)
{
    AppLook look;
    seedBusiness(db(), clients(), prefs(), at(2026, 6, 15));
    addBatch(kGoldBatch, QStringLiteral("Gold"), 102, 1000.0);
    addBatch(QStringLiteral("B1"), QStringLiteral("Card 2000"), 9, 2000.0);
    for (const auto& [device, size] : {std::pair<const char*, QSize>{nullptr, {1280, 800}}, {"phone", {412, 915}}}) {
        for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ar")}) {
            SCOPED_TRACE(lang.toStdString());
            AppLook::use(locale, lang, device);
            // Removes the last round's dialog before open() replaces its window. In the first
            // round the pointer is null and nothing happens.
            delete m_dialog.data();
            CardScannerDialog& d = open(true, false, size);
            // open() has run the factory again, so m_fake is this round's source.
            m_fake->read(page(1, 51));
            ASSERT_TRUE(waitUntil([&] { return d.cart().size() == 51u && !d.scanner().isBusy(); }));
            m_fake->read(QStringLiteral("CARDB13"));
            ASSERT_TRUE(waitUntil([&] { return d.cart().size() == 52u && !d.scanner().isBusy(); }));
            settle();
            EXPECT_LE(d.width(), size.width());
            saveScreenshot(&d, QStringLiteral("card_scanner_cart"), lang, size.width());
            findByKey<QTabBar>(&d, QStringLiteral("card_scanner_tabs"))->setCurrentIndex(1);
            // Card 60 lies outside the scanned page of 1 to 51, so it is not in the cart yet when
            // it becomes the first card of a range.
            m_fake->read(card(60));
            // The first card of a range adds nothing to the cart, so the wait is on the pending
            // number and not on the cart's size.
            ASSERT_TRUE(waitUntil([&] { return d.scanner().pendingFirst() == 60 && !d.scanner().isBusy(); }));
            settle();
            saveScreenshot(&d, QStringLiteral("card_scanner_range"), lang, size.width());
        }
    }
}
