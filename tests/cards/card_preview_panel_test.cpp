// The card designer driven offscreen: dragging elements, the layouts it reads, the card face,
// the background buttons, and the settings column's rows. The host is played by a small harness
// that keeps every report and, like the tab, hands it back with a new revision.

#include "core/locale/language_switch.h"
#include "core/locale/locale_provider.h"
#include "core/platform/file_picker.h"
#include "core/theme/app_theme.h"
#include "features/cards/utils/card_design_layout.h"
#include "features/cards/widgets/card_color_dialog.h"
#include "features/cards/widgets/card_designer_canvas.h"
#include "features/cards/widgets/card_designer_settings_column.h"
#include "features/cards/widgets/card_preview_panel.h"
#include "support/screen_helpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>

using namespace kiv;
using namespace kiv::test;
using Json = nlohmann::ordered_json;

namespace {

// Stands in for the file dialog. A null answer plays a cancelled dialog, and the counter lets a
// test tell a finished cancel from a dialog that was never opened.
class ScriptedPicker : public FilePicker {
public:
    std::optional<QString> answer;
    int asked = 0;
    QCoro::Task<std::optional<QString>> pickFile(QStringList) override
    {
        ++asked;
        co_return answer;
    }
};

// The fields do not match the card's element names one to one: activePeriod feeds "timelimit" and
// totalValidity feeds "period". kivTemplateId stays unset, so the face is painted in cardColor.
CardTemplate sampleTemplate()
{
    CardTemplate t;
    t.id = QStringLiteral("t1");
    t.cardName = QStringLiteral("Gold");
    t.cardType = 3;
    t.networkName = QStringLiteral("Kiv Net");
    t.dataLimit = 5;
    t.dataUnit = QStringLiteral("GB");
    t.activePeriod = 2;
    t.activePeriodUnit = QStringLiteral("Hours");
    t.totalValidity = 30;
    t.validityUnit = QStringLiteral("Days");
    t.cardColor = 0xFF1E3A5F;
    return t;
}

// Plays the tab: keeps every report and hands it back with a new revision.
class Host {
public:
    Host(LocaleProvider& locale, const CardSettings& settings, std::shared_ptr<FilePicker> picker = nullptr)
        : panel(locale, std::move(picker))
    {
        CardDesignerInputs in;
        in.cardTemplate = sampleTemplate();
        in.hotspotDns = QStringLiteral("192.168.88.1");
        panel.setInputs(in);
        panel.setSettings(settings, revision);
        // The connection is made after the first setSettings, so reports holds nothing from the
        // initial load. The report is stored and then handed back inside the signal, which means
        // that once a simulated click returns, the panel already shows the new settings. The
        // lambda keeps this, so a Host must stay where it was built.
        QObject::connect(&panel, &CardPreviewPanel::changed, [this](const CardSettings& next) {
            reports.push_back(next);
            if (echo)
                panel.setSettings(next, ++revision);
        });
        // A fixed size and an exposed window come before any test reads geometry or pixels, which
        // would not be settled earlier.
        panel.resize(1000, 560);
        panel.show();
        // A constructor cannot use ASSERT_TRUE, because that macro returns from the function with
        // a value expression; a failure here is recorded and the test goes on.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&panel));
    }

    CardDesignerCanvas* canvas() const { return panel.canvas(); }
    template <typename T>
    T* find(const char* key) const
    {
        return findByKey<T>(&panel, QString::fromLatin1(key));
    }
    // Needs at least one report, since back() on an empty vector is undefined. Tests check the
    // count first.
    Json lastLayout() const { return Json::parse(reports.back().layoutJson.toStdString()); }

