// A production run as the Generate & Print tab drives it, on a fake engine: the figures the
// run is started with, the confirmation, the four messages, the busy signalling, and the push
// result that arrives after the run (shown only while the tab lives).

#include "cards_hub_fixture.h"

#include "core/platform/url_opener.h"
#include "core/preview/device_preview.h"
#include "features/cards/screens/tabs/generate_print_tab.h"
#include "features/cards/utils/generate_run_layout.h"
#include "features/cards/services/production_engine_service.h"
#include "features/cards/services/production_run.h"
#include "widgets/confirm_dialog.h"
#include "widgets/toast.h"

#include <QCoro/QCoroTimer>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <stdexcept>

using namespace kiv;
using namespace kiv::test;

namespace {

TEST(GenerateRunLayoutTest, CellMathsOfTheAutomaticAndTheManualLayout)
{
    const CardSettings defaults;
    // The automatic width works in pixels at 300 dpi: 210 mm is 2480.3 px, less two 59 px margins
    // and two 24 px gaps, split over 3 columns gives 771.4 px, which is 185.15 pt. The 51 cards
    // then fill 3 columns by 17 rows.
    const GenerateRunLayout a = GenerateRunLayout::compute(defaults, QStringLiteral("51"));
    EXPECT_NEAR(a.cellWidthPt, 185.15, 0.005);
    EXPECT_NEAR(a.cellHeightPt, 42.44, 0.005);
    EXPECT_NEAR(a.marginPt, 14.16, 1e-9);
    EXPECT_NEAR(a.spacingPt, 5.76, 1e-9);
    EXPECT_EQ(a.cardsPerPage, 51);
    EXPECT_EQ(a.columns, 3);
    EXPECT_EQ(a.rows, 17);

    CardSettings manual;
    manual.manualMode = true;
    const GenerateRunLayout m = GenerateRunLayout::compute(manual, QStringLiteral("51"));
    // The tolerance of 0.005 is tight enough to tell the manual 185.10 from the automatic 185.15,
    // so a mix-up of the two modes fails here.
    EXPECT_NEAR(m.cellWidthPt, 185.10, 0.005);
    EXPECT_NEAR(m.cellHeightPt, 42.52, 0.005);

    // A stored dpi of 0 converts at 300; no columns count as one, without column gaps.
    CardSettings odd;
    odd.dpi = 0;
    odd.gridCols = 0;
    const GenerateRunLayout o = GenerateRunLayout::compute(odd, QStringLiteral("51"));
    EXPECT_EQ(o.columns, 1);
    // With one column the width is 2480.3 px less the two margins, 2362.3 px, or about 566.96 pt.
    // The height must equal the automatic one, so the column count has no effect on it.
    EXPECT_NEAR(o.cellWidthPt, (210 * 300 / 25.4 - 2 * 59) * 72 / 300, 1e-9);
    EXPECT_NEAR(o.cellHeightPt, a.cellHeightPt, 1e-9);
    EXPECT_NEAR(o.marginPt, 14.16, 1e-9);
}

TEST(GenerateRunLayoutTest, CardsPerPageTextIsParsedThenClamped)
{
    // Text that is not a whole number falls back to 51, which is why "1.5" gives 51 and not 1. A
    // number that parses is held within 1 to 120, so "0" and "-3" give 1 and "500" gives 120.
    // Spaces around the number are ignored.
    const std::pair<const char*, int> cases[] = {
        {"", 51}, {"abc", 51}, {"500", 120}, {"0", 1}, {"-3", 1}, {"30", 30}, {" 12 ", 12}, {"120", 120}, {"1.5", 51},
    };
    for (auto [text, expected] : cases)
        EXPECT_EQ(GenerateRunLayout::compute(CardSettings{}, QString::fromUtf8(text)).cardsPerPage, expected) << text;
}

// Records each run; answers with cards, or throws the text it is given.
struct FakeEngine {
    std::vector<ProductionRunParams> runs;
    // Weak pointers, so a test can see whether a run still exists without keeping it alive.
    std::vector<QPointer<ProductionRun>> handles;
    // Unset means the run succeeds.
    std::optional<QString> failWith;
    std::vector<Voucher> answer;
    QStringList sheets;  // told as saved when not empty
};

// Stands in for the engine's coroutine. The engine pointer is used after the suspension, so the
// FakeEngine must outlive each run started on it.
QCoro::Task<std::vector<Voucher>> fakeRun(FakeEngine* engine, ProductionRun& run)
{
    // Both the weak handle and the copy of the parameters are taken before the first suspension,
    // because the run may be destroyed while the coroutine waits and the reference would then
    // dangle.
    QPointer<ProductionRun> handle = &run;
    const ProductionRunParams params = run.params();
    // A zero sleep still goes through the event loop, so the caller meets a run that finishes
    // later, not one that is over within the call.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    engine->runs.push_back(params);
    engine->handles.push_back(handle);
    // The call is recorded before the throw, so a failed run also shows up in runs. The exception
    // reaches whoever awaits the task.
    if (engine->failWith)
        throw std::runtime_error(engine->failWith->toStdString());
    if (!engine->sheets.isEmpty() && handle)
        handle->reportSheetsSaved(engine->sheets);
    co_return engine->answer;
}

// Keeps the addresses it is asked to open.
struct RecordingUrlOpener : UrlOpener {
    QList<QUrl> opened;
    bool open(const QUrl& url) override
    {
        opened << url;
        return true;
    }
};

class GenerateRunTest : public CardsHubTest {
protected:
    // The tab goes first because it was built on the fixture's vouchers and locale, which the base
    // class may take down. The device preview is process-wide state and would otherwise leak into
    // the next test.
    void TearDown() override
    {
        tab.reset();
        DevicePreview::resetForTests();
        CardsHubTest::TearDown();
    }
    void open(std::vector<CardTemplate> templates = {blueprint("t1", "Gold")})
    {
        startVouchers(templates);
        // The first lambda replaces the production engine with fakeRun, the second supplies the
        // engine name that ends up in the run's parameters.
        tab = makeGenerateTab(*vouchers, locale, [this](ProductionRun& run) { return fakeRun(&engine, run); },
                              [] { return QStringLiteral("hotspot"); });
        // Records each busy change in order, so a complete run reads as {true, false}.
        QObject::connect(&tab->state(), &GeneratePrintTabState::generatingChanged, [this](bool on) { busy.push_back(on); });
        tab->resize(1280, 720);
        tab->show();
        settle();
    }
    void setQuantity(const QString& text) { findByKey<QLineEdit>(tab.get(), QStringLiteral("cg_qty"))->setText(text); }
    // Presses "Generate & Print" and answers the confirmation when one comes.
    bool pressAndConfirm(bool yes = true)
    {
        findByKey<QPushButton>(tab.get(), QStringLiteral("cg_generate"))->click();
        settle();
        // No dialog means the press was refused before any question was asked; that is what a
        // false return reports. Answering "no" still returns true.
        auto* dialog = tab->findChild<ConfirmDialog*>();
        if (!dialog)
            return false;
        (yes ? dialog->confirmButton() : dialog->cancelButton())->click();
        // This lets the run start but does not promise that it has ended; a caller that needs the
        // result waits for the second busy entry.
        settle();
        return true;
    }
    static Voucher card(const QString& pin)
    {
        Voucher v;
        v.username = pin;
        v.password = pin;
        return v;
    }

