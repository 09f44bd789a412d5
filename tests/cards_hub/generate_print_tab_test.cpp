// The Generate & Print tab over a real card holder and a temporary preference store: the
// blueprint list and its labels, the print layout's loading, its delayed save and where each
// save goes, the print options, and when the button may start a run.

#include "cards_hub_fixture.h"

#include "core/preview/device_preview.h"
#include "features/cards/screens/tabs/generate_print_tab.h"
#include "features/cards/services/card_print_settings_store.h"
#include "features/cards/widgets/a4_preview.h"
#include "features/cards/widgets/a4_sheet_view.h"
#include "features/cards/widgets/card_preview_panel.h"
#include "widgets/confirm_dialog.h"
#include "widgets/toast.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QToolButton>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>

using namespace kiv;
using namespace kiv::test;

namespace {

// Key of the font scale in the set for all cards, the global prefix "pdf_" plus "font_scale". The
// tests read it to see whether a layout change has reached that set.
const QString kGlobalFontScale = QStringLiteral("pdf_font_scale");

class GeneratePrintTabTest : public CardsHubTest {
protected:
    // The tab is built on the fixture's card holder and locale, and destroying it can still write
    // a waiting layout change. It therefore goes first, while what the base fixture set up is
    // still in place.
    void TearDown() override
    {
        tab.reset();
        CardsHubTest::TearDown();
    }
    // Opens at 1280 x 720, wide enough for both panes to stand side by side. Preferences and the
    // active user a test depends on are set before this call. A test that opens twice resets the
    // tab in between, so the old one is gone before startVouchers runs again.
    GeneratePrintTab& open(const std::vector<CardTemplate>& templates)
    {
        startVouchers(templates);
        tab = makeGenerateTab(*vouchers, locale);
        tab->resize(1280, 720);
        tab->show();
        settle();
        return *tab;
    }
    // What it finds lives in the current tab's tree, so a pointer kept from before tab.reset()
    // must not be used afterwards.
    template <typename T = QWidget>
    T* child(const QString& key) const
    {
        return findByKey<T>(tab.get(), key);
    }
    // Returns the labels in list order, so a comparison checks the order of the blueprints as well
    // as their names.
    QStringList listedLabels() const
    {
        auto* box = child<QComboBox>(QStringLiteral("cg_template_list"));
        QStringList labels;
        for (int i = 0; i < box->count(); ++i)
            labels << box->itemText(i);
        return labels;
    }
    // The page on top of the preview stack: the message label while no blueprint is selected, the
    // page holding the designer, or the A4 host.
    QWidget* shownPreview() const { return child<QStackedWidget>(QStringLiteral("cg_preview_stack"))->currentWidget(); }
    // A designer change: the current layout with another font scale and background.
    void designerChange(double fontScale, const QString& background = QStringLiteral("/bg/new.png"))
    {
        // Starting from the state's own settings keeps every other field as it was. The change
        // goes in through takeDesignerChange, which leaves the save pending; nothing is in the
        // store yet when this returns.
        CardSettings changed = tab->state().cardSettings();
        changed.fontScale = fontScale;
        changed.globalBgPath = background;
        tab->state().takeDesignerChange(changed);
    }
    // Writes a whole set of default values, differing only in the font scale, straight to the
    // store and past the tab. The odd scale is the mark by which a test recognises which set was
    // loaded.
    static void storeSet(const QString& prefix, double fontScale)
    {
        CardSettings s;
        s.fontScale = fontScale;
        CardPrintSettingsStore::saveToPrefix(Preferences::instance(), prefix, s);
    }
    // Empty when the key is absent, so a test can tell "not written yet" from a stored value.
    static std::optional<double> stored(const QString& key) { return Preferences::instance().getDouble(key); }

    std::unique_ptr<GeneratePrintTab> tab;
};

}  // namespace