    CardPreviewPanel panel;
    std::vector<CardSettings> reports;
    std::uint64_t revision = 1;
    // Tests switch this off to see what the panel holds by itself, without settings coming back to
    // it.
    bool echo = true;
};

// Drags from the element's centre by (dx, dy) in a few pointer moves.
void drag(CardDesignerCanvas* canvas, const QString& key, QPoint by, int steps = 4)
{
    // The start is read once. The element follows the pointer, so asking for its rectangle during
    // the drag would add the movement twice.
    const QPoint start = canvas->elementRect(key).center().toPoint();
    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, start);
    // Multiplying before dividing makes the last move land exactly on the full distance. For (6,
    // 0) in four steps the rounded offsets are 2, 3, 5 and 6.
    for (int i = 1; i <= steps; ++i)
        QTest::mouseMove(canvas, start + by * i / steps);
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, start + by);
}

QColor pixel(QWidget* w, QPointF at)
{
    // grab() renders the widget into a pixmap, so nothing needs to be on screen. Widget and image
    // coordinates agree only at a device pixel ratio of 1.
    return w->grab().toImage().pixelColor(at.toPoint());
}

// Each test gets its own provider, so one that switches to Arabic leaves the others in the default
// language.
class CardPreviewPanelTest : public ::testing::Test {
protected:
    LocaleProvider locale;
};

}  // namespace

TEST_F(CardPreviewPanelTest, DragPastTheRightEdgeStopsOnItAndReportsOnce)
{
    CardSettings start;
    start.cardWidthMm = 85.6;
    start.cardHeightMm = 54;
    Host host(locale, start);
    // With the echo off, the position after the release comes from the panel's own state and not
    // from settings that were handed back.
    host.echo = false;
    CardDesignerCanvas* canvas = host.canvas();
    // Counts repaints of the settings column, which has to stay still while an element is dragged.
    PaintCounter columnPaints(host.panel.settingsColumn()->widget());

    const QPoint start0 = canvas->elementRect("pin").center().toPoint();
    // The helper drag() is not used here because the checks must run between press and release.
    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, start0);
    const int paintsBefore = canvas->paintCount();
    for (int i = 1; i <= 5; ++i) {
        QTest::mouseMove(canvas, start0 + QPoint(200 * i, 0));
        // Paint requests are queued and merged, so without this the counters would not see the
        // redraws caused by the moves.
        QCoreApplication::processEvents();
    }
    // During the gesture only the canvas redraws; the host hears nothing yet.
    EXPECT_GT(canvas->paintCount(), paintsBefore);
    EXPECT_TRUE(host.reports.empty());
    EXPECT_EQ(columnPaints.count, 0);
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, start0 + QPoint(1000, 0));

    ASSERT_EQ(host.reports.size(), 1u);
    const Json layout = host.lastLayout();
    EXPECT_EQ(layout["pin"]["x"], 1.0);
    // The pointer moved only sideways, so y is still the default 0.55 and was not rounded through
    // pixels.
    EXPECT_EQ(layout["pin"]["y"], 0.55);
    EXPECT_EQ(layout.size(), 8u);
    // The centre sits on the card's right edge.
    EXPECT_NEAR(canvas->elementRect("pin").center().x(), canvas->cardGeometry().card.right(), 0.01);

    // The same revision again keeps the dragged place; a new one rereads the stored layout.
    host.panel.setSettings(start, host.revision);
    // The settings passed still hold the default layout, which would put the pin back at 0.5. An
    // unchanged revision therefore must not reread it, or a repaint by the host would undo a drag
    // that is not stored yet.
    EXPECT_EQ(host.panel.elements().field("pin")->x, 1.0);
    host.panel.setSettings(start, host.revision + 1);
    EXPECT_EQ(host.panel.elements().field("pin")->x, 0.5);

    // A click without movement is no drag.
    const QPoint net = canvas->elementRect("network").center().toPoint();
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, net);
    EXPECT_EQ(host.reports.size(), 1u);
}

