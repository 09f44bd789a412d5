// Pictures of the hub's tabs in English and Arabic. Generate & Print: at the desktop window with
// the designer, at the phone preview's screen (one column), and at the tablet preview's screen
// with the preview note and the button disabled. Live Inventory and the blueprint tab: at the
// desktop window and the phone preview's screen (the blueprint tab's three panes there). The whole
// hub: on the A4 sheet, under the busy layer, and in a phone preview with its two tabs. Saved only
// when KIV_SCREENSHOT_DIR names a folder; the layout checks hold either way.

#include "cards_hub_fixture.h"
#include "hub_services_fixture.h"

#include "core/locale/language_switch.h"
#include "core/routing/app_routes.h"
#include "core/theme/app_theme.h"
#include "core/preview/device_preview.h"
#include "features/cards/screens/tabs/blueprint_settings_tab.h"
#include "features/cards/screens/tabs/generate_print_tab.h"
#include "features/cards/screens/tabs/inventory_sync_tab.h"
#include "features/cards/screens/user_manager_screen.h"
#include "features/cards/widgets/inventory_block.h"
#include "features/cards/widgets/section_card.h"
#include "local_data/card_store_helpers.h"
#include "support/card_template_fixture.h"
#include "providers/settings_provider.h"
#include "screens/my_app.h"
#include "support/fake_connectivity_monitor.h"
#include "widgets/navigator.h"
#include "features/cards/widgets/a4_preview.h"
#include "features/cards/widgets/a4_sheet_view.h"
#include "features/cards/widgets/card_designer_canvas.h"
#include "features/cards/widgets/card_preview_panel.h"
#include "features/cards/utils/kiv_preset.h"

#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleFactory>

using namespace kiv;
using namespace kiv::test;

namespace {

QCoro::Task<void> noRefresh() { co_return; }

class CardsHubScreenshots : public HubScreenshotTest {
protected:
    // Cards of two blueprints: some sold and activated, one blueprint's waiting to be pushed.
    void storeStock()
    {
        addCards(*db, cardRun(QStringLiteral("g"), 2, {.batchId = QStringLiteral("g"), .profileName = QStringLiteral("Gold 5GB")}));
        addCards(*db, cardRun(QStringLiteral("gs"), 8, {.batchId = QStringLiteral("gs"), .profileName = QStringLiteral("Gold 5GB"), .status = 1}));
        addCards(*db, cardRun(QStringLiteral("s"), 12, {.batchId = QStringLiteral("s"), .profileName = QStringLiteral("Silver")}));
        addCards(*db, cardRun(QStringLiteral("sa"), 3, {.batchId = QStringLiteral("sa"), .profileName = QStringLiteral("Silver"), .status = 2}));
        runJob(*db, [](DbSession& s) {
            s.customUpdate(QStringLiteral("UPDATE vouchers SET sync_pending = 1 WHERE batch_id = 's'"), {}, {QStringLiteral("vouchers")});
        });
        CardTemplate gold = blueprint("t1", "Gold 5GB");
        gold.cardColor = 0xFF1E3A5F;
        CardTemplate silver = blueprint("t2", "Silver");
        silver.cardColor = 0xFF059669;
        startVouchers({gold, silver, blueprint("t3", "Empty")});
        sync(vouchers->refreshInventoryFromDb());
    }
};

}  // namespace