TEST_F(GeneratePrintTabTest, WithoutBlueprintsItSaysSoAndCannotGenerate)
{
    open({});
    EXPECT_TRUE(child(QStringLiteral("cg_no_templates"))->isVisible());
    EXPECT_EQ(child<QLabel>(QStringLiteral("cg_no_templates"))->text(), QStringLiteral("No templates defined yet."));
    EXPECT_FALSE(child(QStringLiteral("cg_template_list"))->isVisible());
    EXPECT_FALSE(child(QStringLiteral("cg_generate"))->isEnabled());
    // Without a selected blueprint both preview modes end on the same message page, so neither the
    // designer nor the sheet is shown with nothing to draw.
    for (const char* mode : {"card", "a4"}) {
        tab->state().setPreviewMode(QString::fromLatin1(mode));
        EXPECT_EQ(shownPreview()->objectName(), QStringLiteral("cg_select_to_preview")) << mode;
        EXPECT_EQ(static_cast<QLabel*>(shownPreview())->text(), QStringLiteral("Select a template to preview."));
    }
}

TEST_F(GeneratePrintTabTest, ListsBlueprintLabelsAndRepicksADeletedSelection)
{
    // The third argument is the card type. The blank name and "KIV 3" both give way to "T-3", and
    // " Silver  " loses its blanks. Two rows then read the same, which is why the checks below
    // identify a blueprint by its id.
    open({blueprint("t1", "Gold"), blueprint("t2", "  ", 3), blueprint("t3", "KIV 3", 3), blueprint("t4", " Silver  ")});
    EXPECT_EQ(listedLabels(), (QStringList{"Gold", "T-3", "T-3", "Silver"}));
    // Nothing was chosen yet: opening the tab selects the first blueprint by itself.
    ASSERT_TRUE(tab->state().selectedTemplate());
    EXPECT_EQ(tab->state().selectedTemplate()->id, QStringLiteral("t1"));

    tab->state().chooseTemplate(QStringLiteral("t4"));
    EXPECT_EQ(child<QComboBox>(QStringLiteral("cg_template_list"))->currentText(), QStringLiteral("Silver"));
    // Deletes the blueprint that is selected. The selection must not keep pointing at it: it falls
    // back to t1, the first one left, and the list box moves along with the state.
    sync(vouchers->deleteCardTemplate(QStringLiteral("t4")));
    settle();
    ASSERT_TRUE(tab->state().selectedTemplate());
    EXPECT_EQ(tab->state().selectedTemplate()->id, QStringLiteral("t1"));
    EXPECT_EQ(child<QComboBox>(QStringLiteral("cg_template_list"))->currentText(), QStringLiteral("Gold"));
}

// A name is trimmed and kept unless it is blank or is just "kiv" in any case followed by digits,
// with or without spaces between; then the label is "T-" and the card type, here 7. "Kiv 3a", "My
// Kiv 3" and a bare "Kiv" do not fit that pattern and stay.
TEST(CardTemplateDisplayName, FollowsTheNameRule)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Gold", "Gold"}, {"  Gold ", "Gold"}, {"", "T-7"},       {"   ", "T-7"},     {"Kiv 3", "T-7"},
        {"kiv3", "T-7"},  {"KIV  12", "T-7"}, {"Kiv 3a", "Kiv 3a"}, {"My Kiv 3", "My Kiv 3"}, {"Kiv", "Kiv"},
    };
    for (auto [name, label] : cases)
        EXPECT_EQ(blueprint("t", QString::fromUtf8(name), 7).displayName(), QString::fromUtf8(label)) << name;
}

TEST_F(GeneratePrintTabTest, StartsWithDefaultsThenTakesTheGlobalSetWithTheBlueprintsBackground)
{
    Preferences::instance().setString(CardPrintSettingsStore::backgroundKey(QStringLiteral("t2")), QStringLiteral("/bg/t2.png"));
    open({blueprint("t1", "Gold"), blueprint("t2", "Silver")});
    EXPECT_EQ(tab->state().cardSettings(), CardSettings{});
    EXPECT_EQ(tab->state().quantityText(), QStringLiteral("100"));
    EXPECT_EQ(tab->state().cardsPerPageText(), QStringLiteral("51"));
    // Auto layout is on by default, so the count is given as 51 and the field is locked.
    EXPECT_FALSE(child(QStringLiteral("cg_cards_per_page"))->isEnabled());
    EXPECT_EQ(tab->state().hotspotAddress(), QStringLiteral("192.168.88.1"));
    EXPECT_EQ(tab->state().printOptions(), CardPrintOptions{});
    EXPECT_FALSE(tab->state().isOffline());

    // Read before the choice, because the check at the end asks only that loading a set raises the
    // revision, not by how much.
    const quint64 before = tab->state().settingsRevision();
    tab->state().chooseTemplate(QStringLiteral("t2"));
    // t2 has no set of its own and no global set is stored, so the defaults are expected again,
    // with only the background taken from t2's own key.
    CardSettings expected;
    expected.globalBgPath = QStringLiteral("/bg/t2.png");
    EXPECT_EQ(tab->state().cardSettings(), expected);
    EXPECT_GT(tab->state().settingsRevision(), before);
}