TEST_F(CardPreviewPanelTest, StoredLayoutsAreReadAndWrittenBackWhole)
{
    const struct {
        const char* what;
        const char* stored;
        std::vector<std::string> wantKeys;
        double pinX;
    } cases[] = {
        {"empty", "{}", {"network", "pin", "data", "timelimit", "period", "type", "qr", "barcode"}, 0.5},
        {"pin only", R"({"pin":{"x":0.2,"y":0.3,"fontSize":18,"color":4294967295}})",
         {"pin", "network", "data", "timelimit", "period", "type", "qr", "barcode"}, 0.2},
        {"extra logo", R"({"logo":{"x":0.1,"y":0.1,"fontSize":9,"color":1}})",
         {"logo", "network", "pin", "data", "timelimit", "period", "type", "qr", "barcode"}, 0.5},
        {"invalid text", "not json", {"network", "pin", "data", "timelimit", "period", "type", "qr", "barcode"}, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CardSettings s;
        s.layoutJson = QString::fromUtf8(c.stored);
        // A new Host for each case starts again at revision 1 with no reports, so nothing carries
        // over from the previous layout.
        Host host(locale, s);
        for (const QString& key : CardDesignLayout::elementKeys())
            EXPECT_FALSE(host.canvas()->elementRect(key).isEmpty()) << key.toStdString();
        // Only x is compared, so the 0 passed as the y fraction has no effect on the result.
        EXPECT_NEAR(host.canvas()->elementRect("pin").center().x(),
                    host.canvas()->cardGeometry().centreOf(c.pinX, 0).x(), 0.01);

        // Any report writes the whole map: here a drag of the network name by a few pixels.
        drag(host.canvas(), "network", QPoint(6, 0));
        ASSERT_EQ(host.reports.size(), 1u);
        const Json layout = host.lastLayout();
        std::vector<std::string> keys;
        for (auto it = layout.begin(); it != layout.end(); ++it)
            keys.push_back(it.key());
        EXPECT_EQ(keys, c.wantKeys);
        // The pin was not dragged, so its stored x must come back as exactly the same number, not
        // as one recomputed from its place on the canvas.
        EXPECT_EQ(layout["pin"]["x"], c.pinX);
    }
}

TEST_F(CardPreviewPanelTest, ElementsFollowThePrintOptionsAndSamplePins)
{
    Host host(locale, CardSettings());
    CardDesignerCanvas* canvas = host.canvas();
    // Without sample pins the card shows a placeholder of the same length, so the element can
    // still be placed.
    EXPECT_EQ(canvas->elementText("pin"), "PIN: 000 000 000");
    EXPECT_EQ(canvas->elementText("data"), "Data Limit: 5 GB");
    EXPECT_EQ(canvas->elementText("timelimit"), "Time Limit: 2 Hours");
    EXPECT_EQ(canvas->elementText("period"), "Period: 30 Days");
    EXPECT_EQ(canvas->elementText("type"), "3");

    CardDesignerInputs in;
    in.cardTemplate = sampleTemplate();
    // There is no switch for the pin: with these seven options off it is the one element left.
    in.showNetwork = in.showData = in.showTimeLimit = in.showPeriod = in.showType = in.showQr = in.showBarcode = false;
    in.samplePins = QStringList{"123 456 789", "999"};
    // New inputs take effect at once and need no new revision, which applies to settings only.
    host.panel.setInputs(in);
    for (const QString& key : CardDesignLayout::elementKeys())
        EXPECT_EQ(canvas->isDrawn(key), key == QLatin1String("pin")) << key.toStdString();
    // Of several sample pins the first is shown.
    EXPECT_EQ(canvas->elementText("pin"), "PIN: 123 456 789");
    EXPECT_EQ(canvas->elementAt(canvas->elementRect("pin").center()), "pin");
}

TEST_F(CardPreviewPanelTest, CardFaceColourPresetAndBackgroundFit)
{
    QTemporaryDir dir;
    const QString wide = dir.filePath("wide.png");
    // The image is 10:1 and the card about 1.6:1. Fitted whole, it fills the width but covers only
    // about a sixth of the height, which leaves wide bands above and below.
    QImage img(400, 40, QImage::Format_RGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(wide));

    // The face is chosen in this order: a background path wins even when the file is missing, and
    // then shows white; next, a preset template is white; otherwise the template's colour is used.
    const struct {
        const char* what;
        bool preset;
        std::optional<QString> bg;
        QString fit;
        QColor wantTopMiddle;
    } cases[] = {
        {"template colour", false, std::nullopt, "cover", QColor(0x1E, 0x3A, 0x5F)},
        {"preset face is white", true, std::nullopt, "cover", Qt::white},
        {"missing background file: white", false, dir.filePath("gone.png"), "cover", Qt::white},
        {"cover fills the card", false, wide, "cover", Qt::red},
        {"contain leaves bands", false, wide, "contain", Qt::white},
        {"fill stretches", false, wide, "fill", Qt::red},
        {"unknown fit covers", false, wide, "stretchy", Qt::red},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CardSettings s;
        s.cardWidthMm = 85.6;
        s.cardHeightMm = 54;
        s.globalBgPath = c.bg;
        s.bgFit = c.fit;
        Host host(locale, s);
        CardDesignerInputs in;
        in.cardTemplate = sampleTemplate();
        if (c.preset)
            in.cardTemplate.kivTemplateId = 4;
        // The network name sits near the top of the card, so it is hidden to keep its text away
        // from the pixel that is read.
        in.showNetwork = false;
        host.panel.setInputs(in);
        const QRectF card = host.canvas()->cardGeometry().card;
        // The pixel lies close to the top edge because the fits differ there. In the middle of the
        // card "contain" and "cover" would both be red.
        EXPECT_EQ(pixel(host.canvas(), QPointF(card.center().x() + 3, card.top() + 4)), c.wantTopMiddle);
    }
}

TEST_F(CardPreviewPanelTest, UploadAndClearBackground)
{
    auto picker = std::make_shared<ScriptedPicker>();
    Host host(locale, CardSettings(), picker);
    // The pointer is kept for the whole test, which works because the button is hidden and shown
    // again, not rebuilt.
    auto* clear = host.find<QPushButton>("cgClearBg");
    EXPECT_FALSE(clear->isVisible());
    EXPECT_FALSE(host.find<QWidget>("bgFitSection")->isVisible());

    // Cancelled: nothing reported.
    QTest::mouseClick(host.find<QPushButton>("cgUploadBg"), Qt::LeftButton);
    // The picker runs as a coroutine, so the test waits until it was asked and then lets pending
    // events finish. Checking right after the click could pass before a wrong report arrived.
    ASSERT_TRUE(waitUntil([&] { return picker->asked == 1; }));
    settle();
    EXPECT_TRUE(host.reports.empty());

    // The file does not have to exist, because the report carries just the path.
    picker->answer = QStringLiteral("/tmp/bg.png");
    QTest::mouseClick(host.find<QPushButton>("cgUploadBg"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return host.reports.size() == 1; }));
    EXPECT_EQ(host.reports.back().globalBgPath, QStringLiteral("/tmp/bg.png"));
    EXPECT_TRUE(clear->isVisible());

    // The fit chips appear with a background; "Fit" stores "contain".
    EXPECT_TRUE(host.find<QWidget>("bgFitSection")->isVisible());
    EXPECT_EQ(host.find<QPushButton>("fit_contain")->text(), "Fit");
    QTest::mouseClick(host.find<QPushButton>("fit_contain"), Qt::LeftButton);
    EXPECT_EQ(host.reports.back().bgFit, "contain");
    EXPECT_TRUE(host.find<QPushButton>("fit_contain")->isChecked());

    QTest::mouseClick(clear, Qt::LeftButton);
    // Clearing removes the value altogether instead of storing an empty path, which would still
    // count as a background.
    EXPECT_FALSE(host.reports.back().globalBgPath.has_value());
    EXPECT_FALSE(clear->isVisible());
    EXPECT_FALSE(host.find<QWidget>("bgFitSection")->isVisible());
}