    FakeEngine engine;
    std::vector<bool> busy;
    // Declared after engine and busy, so it is destroyed before the members its lambdas reach.
    std::unique_ptr<GeneratePrintTab> tab;
};

TEST_F(GenerateRunTest, AConfirmedRunPassesTheTabsChoicesAndKeepsThePins)
{
    CardTemplate preset = blueprint("t1", "Gold");
    // A template with this id set is what makes hasPresetSlot true below.
    preset.kivTemplateId = 4;
    open({preset});
    engine.answer = {card("111"), card("222")};
    CardPrintOptions options;
    options.qr = false;
    options.period = false;
    tab->state().setPrintOptions(options);
    tab->state().setOffline(true);

    // Cancelling returns true because the dialog did appear, yet the engine must not have been
    // called.
    EXPECT_TRUE(pressAndConfirm(false));
    EXPECT_TRUE(engine.runs.empty());

    ASSERT_TRUE(pressAndConfirm());
    ASSERT_TRUE(waitUntil([&] { return busy.size() == 2; }));
    ASSERT_EQ(engine.runs.size(), 1u);
    const ProductionRunParams& p = engine.runs.front();
    EXPECT_EQ(p.cardTemplate.id, QStringLiteral("t1"));
    // No quantity was typed, so this is the tab's starting value. The fake answers with two cards
    // only, and the message below still says 100: it reports the number asked for, not the number
    // returned.
    EXPECT_EQ(p.count, 100);
    EXPECT_EQ(p.cardsPerPage, 51);
    EXPECT_TRUE(p.localMode);
    EXPECT_EQ(p.provisioningEngine, QStringLiteral("hotspot"));
    EXPECT_TRUE(p.printLayout.hasPresetSlot);
    EXPECT_FALSE(p.printLayout.showQr);
    EXPECT_FALSE(p.printLayout.showPeriod);
    EXPECT_TRUE(p.printLayout.showBarcode && p.printLayout.showNetwork && p.printLayout.showData);
    EXPECT_NEAR(p.printLayout.cardWidthPt, 185.15, 0.005);
    EXPECT_NEAR(p.printLayout.marginPt, 14.16, 1e-9);
    EXPECT_EQ(busy, (std::vector<bool>{true, false}));
    EXPECT_FALSE(tab->state().isGenerating());
    EXPECT_EQ(tab->state().samplePins(), (QStringList{"111", "222"}));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QStringLiteral("Successfully generated 100 cards! PDF saved."));
    EXPECT_EQ(messages[0].colour, Toast::successColor());
}