TEST_F(GeneratePrintTabTest, HotspotAddressIsTrimmedToItsHost)
{
    Preferences::instance().setString(QStringLiteral("hotspot_dns"), QStringLiteral("  https://wifi.example/login// "));
    open({blueprint("t1", "Gold")});
    EXPECT_EQ(tab->state().hotspotAddress(), QStringLiteral("wifi.example"));
}

// The order matters when switching blueprints: the waiting change is written while t1's layout is
// still current, then t2's set is loaded. Loading first would leave t1's change nowhere to be read
// from. The font scale 1.25 goes to the set for all cards, the background to t1's own key.
TEST_F(GeneratePrintTabTest, APendingChangeIsSavedGloballyBeforeAnotherBlueprintLoads)
{
    storeSet(CardPrintSettingsStore::templatePrefix(QStringLiteral("t2")), 1.7);
    open({blueprint("t1", "Gold"), blueprint("t2", "Silver")});
    designerChange(1.25, QStringLiteral("/bg/gold.png"));
    ASSERT_TRUE(tab->state().isSavePending());
    // Still absent: taking the change only starts the delay.
    EXPECT_EQ(stored(kGlobalFontScale), std::nullopt);

    tab->state().chooseTemplate(QStringLiteral("t2"));
    EXPECT_FALSE(tab->state().isSavePending());
    EXPECT_EQ(stored(kGlobalFontScale), 1.25);
    EXPECT_EQ(Preferences::instance().getString(CardPrintSettingsStore::backgroundKey(QStringLiteral("t1"))),
              QStringLiteral("/bg/gold.png"));
    EXPECT_FALSE(Preferences::instance().containsKey(CardPrintSettingsStore::backgroundKey(QStringLiteral("t2"))));
    EXPECT_DOUBLE_EQ(tab->state().cardSettings().fontScale, 1.7);  // the chosen blueprint's own set
    // t2 has no stored background, and the one just set for t1 must not carry over to it.
    EXPECT_EQ(tab->state().cardSettings().globalBgPath, std::nullopt);
}

TEST_F(GeneratePrintTabTest, APendingChangeIsWrittenWhenTheTabGoesAway)
{
    open({blueprint("t1", "Gold")});
    designerChange(0.8);
    ASSERT_TRUE(tab->state().isSavePending());
    // Destroying the tab writes the waiting change at once; the test does not wait for the delay.
    tab.reset();
    EXPECT_EQ(stored(kGlobalFontScale), 0.8);
    EXPECT_EQ(Preferences::instance().getString(CardPrintSettingsStore::backgroundKey(QStringLiteral("t1"))),
              QStringLiteral("/bg/new.png"));
}

TEST_F(GeneratePrintTabTest, ChangesGoToTheGlobalSetEvenWhileABlueprintHasItsOwn)
{
    const QString ownPrefix = CardPrintSettingsStore::templatePrefix(QStringLiteral("t1"));
    storeSet(ownPrefix, 1.5);
    open({blueprint("t1", "Gold")});
    // t1 is already selected after opening; choosing it by id is the step that brings in what is
    // stored for the blueprint itself.
    tab->state().chooseTemplate(QStringLiteral("t1"));
    ASSERT_DOUBLE_EQ(tab->state().cardSettings().fontScale, 1.5);

    designerChange(2.0);
    // Waits for the delayed save to run by itself. It writes 2.0 to the set for all cards and
    // leaves the blueprint's own 1.5 alone, since only saving for this card writes there.
    ASSERT_TRUE(waitUntil([&] { return !tab->state().isSavePending(); }));
    EXPECT_EQ(stored(kGlobalFontScale), 2.0);
    EXPECT_EQ(stored(ownPrefix + QStringLiteral("font_scale")), 1.5);
    EXPECT_TRUE(messages.empty());  // the delayed save says nothing
}