TEST_F(CardPreviewPanelTest, AutoLayoutSetsTheGridAndLocksColsAndRows)
{
    // These values all differ from the automatic ones, so each field that auto layout sets has to
    // change visibly.
    CardSettings s;
    s.autoLayout = false;
    s.marginsPx = 10;
    s.spacingPx = 4;
    s.dpi = 150;
    s.gridCols = 4;
    s.gridRows = 6;
    Host host(locale, s);
    auto* cols = host.find<QLineEdit>("cgCols");
    auto* rows = host.find<QLineEdit>("cgRows");
    EXPECT_TRUE(cols->isEnabled());
    EXPECT_EQ(cols->text(), "4");

    host.find<QCheckBox>("cgAutoLayout")->click();
    ASSERT_EQ(host.reports.size(), 1u);
    // This refers to an element of the vector, so it must be read before the next click: another
    // report may make the vector move its contents.
    const CardSettings& on = host.reports.back();
    EXPECT_TRUE(on.autoLayout);
    EXPECT_EQ(std::tuple(on.marginsPx, on.spacingPx, on.dpi, on.gridCols, on.gridRows), std::tuple(59.0, 24.0, 300, 3, 17));
    EXPECT_FALSE(cols->isEnabled());
    EXPECT_FALSE(rows->isEnabled());
    // The locked fields must show the grid now in force, not the 4 and 6 from before.
    EXPECT_EQ(cols->text(), "3");
    EXPECT_EQ(rows->text(), "17");

    host.find<QCheckBox>("cgAutoLayout")->click();
    const CardSettings& off = host.reports.back();
    EXPECT_FALSE(off.autoLayout);
    // The automatic values stay after switching off; only the two fields become editable again.
    EXPECT_EQ(std::tuple(off.marginsPx, off.dpi, off.gridCols, off.gridRows), std::tuple(59.0, 300, 3, 17));
    EXPECT_TRUE(cols->isEnabled());

    // Text that is no number keeps the columns, and is still reported.
    cols->setFocus();
    cols->selectAll();
    QTest::keyClicks(cols, "abc");
    // Each keystroke sends a report. Unreadable text falls back to the current number, so the last
    // report still has 3 columns.
    EXPECT_EQ(host.reports.back().gridCols, 3);
    // The report came back with a new revision, yet the field keeps what was typed. Rewriting it
    // to "3" after each key would make it impossible to type.
    EXPECT_EQ(cols->text(), "abc");
    cols->selectAll();
    QTest::keyClicks(cols, "5");
    EXPECT_EQ(host.reports.back().gridCols, 5);
}