TEST_F(GenerateRunTest, AQuantityThatIsNotAboveZeroDoesNothing)
{
    open();
    for (const char* qty : {"", "abc", "0"}) {
        setQuantity(QString::fromLatin1(qty));
        EXPECT_FALSE(pressAndConfirm()) << qty;
        // Calls the handler directly as well, so the quantity check is proved without relying on
        // the button or the dialog.
        sync(tab->state().generate());
    }
    EXPECT_TRUE(engine.runs.empty());
    EXPECT_TRUE(busy.empty());
    EXPECT_TRUE(messages.empty());
}

TEST_F(GenerateRunTest, AThrownErrorIsShownAsItIsAndBusyEnds)
{
    open();
    // Pins from an earlier run must survive a failed one, as the last check shows.
    tab->state().setSamplePins({QStringLiteral("999")});
    engine.failWith = QStringLiteral("Exception: disk full");
    setQuantity(QStringLiteral("7"));
    sync(tab->state().generate());
    EXPECT_EQ(busy, (std::vector<bool>{true, false}));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QStringLiteral("Error generating cards: Exception: disk full"));
    EXPECT_EQ(messages[0].colour, Toast::errorColor());
    EXPECT_EQ(tab->state().samplePins(), QStringList{QStringLiteral("999")});
}

TEST_F(GenerateRunTest, ThePushResultIsShownOnlyWhileTheTabLives)
{
    open();
    sync(tab->state().generate());
    ASSERT_EQ(engine.handles.size(), 1u);
    const QPointer<ProductionRun> run = engine.handles.front();
    // The run outlives generate(), since the push may report after the cards are made.
    ASSERT_TRUE(run);
    const auto report = [run](const PushReport& r) { run->reportPush(r); };
    messages.clear();
    const QString batch = QStringLiteral("BTCH_Gold");
    report({std::nullopt, batch, 100, 100});
    // A push skipped by local mode takes the same path as a failure: its text is shown and all 100
    // cards count as queued.
    report({ProductionEngineService::kLocalModeSkipped, batch, 0, 100});
    // The queued figure is the difference, 1000 - 709 = 291, and thousands are grouped in the
    // text.
    report({QStringLiteral("Batch aborted: Router disconnected mid-batch."), batch, 709, 1000});
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].text, QStringLiteral("✅ 100 cards pushed to MikroTik successfully."));
    EXPECT_EQ(messages[0].colour, QColor(0x2E, 0x7D, 0x32));
    EXPECT_EQ(messages[0].duration, std::chrono::milliseconds(8000));
    EXPECT_EQ(messages[1].text, QStringLiteral("⚠️ Router push failed: Local mode — push skipped by design.\n"
                                               "0 of 100 on the router; 100 queued, retried when the router answers"));
    EXPECT_EQ(messages[1].colour, QColor(0xE6, 0x51, 0x00));
    EXPECT_EQ(messages[2].text, QStringLiteral("⚠️ Router push failed: Batch aborted: Router disconnected mid-batch.\n"
                                               "709 of 1,000 on the router; 291 queued, retried when the router answers"));

    // The run is the tab's: with the tab gone the engine has nobody left to tell.
    tab.reset();
    EXPECT_TRUE(run.isNull());
    EXPECT_EQ(messages.size(), 3u);
}