TEST_F(GeneratePrintTabTest, SaveForThisCardIsWhatReselectingLoads)
{
    open({blueprint("t1", "Gold"), blueprint("t2", "Silver")});
    CardSettings own = tab->state().cardSettings();
    own.fontScale = 1.4;
    own.gridCols = 4;
    own.autoLayout = false;
    own.globalBgPath = QStringLiteral("/bg/gold.png");
    tab->state().takeDesignerChange(own);
    // Writes t1's own set, but the change taken above is still waiting for the set for all cards
    // as well.
    tab->state().saveDesignForCard();
    EXPECT_EQ(messageTexts(), QStringList{QStringLiteral("Design saved for Gold only.")});
    EXPECT_EQ(messages.back().colour, Toast::successColor());

    tab->state().chooseTemplate(QStringLiteral("t2"));  // the waiting change goes to "pdf_" first
    // Puts defaults over the global set so that the layout loaded next can only come from t1's own
    // set. It has to follow the switch to t2: that switch writes the waiting change to the global
    // set and would otherwise overwrite these defaults.
    CardPrintSettingsStore::saveToPrefix(Preferences::instance(), CardPrintSettingsStore::kGlobalPrefix, CardSettings{});
    tab->state().chooseTemplate(QStringLiteral("t1"));
    EXPECT_EQ(tab->state().cardSettings(), own);

    tab->state().saveDesignForAll();
    EXPECT_EQ(messageTexts().last(), QStringLiteral("Design saved as default for all cards."));
    // The global set held defaults a moment ago, so 1.4 here shows that saving for all cards wrote
    // it.
    EXPECT_EQ(stored(kGlobalFontScale), 1.4);
}