TEST_F(CardPreviewPanelTest, CardSizeFieldsShowTheStoredValueOnceLeft)
{
    CardSettings s;
    s.manualMode = false;
    Host host(locale, s);
    auto* width = host.find<QLineEdit>("cgWidthMm");
    EXPECT_EQ(width->text(), "65.3");
    // Without manual mode the size is shown but locked.
    EXPECT_FALSE(width->isEnabled());
    host.find<QCheckBox>("cgManualSize")->click();
    EXPECT_TRUE(host.reports.back().manualMode);
    // A disabled field ignores keys, so the typing below would prove nothing if this failed.
    ASSERT_TRUE(width->isEnabled());

    width->setFocus();
    width->selectAll();
    QTest::keyClicks(width, "65");
    // Typing "65" sends a report for "6" first and then one for "65"; the last one counts.
    EXPECT_DOUBLE_EQ(host.reports.back().cardWidthMm, 65);
    EXPECT_EQ(width->text(), "65");  // the cursor is not pulled from under the user
    // Return ends the editing, and only then is the text rewritten with one decimal.
    QTest::keyClick(width, Qt::Key_Return);
    EXPECT_EQ(width->text(), "65.0");
}

TEST_F(CardPreviewPanelTest, SliderLabelsAndReports)
{
    // The slider covers 0.5 to 2.0 in 30 steps of 0.05, so 0.75 is step 5 and 1.0 is step 10. A
    // stored 2.5 lies beyond the range: the handle stops at 30 while the label still says 250%.
    const struct {
        double fontScale;
        const char* label;
        int step;
    } cases[] = {{2.5, "250%", 30}, {0.75, "75%", 5}, {1.0, "100%", 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CardSettings s;
        s.fontScale = c.fontScale;
        Host host(locale, s);
        EXPECT_EQ(host.find<QLabel>("cgAllTextValue")->text(), c.label);
        // QSlider::setValue emits valueChanged, so the column must tell its own updates from the
        // user's. Otherwise opening a design with 2.5 would write back 2.0.
        EXPECT_EQ(host.find<QSlider>("cgAllText")->value(), c.step);
        EXPECT_TRUE(host.reports.empty());  // showing values reports nothing
    }

    CardSettings s;
    s.fontScale = 2.5;
    Host host(locale, s);
    auto* slider = host.find<QSlider>("cgAllText");
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Left);
    ASSERT_EQ(host.reports.size(), 1u);
    // The handle stood at step 30, so one step left is 29, and 0.5 + 29 * 0.05 is 1.95. The stored
    // 2.5 is replaced with the first key press and cannot be reached again by slider.
    EXPECT_NEAR(host.reports.back().fontScale, 1.95, 1e-9);
    QTest::keyClick(slider, Qt::Key_End);
    EXPECT_NEAR(host.reports.back().fontScale, 2.0, 1e-9);

    EXPECT_EQ(host.find<QLabel>("cgSliderPinValue")->text(), "18pt");
    auto* qr = host.find<QSlider>("cgSliderQr");
    qr->setFocus();
    QTest::keyClick(qr, Qt::Key_Home);
    // Home goes to step 0, which is the range's minimum of 10 and not zero.
    EXPECT_DOUBLE_EQ(host.reports.back().qrSizePt, 10);
}