TEST_F(CardsHubScreenshots, GeneratePrintTabInBothLanguages)
{
    LanguageSwitch languageSwitch(locale);
    startVouchers({blueprint("t1", "Gold 5GB"), blueprint("t2", "Kiv 3", 3)});
    const Shot shots[] = {
        {nullptr, {1280, 720}, "desktop"},
        {"phone", {412, 915}, "phone"},
        {"tablet", {800, 1280}, "tablet"},
    };
    for (const Shot& shot : shots) {
        for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ar")}) {
            SCOPED_TRACE(std::string(shot.name) + " " + lang.toStdString());
            auto tab = openTab(shot, lang);
            QWidget* setup = findByKey(tab.get(), QStringLiteral("cg_setup_scroll"));
            QWidget* preview = findByKey(tab.get(), QStringLiteral("cg_preview_pane"));
            auto* button = findByKey<QPushButton>(tab.get(), QStringLiteral("cg_generate"));
            EXPECT_EQ(tab->layoutDirection(), lang == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);

            if (shot.size.width() < 600) {
                EXPECT_TRUE(findByKey(tab.get(), QStringLiteral("cg_pane_bar"))->isVisible());
                EXPECT_TRUE(setup->isVisible());
                EXPECT_FALSE(preview->isVisible());
                EXPECT_LE(tab->minimumSizeHint().width(), shot.size.width());
            } else {
                // The setup pane stands at the start side: left in English, right in Arabic.
                const int setupX = setup->mapTo(tab.get(), QPoint(0, 0)).x();
                const int previewX = preview->mapTo(tab.get(), QPoint(0, 0)).x();
                EXPECT_EQ(setupX < previewX, lang == QLatin1String("en"));
                EXPECT_EQ(setup->width(), GeneratePrintTab::kSetupPaneWidth);
                // The card and its rulers read left to right in both languages.
                EXPECT_TRUE(tab->designer()->isVisible());
                EXPECT_EQ(tab->designer()->canvas()->layoutDirection(), Qt::LeftToRight);
                // The designer fits its pane: nothing to scroll sideways.
                auto* designerScroll = findByKey<QScrollArea>(tab.get(), QStringLiteral("cg_designer_scroll"));
                EXPECT_LE(tab->designer()->minimumSizeHint().width(), designerScroll->viewport()->width());
            }
            EXPECT_EQ(button->isEnabled(), shot.device == nullptr);
            EXPECT_EQ(findByKey(tab.get(), QStringLiteral("cg_preview_note"))->isVisible(), shot.device != nullptr);

            saveScreenshot(tab.get(), QStringLiteral("cards_hub_generate_") + QString::fromLatin1(shot.name), lang,
                           shot.size.width());
            if (!shot.device) {
                // The A4 sheet reads left to right in both languages.
                tab->state().setSamplePins({QStringLiteral("482913675"), QStringLiteral("127654390")});
                tab->state().setPreviewMode(QStringLiteral("a4"));
                settle();
                EXPECT_TRUE(tab->a4Preview()->isVisible());
                EXPECT_EQ(tab->a4Preview()->sheet()->layoutDirection(), Qt::LeftToRight);
                saveScreenshot(tab.get(), QStringLiteral("cards_hub_generate_a4"), lang, shot.size.width());
            }
        }
    }
}

TEST_F(CardsHubScreenshots, LiveInventoryInBothLanguages)
{
    LanguageSwitch languageSwitch(locale);
    storeStock();
    SettingsProvider settings;
    const Shot shots[] = {{nullptr, {1280, 900}, "desktop"}, {"phone", {412, 915}, "phone"}};
    for (const Shot& shot : shots) {
        for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ar")}) {
            SCOPED_TRACE(std::string(shot.name) + " " + lang.toStdString());
            prepareShot(shot, lang);
            InventorySyncTab tab(*vouchers, settings, locale, nullptr, [] { return noRefresh(); });
            tab.resize(shot.size);
            tab.show();
            ASSERT_TRUE(waitUntil([&] { return tab.isReady(); }));
            settle();
            EXPECT_EQ(tab.syncSection()->isVisible(), shot.device == nullptr);
            EXPECT_LE(tab.minimumSizeHint().width(), shot.size.width());
            saveScreenshot(&tab, QStringLiteral("cards_hub_inventory_") + QString::fromLatin1(shot.name), lang, shot.size.width());
        }
    }
    DevicePreview::resetForTests();
}