TEST_F(GeneratePrintTabTest, AFailedWriteIsShownInRedAndTheTabKeepsItsValues)
{
    open({blueprint("t1", "Gold")});
    // Made while the file is still good, so that a delayed save is already waiting when the file
    // is spoiled.
    designerChange(1.3);
    // A preference file that cannot be read is never written over.
    QFile file(Preferences::instance().filePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("{ not json");
    file.close();

    tab->state().saveDesignForAll();
    tab->state().saveDesignForCard();
    ASSERT_EQ(messages.size(), 2u);
    for (const FloatingMessage& m : messages) {
        EXPECT_TRUE(m.text.startsWith(QStringLiteral("Save failed: "))) << m.text.toStdString();
        EXPECT_EQ(m.colour, Toast::errorColor());
    }
    EXPECT_DOUBLE_EQ(tab->state().cardSettings().fontScale, 1.3);
    // Cleared so that the single message counted below is the delayed save's and not one of the
    // two above.
    messages.clear();
    // A failed attempt also ends the pending state, so this wait finishes although nothing was
    // stored.
    ASSERT_TRUE(waitUntil([&] { return !tab->state().isSavePending(); }));
    ASSERT_EQ(messages.size(), 1u);  // the delayed save fails the same way
    EXPECT_EQ(messages.front().colour, Toast::errorColor());
}

// Select All works both ways: it drops its tick when one option goes off, and a click on it sets
// all the options on or off together. The PIN box is not one of them: it stays ticked and disabled
// even when every option is off.
TEST_F(GeneratePrintTabTest, SelectAllFollowsTheSevenOptionsAndThePinBoxStaysTicked)
{
    open({blueprint("t1", "Gold")});
    auto* selectAll = child<QCheckBox>(QStringLiteral("cg_select_all"));
    auto* barcode = child<QCheckBox>(QStringLiteral("cg_opt_barcode"));
    auto* pin = child<QCheckBox>(QStringLiteral("cg_opt_pin"));
    EXPECT_TRUE(selectAll->isChecked());

    barcode->click();
    EXPECT_FALSE(tab->state().printOptions().barcode);
    EXPECT_FALSE(selectAll->isChecked());
    selectAll->click();
    EXPECT_EQ(tab->state().printOptions(), CardPrintOptions::every(true));
    EXPECT_TRUE(barcode->isChecked());
    selectAll->click();
    EXPECT_EQ(tab->state().printOptions(), CardPrintOptions::every(false));
    EXPECT_TRUE(pin->isChecked());
    EXPECT_FALSE(pin->isEnabled());

    // The tab starts online, so one click takes it offline.
    child<QCheckBox>(QStringLiteral("cg_online_switch"))->click();
    EXPECT_TRUE(tab->state().isOffline());
    EXPECT_EQ(child<QLabel>(QStringLiteral("cg_mode_text"))->text(), QStringLiteral("Offline — PDF only, no router push"));
}

// With auto layout off the count is columns times rows, 4 x 10 = 40, and the field can be edited.
// Turning auto layout on with the same grid gives 51 again and locks the field.
TEST_F(GeneratePrintTabTest, CardsPerPageFollowsTheGridOnlyWithoutAutoLayout)
{
    open({blueprint("t1", "Gold")});
    CardSettings s = tab->state().cardSettings();
    s.gridCols = 4;
    s.gridRows = 10;
    s.autoLayout = false;
    tab->state().takeDesignerChange(s);
    EXPECT_EQ(tab->state().cardsPerPageText(), QStringLiteral("40"));
    EXPECT_TRUE(child(QStringLiteral("cg_cards_per_page"))->isEnabled());
    s.autoLayout = true;
    tab->state().takeDesignerChange(s);
    EXPECT_EQ(tab->state().cardsPerPageText(), QStringLiteral("51"));
    EXPECT_FALSE(child(QStringLiteral("cg_cards_per_page"))->isEnabled());
}

TEST_F(GeneratePrintTabTest, TheButtonNeedsABlueprintThePcAndThePermission)
{
    open({blueprint("t1", "Gold")});
    auto* button = child<QPushButton>(QStringLiteral("cg_generate"));
    EXPECT_TRUE(button->isEnabled());
    EXPECT_FALSE(child(QStringLiteral("cg_preview_note"))->isVisible());
    // The click only opens the confirmation, which names the default quantity of 100 and the
    // blueprint. It is cancelled below, so no run starts.
    button->click();
    auto* confirm = tab->findChild<ConfirmDialog*>();
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->findChild<QLabel*>(QStringLiteral("confirm_dialog_text"))->text(),
              QStringLiteral("Generate 100 cards for Gold?"));
    confirm->cancelButton()->click();
    settle();

    // A user admitted to the hub by managing templates alone.
    RbacSession::setActiveUser(userWith({SystemPermission::canManageTemplates}));
    tab.reset();
    open({blueprint("t1", "Gold")});
    EXPECT_FALSE(child(QStringLiteral("cg_generate"))->isEnabled());

    // The owner comes back first, so that the device preview is the only thing left that can
    // disable the button.
    RbacSession::setActiveUser(ownerUser());
    DevicePreview::configure({QStringLiteral("--device=tablet")});
    tab.reset();
    open({blueprint("t1", "Gold")});
    EXPECT_FALSE(child(QStringLiteral("cg_generate"))->isEnabled());
    EXPECT_TRUE(child(QStringLiteral("cg_preview_note"))->isVisible());
    EXPECT_EQ(child<QLabel>(QStringLiteral("cg_preview_note"))->text(),
              QStringLiteral("Card generation requires the Kiv PC version. Inventory and history remain available here."));
}

TEST_F(GeneratePrintTabTest, NarrowWidthsShowOnePaneUnderThePaneBar)
{
    open({blueprint("t1", "Gold")});
    auto* bar = child<MobilePaneBar>(QStringLiteral("cg_pane_bar"));
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(child(QStringLiteral("cg_setup_scroll"))->width(), GeneratePrintTab::kSetupPaneWidth);
    EXPECT_TRUE(child(QStringLiteral("cg_preview_pane"))->isVisible());

    // Narrow enough for the one-column layout, which starts on the setup pane.
    tab->resize(420, 800);
    settle();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(child(QStringLiteral("cg_setup_scroll"))->isVisible());
    EXPECT_FALSE(child(QStringLiteral("cg_preview_pane"))->isVisible());
    // Typed while narrow, to be looked for again after the tab is wide.
    child<QLineEdit>(QStringLiteral("cg_qty"))->setText(QStringLiteral("250"));

    // Segment 1 is the preview pane. The checks follow without settle(), so the panes must swap
    // within the click itself.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->segmentRect(1).center());
    EXPECT_EQ(tab->state().mobilePane(), 1);
    EXPECT_FALSE(child(QStringLiteral("cg_setup_scroll"))->isVisible());
    EXPECT_TRUE(child(QStringLiteral("cg_preview_pane"))->isVisible());

    // Going wide shows both panes again, even though the preview pane was the one last chosen.
    tab->resize(1280, 720);
    settle();
    EXPECT_FALSE(bar->isVisible());
    EXPECT_TRUE(child(QStringLiteral("cg_setup_scroll"))->isVisible());
    EXPECT_EQ(tab->state().quantityText(), QStringLiteral("250"));  // the panes are the same widgets
}