TEST_F(CardPreviewPanelTest, ColourDialogChangesOneElementOrNothing)
{
    Host host(locale, CardSettings());
    // The dialog opens asynchronously and the panel hands out no pointer, so it is searched for
    // among the top-level windows. The result is null if none appears in time; callers have to
    // assert on it, because ASSERT_TRUE cannot be used in a lambda that returns a value.
    const auto openDialog = [&] {
        QTest::mouseClick(host.find<QWidget>("dot_network"), Qt::LeftButton);
        CardColorDialog* dialog = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                // Checking visibility matters on the second opening, when the cancelled dialog may
                // still exist but is already hidden.
                if (auto* d = qobject_cast<CardColorDialog*>(w); d && d->isVisible())
                    dialog = d;
            }
            return dialog != nullptr;
        }));
        return dialog;
    };

    CardColorDialog* dialog = openDialog();
    ASSERT_TRUE(dialog);
    QTest::mouseClick(findByKey<QPushButton>(dialog, "cancel"), Qt::LeftButton);
    // Pending events are processed first, so a report sent late by the cancelled dialog would
    // still be caught.
    settle();
    EXPECT_TRUE(host.reports.empty());

    const QString before = CardDesignLayout::parse("{}").toJsonText();
    dialog = openDialog();
    ASSERT_TRUE(dialog);
    QTest::mouseClick(findByKey<QWidget>(dialog, CardColorDialog::swatchKey(0xFF1E3A5F)), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return host.reports.size() == 1; }));
    // The expected layout is the default one with a single colour replaced. Comparing whole
    // documents shows that no other element or member changed.
    Json want = Json::parse(before.toStdString());
    want["network"]["color"] = 0xFF1E3A5Fu;
    EXPECT_EQ(host.lastLayout(), want);
}