TEST_F(GenerateRunTest, HandlersRefuseAUserWhoMayNotGenerateAndTheDevicePreview)
{
    open();
    RbacSession::setActiveUser(userWith({SystemPermission::canManageTemplates}));
    sync(tab->state().generate());
    sync(tab->confirmAndGenerate());
    settle();
    EXPECT_EQ(tab->findChild<ConfirmDialog*>(), nullptr);

    // The owner has the permission, so from here only the device preview can be the reason for
    // refusing.
    RbacSession::setActiveUser(ownerUser());
    DevicePreview::configure({QStringLiteral("--device=tablet")});
    sync(tab->state().generate());
    sync(tab->confirmAndGenerate());
    settle();
    EXPECT_EQ(tab->findChild<ConfirmDialog*>(), nullptr);
    EXPECT_TRUE(engine.runs.empty());
    EXPECT_TRUE(busy.empty());
}

TEST_F(GenerateRunTest, TheSuccessMessageNamesTheFolderAndOpensIt)
{
    auto opener = std::make_shared<RecordingUrlOpener>();
    UrlOpener::setInstance(opener);
    open();
    const QString folder = QDir::homePath() + QStringLiteral("/Documents/Kiv/Cards");
    struct Case {
        QStringList sheets;
        QString text;
    };
    const Case cases[] = {
        {{folder + QStringLiteral("/B_Cards.pdf")}, QStringLiteral("Successfully generated 100 cards! PDF saved to ~/Documents/Kiv/Cards.")},
        {{folder + QStringLiteral("/B_Cards_Part1of3.pdf"), folder + QStringLiteral("/B_Cards_Part2of3.pdf"),
          folder + QStringLiteral("/B_Cards_Part3of3.pdf")},
         QStringLiteral("Successfully generated 100 cards! 3 PDF parts saved to ~/Documents/Kiv/Cards.")},
    };
    for (const Case& c : cases) {
        // Cleared in each round so that index 0 is this run's message.
        messages.clear();
        engine.sheets = c.sheets;
        sync(tab->state().generate());
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, c.text);
        EXPECT_EQ(messages[0].actionText, QStringLiteral("Open folder"));
        ASSERT_TRUE(messages[0].action);
        messages[0].action();
    }
    EXPECT_EQ(opener->opened, (QList<QUrl>{QUrl::fromLocalFile(folder), QUrl::fromLocalFile(folder)}));
    // Outside the home folder the path stands as it is.
    EXPECT_EQ(GeneratePrintTabState::displayedFolder(QStringLiteral("/srv/cards")), QStringLiteral("/srv/cards"));

    // The sheets of the last case are still set, so the Arabic message has a folder to name and
    // the path must come through unchanged.
    locale.setLocale(QStringLiteral("ar"));
    messages.clear();
    sync(tab->state().generate());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].text.contains(QStringLiteral("~/Documents/Kiv/Cards"))) << messages[0].text.toStdString();
    EXPECT_EQ(messages[0].actionText, QStringLiteral("فتح المجلد"));
    // The opener is global, so the recorder is taken out again for later tests.
    UrlOpener::setInstance(nullptr);
}

// The box is ticked while the run pushes; the tab's flag and the run keep "offline" as its meaning.
TEST_F(GenerateRunTest, ThePushBoxIsTickedWhileTheRunPushes)
{
    open();
    auto* box = findByKey<QCheckBox>(tab.get(), QStringLiteral("cg_online_switch"));
    auto* mode = findByKey<QLabel>(tab.get(), QStringLiteral("cg_mode_text"));
    EXPECT_TRUE(box->isChecked());  // Online at the start
    struct Case {
        bool offline;
        bool ticked;
        const char* text;
    };
    // The order matters: the tab starts online, so the first click must lead to offline and the
    // second back to online.
    const Case cases[] = {{true, false, "Offline — PDF only, no router push"}, {false, true, "Online — push to router"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        box->click();  // each click flips the mode
        EXPECT_EQ(tab->state().isOffline(), c.offline);
        EXPECT_EQ(box->isChecked(), c.ticked);
        EXPECT_EQ(mode->text(), QString::fromUtf8(c.text));
        sync(tab->state().generate());
        ASSERT_FALSE(engine.runs.empty());
        EXPECT_EQ(engine.runs.back().localMode, c.offline);
        // Set from the flag's side, the box follows.
        tab->state().setOffline(!c.offline);
        // The box shows the opposite of the flag. With the flag set to !c.offline, the box is
        // ticked exactly when c.offline is true.
        EXPECT_EQ(box->isChecked(), c.offline);
        // Puts the mode back, so the next click flips from the state this case ended in.
        tab->state().setOffline(c.offline);
    }
}

}  // namespace