TEST_F(GeneratePrintTabTest, TheDesignerShowsTheTabsLayoutAndReportsBackThroughIt)
{
    storeSet(CardPrintSettingsStore::templatePrefix(QStringLiteral("t2")), 1.6);
    open({blueprint("t1", "Gold"), blueprint("t2", "Silver")});
    CardPreviewPanel* designer = tab->designer();
    EXPECT_TRUE(shownPreview()->isAncestorOf(designer));
    EXPECT_EQ(designer->settings(), tab->state().cardSettings());
    tab->state().chooseTemplate(QStringLiteral("t2"));
    EXPECT_DOUBLE_EQ(designer->settings().fontScale, 1.6);

    CardSettings changed = designer->settings();
    changed.gridCols = 5;
    changed.gridRows = 6;
    changed.autoLayout = false;
    // Stands in for an edit on the canvas. The state takes the new layout and the designer is
    // given it back, so both hold the same settings; the 5 x 6 grid also makes the count 30.
    emit designer->changed(changed);
    EXPECT_EQ(tab->state().cardSettings(), changed);
    EXPECT_EQ(designer->settings(), changed);
    EXPECT_EQ(tab->state().cardsPerPageText(), QStringLiteral("30"));
    EXPECT_TRUE(tab->state().isSavePending());

    emit designer->saveAllRequested();
    emit designer->saveOneRequested();
    EXPECT_EQ(messageTexts(), (QStringList{QStringLiteral("Design saved as default for all cards."),
                                           QStringLiteral("Design saved for Silver only.")}));
    // The key is spelled out here instead of being built from templatePrefix, so a change to the
    // stored key names makes this check fail.
    EXPECT_EQ(Preferences::instance().getInt(QStringLiteral("pdf_card_t2_grid_cols")), 5);

    tab->state().setPreviewMode(QStringLiteral("a4"));
    EXPECT_EQ(shownPreview(), tab->a4Host());
}

TEST_F(GeneratePrintTabTest, TheA4SheetFollowsTheTabAndMaximisesInADialog)
{
    open({blueprint("t1", "Gold"), blueprint("t2", "Silver")});
    // The sheet is on show before the blueprint, the PINs and the grid change, so each of them has
    // to reach a sheet that already exists.
    tab->state().setPreviewMode(QStringLiteral("a4"));
    tab->state().chooseTemplate(QStringLiteral("t2"));
    tab->state().setSamplePins({QStringLiteral("123456789")});
    CardSettings changed = tab->state().cardSettings();
    changed.gridCols = 2;
    tab->state().takeDesignerChange(changed);
    // Read without settle(): the sheet's inputs must be up to date as soon as the state has
    // changed.
    const A4PreviewInputs shown = tab->a4Preview()->sheet()->inputs();
    EXPECT_EQ(shown.cardTemplate.id, QStringLiteral("t2"));
    EXPECT_EQ(shown.pins, QStringList{QStringLiteral("123456789")});
    EXPECT_EQ(shown.settings.gridCols, 2);

    tab->a4Preview()->maximizeButton()->click();
    settle();
    auto* dialog = tab->findChild<QDialog*>(QStringLiteral("cg_a4_maximized"));
    ASSERT_NE(dialog, nullptr);
    // The dialog holds an A4 preview of its own, which must show the same settings as the tab. Its
    // maximise button works the other way round and closes the dialog.
    auto* inner = dialog->findChild<A4Preview*>();
    EXPECT_EQ(inner->sheet()->inputs().settings, tab->state().cardSettings());
    inner->maximizeButton()->click();
    settle();
    // After settle() the dialog must be gone from the tab's children, not merely hidden.
    EXPECT_EQ(tab->findChild<QDialog*>(QStringLiteral("cg_a4_maximized")), nullptr);
}