TEST_F(CardPreviewPanelTest, ChipsSaveButtonsAndHeadingsByLanguage)
{
    Host host(locale, CardSettings());
    EXPECT_TRUE(host.find<QPushButton>("font_Default")->isChecked());
    QTest::mouseClick(host.find<QPushButton>("font_Oswald"), Qt::LeftButton);
    EXPECT_EQ(host.reports.back().fontFamily, "Oswald");
    EXPECT_TRUE(host.find<QPushButton>("font_Oswald")->isChecked());
    // The chips act as one choice: checking a font has to release the one chosen before.
    EXPECT_FALSE(host.find<QPushButton>("font_Default")->isChecked());

    int all = 0, one = 0;
    QObject::connect(&host.panel, &CardPreviewPanel::saveAllRequested, [&] { ++all; });
    QObject::connect(&host.panel, &CardPreviewPanel::saveOneRequested, [&] { ++one; });
    QTest::mouseClick(host.find<QPushButton>("cgSaveAll"), Qt::LeftButton);
    QTest::mouseClick(host.find<QPushButton>("cgSaveOne"), Qt::LeftButton);
    // Each click must raise exactly one signal; a button that fired both would be counted twice.
    EXPECT_EQ(std::pair(all, one), std::pair(1, 1));

    auto* heading = host.find<QLabel>("cgSecA4");
    EXPECT_EQ(heading->text(), "A4 PAGE LAYOUT");
    EXPECT_NEAR(heading->font().letterSpacing(), 0.7, 0.02);  // Qt keeps spacing in 1/64 px
    locale.setLocale("ar");
    // The same label is read again, so the text must change in place when the language does,
    // without rebuilding the column.
    EXPECT_EQ(heading->text(), QString::fromUtf8("تخطيط صفحة A4"));
    // Arabic letters join, and extra spacing would pull the words apart, so the spacing is removed
    // for that language.
    EXPECT_DOUBLE_EQ(heading->font().letterSpacing(), 0);
    // Positions are fractions measured from the card's left edge, so the canvas keeps its
    // direction while the interface around it is mirrored.
    EXPECT_EQ(host.canvas()->layoutDirection(), Qt::LeftToRight);
}

TEST_F(CardPreviewPanelTest, Screenshots)
{
    // Fonts, style, palette and style sheet belong to the whole application and are set before a
    // panel is built, so that its first layout uses the real metrics.
    AppTheme::registerFonts();
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(AppTheme::palette());
    qApp->setStyleSheet(AppTheme::styleSheet());
    // Must outlive the loop, because it carries each change of language over to the application's
    // layout direction, which is checked below.
    LanguageSwitch languageSwitch(locale);
    for (const char* lang : {"en", "ar"}) {
        locale.setLocale(QString::fromLatin1(lang));
        // The font depends on the writing direction, so it is set again for each language, after
        // the locale and before the new Host.
        QApplication::setFont(AppTheme::font(locale.isRTL()));
        CardSettings s;
        s.globalBgPath = QStringLiteral("/nonexistent.png");
        s.layoutJson = R"({"pin":{"x":0.3,"y":0.6,"fontSize":18,"color":4294967295}})";
        Host host(locale, s);
        CardDesignerInputs in;
        in.cardTemplate = sampleTemplate();
        in.cardTemplate.kivTemplateId.reset();
        in.hotspotDns = QStringLiteral("hotspot.lan");
        in.samplePins = {QStringLiteral("482 913 775")};
        host.panel.setInputs(in);
        // Replaces the settings that named a missing background, which would make the face white.
        // The higher revision makes the panel reread the layout, and the picture then shows the
        // template's colour.
        host.panel.setSettings([] {
            CardSettings c;
            c.layoutJson = R"({"pin":{"x":0.3,"y":0.6,"fontSize":18,"color":4294967295}})";
            return c;
        }(), ++host.revision);
        host.panel.resize(1100, 640);
        // Resizing and the new settings leave layout and paint events pending; they have to finish
        // before the picture is taken.
        settle();
        EXPECT_EQ(host.panel.settingsColumn()->isLeftToRight(), QString::fromLatin1(lang) == "en");
        saveScreenshot(&host.panel, QStringLiteral("card_designer"), QString::fromLatin1(lang), 1100);
        // Takes the column's inner widget and not the scrolling frame, so the picture is not cut
        // off at the visible part.
        saveScreenshot(host.panel.settingsColumn()->widget(), QStringLiteral("card_designer_column"),
                       QString::fromLatin1(lang), CardDesignerSettingsColumn::kWidth);
    }
    // The style sheet would otherwise stay on the application and change sizes and colours in
    // later tests.
    qApp->setStyleSheet(QString());
}