TEST_F(CardsHubScreenshots, BlueprintTabInBothLanguages)
{
    LanguageSwitch languageSwitch(locale);
    BlueprintSettingsTab::setAnimationsEnabled(false);
    // Blueprints as the vault shows them: by name, by card type, and one from preset slot T5.
    auto stored = [](const char* id, const char* name, std::int64_t cardType, std::uint32_t colour) {
        CardTemplate t = goldCardTemplate(QString::fromLatin1(name), QString::fromLatin1(id));
        t.cardType = cardType;
        t.salePrice = double(cardType);
        t.networkName = QStringLiteral("Tessaro ISP");
        t.cardColor = colour;
        return t;
    };
    const CardTemplate gold = stored("m1", "Gold 5GB", 500, kBlueprintPalette[2]);
    CardTemplate night = stored("m2", "Kiv 3", 250, kBlueprintPalette[10]);  // shown as T-250
    night.backgroundImagePath = QStringLiteral("/home/owner/Pictures/night_sky.png");
    CardTemplate slot5 = stored("c5", "T-50", 50, kBlueprintPalette[5]);
    slot5.kivTemplateId = 5;
    slot5.activePeriodUnit = QStringLiteral("Days");
    startVouchers({gold, night, slot5});

    const Shot shots[] = {{nullptr, {1280, 720}, "desktop"}, {"phone", {412, 915}, "phone"}};
    for (const Shot& shot : shots) {
        for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ar")}) {
            SCOPED_TRACE(std::string(shot.name) + " " + lang.toStdString());
            prepareShot(shot, lang);
            BlueprintSettingsTab tab(*vouchers, locale, blueprintTabServices());
            tab.resize(shot.size);
            tab.show();
            settle();
            tab.load(slot5);  // under edit: its slot highlighted, its colour free
            settle();
            EXPECT_EQ(tab.layoutDirection(), lang == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
            const QString name = QStringLiteral("cards_hub_blueprints_") + QString::fromLatin1(shot.name);
            if (shot.device) {
                auto* bar = findByKey<MobilePaneBar>(&tab, QStringLiteral("cb_pane_bar"));
                EXPECT_TRUE(bar->isVisible());
                EXPECT_EQ(tab.width(), shot.size.width());
                // "Customized Templates (1)" takes two lines, and the bar the room for them.
                EXPECT_GT(bar->height(), 64);
                EXPECT_LE(tab.minimumSizeHint().width(), shot.size.width());
                saveScreenshot(&tab, name + QStringLiteral("_design"), lang, shot.size.width());
                for (int pane : {1, 2}) {
                    tab.setMobilePane(pane);
                    settle();
                    saveScreenshot(&tab, name + (pane == 1 ? QStringLiteral("_mine") : QStringLiteral("_customized")), lang,
                                   shot.size.width());
                }
            } else {
                // The form stands at the start side and takes 5 parts of 11.
                QWidget* form = tab.formScroll();
                QWidget* vault = findByKey(&tab, QStringLiteral("cb_vault"));
                const int formX = form->mapTo(&tab, QPoint(0, 0)).x();
                const int vaultX = vault->mapTo(&tab, QPoint(0, 0)).x();
                EXPECT_EQ(formX < vaultX, lang == QLatin1String("en"));
                EXPECT_NEAR(double(form->width()) / (form->width() + vault->width()), 5.0 / 11, 0.02);
                saveScreenshot(&tab, name, lang, shot.size.width());
                // The lower sections: the colours and the preset slots.
                tab.formScroll()->verticalScrollBar()->setValue(tab.formScroll()->verticalScrollBar()->maximum());
                settle();
                saveScreenshot(&tab, name + QStringLiteral("_lower"), lang, shot.size.width());
            }
        }
    }
    BlueprintSettingsTab::setAnimationsEnabled(true);
}

// The hub as the root view opens it on its route inside the phone preview's frame.
class HubRoute : public ShellTest {
protected:
    void TearDown() override { DevicePreview::resetForTests(); }
};

TEST_F(HubRoute, ThePhonePreviewShowsTheBlueprintPanesWithinItsScreen)
{
    AppTheme::registerFonts();
    previewDevice("phone");
    storeUsers({ownerUser()});
    MyApp::Options options;
    options.connectivity = std::make_unique<FakeConnectivityMonitor>();
    auto app = std::make_unique<MyApp>(processAppServices(), std::move(options));
    app->resize(470, 1010);
    app->show();
    ASSERT_TRUE(waitUntil([&] { return RbacSession::isOwner(); }));
    app->navigator().pushNamed(routes::userManager);
    settle();
    QWidget* hub = app->navigator().currentWidget();
    ASSERT_EQ(app->navigator().currentName(), routes::userManager);
    // The wide layout's minimum, asked for before the tab knew its window, once held the page
    // wider than the phone's screen.
    EXPECT_LE(hub->window()->width(), 412);
    EXPECT_TRUE(findByKey(hub, QStringLiteral("cb_pane_bar"))->isVisible());
    saveScreenshot(app.get(), routes::userManager, QStringLiteral("en"), 470);
}

TEST_F(CardsHubScreenshots, TheHubOnTheSheetUnderTheBusyLayerAndOnAPhone)
{
    LanguageSwitch languageSwitch(locale);
    storeStock();
    SettingsProvider settings;
    Navigator navigator;
    for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ar")}) {
        SCOPED_TRACE(lang.toStdString());
        prepareShot({nullptr, {1280, 800}, "desktop"}, lang);
        {
            UserManagerScreen hub(*vouchers, settings, nullptr, locale, navigator, hubServices());
            hub.resize(1280, 800);
            hub.show();
            settle();
            hub.setCurrentIndex(1);
            auto* tab = qobject_cast<GeneratePrintTab*>(hub.currentTab());
            ASSERT_NE(tab, nullptr);
            tab->state().setSamplePins({QStringLiteral("482913675"), QStringLiteral("127654390")});
            tab->state().setPreviewMode(QStringLiteral("a4"));
            settle();
            EXPECT_TRUE(tab->a4Preview()->sheet()->isVisible());
            EXPECT_EQ(tab->a4Preview()->sheet()->layoutDirection(), Qt::LeftToRight);
            saveScreenshot(&hub, QStringLiteral("user_manager_a4"), lang, 1280);

            hub.onBusyChanged(true);
            settle();
            EXPECT_EQ(hub.busyLayer()->geometry(), hub.rect());
            EXPECT_TRUE(findByKey(&hub, QStringLiteral("ch_busy_panel"))->isVisible());
            saveScreenshot(&hub, QStringLiteral("user_manager_busy"), lang, 1280);
            hub.onBusyChanged(false);
        }

        prepareShot({"phone", {412, 915}, "phone"}, lang);
        UserManagerScreen hub(*vouchers, settings, nullptr, locale, navigator, hubServices());
        hub.resize(412, 915);
        hub.show();
        settle();
        hub.resize(412, 915);  // a window shown for the first time may take its own width
        settle();
        EXPECT_EQ(hub.tabCount(), 2);
        hub.setCurrentIndex(1);
        auto* inventory = qobject_cast<InventorySyncTab*>(hub.currentTab());
        ASSERT_NE(inventory, nullptr);
        ASSERT_TRUE(waitUntil([&] { return inventory->isReady(); }));
        settle();
        EXPECT_FALSE(inventory->syncSection()->isVisible());
        const QList<InventoryBlock*> blocks = inventory->findChildren<InventoryBlock*>();
        ASSERT_EQ(blocks.size(), 2);
        for (InventoryBlock* block : blocks)
            EXPECT_TRUE(block->figuresBoxed());
        EXPECT_LE(hub.minimumSizeHint().width(), 412);
        EXPECT_EQ(hub.width(), 412);
        // The column beside the rail fits its scroll area: nothing cut at the trailing edge.
        auto* scroll = findByKey<QScrollArea>(&hub, QStringLiteral("ci_scroll"));
        EXPECT_LE(scroll->widget()->minimumSizeHint().width(), scroll->viewport()->width());
        saveScreenshot(&hub, QStringLiteral("user_manager_phone"), lang, 412);
    }
    DevicePreview::resetForTests();
}
