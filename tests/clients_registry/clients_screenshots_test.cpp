// Pictures of the shops registry over the seeded business, in English and Arabic, in the desktop
// window and the phone preview: the screen, its whole scrolled page, the compact inventory panel
// (ten profiles) and the add shop dialog with its zones and an error. Saved only when
// KIV_SCREENSHOT_DIR names a folder; the layout checks hold either way.

#include "clients_screen_fixture.h"

#include "features/accounts/data/approval_service.h"
#include "features/clients_registry/models/shop_picker_model.h"
#include "features/clients_registry/screens/add_shop_dialog.h"
#include "features/clients_registry/screens/anonymous_free_cards_dialog.h"
#include "features/clients_registry/screens/clients_settings_dialog.h"
#include "features/clients_registry/screens/return_confirm_dialog.h"
#include "features/clients_registry/screens/shop_picker_dialog.h"
#include "features/clients_registry/widgets/inventory_card.h"
#include "support/seeded_business.h"
#include "core/utils/detach.h"

#include <QScrollArea>

using namespace kiv;
using namespace kiv::test;

namespace {

// Adds the application look and a seeded business to the screen fixture. Each test goes through
// both sizes and both languages and builds a new screen for every pair.
class ClientsScreenshots : public ClientsScreenFixture {
protected:
    void SetUp() override
    {
        // The base goes first, since the database, the clients store and the preferences used for
        // seeding come from it. No screen is open yet, so the first one already starts on the
        // seeded data.
        ClientsScreenFixture::SetUp();
        look.emplace();
        business = seedBusiness(db(), clients(), prefs(), at(2026, 6, 15));
    }
    void TearDown() override
    {
        // The screen must go while the look is still in place. The base class closes it too, but
        // only after the look has been reset.
        m_screen.reset();
        look.reset();
        ClientsScreenFixture::TearDown();
    }

    // Optional so that its life can begin after the base SetUp and end before the base TearDown,
    // which a plain member could not do.
    std::optional<AppLook> look;
    SeededBusiness business;
};

// A null device means the desktop window. The tests also use it to decide whether to expect the
// phone form, the tiles and the compact panel.
const struct {
    const char* device;
    QSize size;
} kShots[] = {{nullptr, {1280, 720}}, {"phone", {412, 915}}};

}  // namespace

// Checks the layout in all four combinations before saving the screen and its page, so the checks
// matter even in a run that saves no pictures.
TEST_F(ClientsScreenshots, TheScreenInBothLanguages)
{
    for (const auto& shot : kShots) {
        for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ar")}) {
            SCOPED_TRACE(std::string(shot.device ? shot.device : "desktop") + " " + lang.toStdString());
            AppLook::use(locale, lang, shot.device);
            // screen() returns an existing screen and ignores the size it is given, so the old one
            // has to be dropped for the new size, language and device to count.
            m_screen.reset();
            ClientsScreen& s = screen(shot.size);
            // The shops and the stock figures come separately. Both are waited for, eight shops
            // and five profiles, so that no picture is taken half filled.
            ASSERT_TRUE(waitUntil([&] { return s.model().rowCount() == 8; }));
            ASSERT_TRUE(waitUntil([&] { return s.inventoryPanel()->shownData().size() == 5; }));
            settle();
            EXPECT_EQ(s.width(), shot.size.width());
            EXPECT_EQ(s.layoutDirection(), lang == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
            EXPECT_EQ(s.isPhoneForm(), shot.device != nullptr);
            EXPECT_EQ(s.inventoryPanel()->grid().tiles, shot.device != nullptr);
            int low = 0;
            // Adds up the flags: exactly one of the five seeded profiles must be marked as low.
            for (const InventoryBoxData& d : s.inventoryPanel()->shownData())
                low += d.low;
            EXPECT_EQ(low, 1);
            // The page never scrolls sideways; the table does.
            EXPECT_LE(s.minimumSizeHint().width(), shot.size.width());
            const QString steady = cell(SeededBusiness::kSteady, ShopTableModel::liveInventory);
            EXPECT_TRUE(steady.contains(QStringLiteral("T-500 · 12"))) << steady.toStdString();
            EXPECT_EQ(cell(SeededBusiness::kNever, ShopTableModel::liveInventory), QString());
            saveScreenshot(&s, QStringLiteral("clients_registry"), lang, shot.size.width());
            // The widget inside the scroll area is the page itself, so its picture also holds what
            // lies outside the visible part.
            QWidget* page = findByKey<QScrollArea>(&s, QStringLiteral("clients_scroll"))->widget();
            saveScreenshot(page, QStringLiteral("clients_registry_page"), lang, shot.size.width());
        }
    }
}

// Ten profiles, five seeded and five added here, bring the desktop panel into its compact form;
// the phone keeps the other one. The add shop dialog is then opened over the same screen.
TEST_F(ClientsScreenshots, TheCompactPanelAndTheAddShopDialog)
{
    const QStringList extra{QStringLiteral("Daily 1GB"), QStringLiteral("Monthly"), QStringLiteral("Night Owl"),
                            QStringLiteral("Student"), QStringLiteral("VIP 20GB")};
    // Makes each added profile's stock different: 20, 35, 50, 65 and 80 cards.
    int n = 0;
    for (const QString& profile : extra)
        addCards(profile, 20 + 15 * n++);
    for (const auto& shot : kShots) {
        for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ar")}) {
            SCOPED_TRACE(std::string(shot.device ? shot.device : "desktop") + " " + lang.toStdString());
            AppLook::use(locale, lang, shot.device);
            m_screen.reset();
            ClientsScreen& s = screen(shot.size);
            ASSERT_TRUE(waitUntil([&] { return s.inventoryPanel()->shownData().size() == 10; }));
            settle();
            EXPECT_EQ(s.inventoryPanel()->grid().compact, shot.device == nullptr);
            saveScreenshot(s.inventoryPanel(), QStringLiteral("clients_registry_panel"), lang, shot.size.width());

            // Started detached because the test has to go on while the dialog is open, to type
            // into it and save.
            detach(showAddShopDialog(&s, registry(), locale));
            auto* dialog = findByKey<AddShopDialog>(&s, QStringLiteral("add_shop_dialog"));
            ASSERT_TRUE(dialog);
            auto* name = findByKey<QLineEdit>(dialog, QStringLiteral("add_shop_name"));
            // Typed in lower case with a blank at each end, and still refused as a duplicate, so
            // the name is not compared exactly as typed.
            QTest::keyClicks(name, QStringLiteral(" al noor market "));
            dialog->save();
            settle();
            EXPECT_EQ(dialog->nameError(), AppStrings::of(locale).shopNameDuplicate());
            EXPECT_EQ(findByKey<QComboBox>(dialog, QStringLiteral("add_shop_zone"))->count(), 4);
            EXPECT_LE(dialog->width(), shot.size.width());
            saveScreenshot(dialog, QStringLiteral("clients_registry_add_shop"), lang, shot.size.width());
            // The refused save left the dialog open. It is closed here, before the next round
            // destroys the screen it belongs to.
            dialog->reject();
            settle();
        }
    }
}

// Takes the free cards dialog in two states, then the shop picker, each settings tab and the
// returns confirmation, all over one screen per size and language.
TEST_F(ClientsScreenshots, TheFreeCardsAndSettingsDialogs)
{
    for (const auto& shot : kShots) {
        for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ar")}) {
            SCOPED_TRACE(std::string(shot.device ? shot.device : "desktop") + " " + lang.toStdString());
            AppLook::use(locale, lang, shot.device);
            m_screen.reset();
            ClientsScreen& s = screen(shot.size);
            const int width = shot.size.width();

            // The free cards dialog with the comment error, then with a shop.
            std::vector<CardInventorySummary> types;
            double price = 500;
            // The price is raised before it is stored, so the first profile costs 750, the second
            // 1,000, and so on.
            for (const QString& profile : SeededBusiness::kProfiles)
                types.push_back({.cardType = profile, .price = price += 250});
            detach(showAnonymousFreeCardsDialog(&s, registry(), locale, CardScannerServices::of(db(), locale), types,
                                                shot.device != nullptr));
            auto* freeCards = findByKey<AnonymousFreeCardsDialog>(&s, QStringLiteral("afc_dialog"));
            ASSERT_TRUE(freeCards);
            // Only the first and the last type get a quantity; those in between stay as the dialog
            // opened them.
            freeCards->quantityField(types.front().cardType)->setText(QStringLiteral("2"));
            freeCards->quantityField(types.back().cardType)->setText(QStringLiteral("1"));
            // Confirming with neither a shop nor a comment brings up the comment error and leaves
            // the dialog open, so the same dialog serves for the second picture.
            freeCards->confirm();
            ASSERT_TRUE(waitUntil([&] { return freeCards->commentError(); }));
            settle();
            EXPECT_LE(freeCards->width(), width);
            saveScreenshot(freeCards, QStringLiteral("clients_registry_free_cards_error"), lang, width);
            freeCards->setSelectedShop(registry().shops()->front());
            settle();
            saveScreenshot(freeCards, QStringLiteral("clients_registry_free_cards"), lang, width);
            // The picker, like the settings and confirmation dialogs below, is a local with the
            // screen as its parent. It is destroyed at the end of the round, before the next one
            // drops the screen; the other order would delete it twice.
            ShopPickerDialog picker(locale, ShopPickerModel::sortedByName(*registry().shops()), registry().shops()->front().id, &s);
            picker.show();
            settle();
            EXPECT_LE(picker.width(), width);
            saveScreenshot(&picker, QStringLiteral("clients_registry_shop_picker"), lang, width);
            picker.reject();
            freeCards->reject();
            settle();

            // Each settings tab, then the returns confirmation ticked.
            ClientsSettingsDialog settingsDialog({registry(), *rbac, locale, ApprovalService::instance(), db()}, &s);
            settingsDialog.show();
            EXPECT_LE(settingsDialog.width(), width);
            // Read by tab index up to tabCount_, so the names must keep the tab order, and a new
            // tab needs a name here or the loop reads past the end.
            const char* names[] = {"locations", "adjustments", "returns"};
            for (int tab = 0; tab < ClientsSettingsDialog::tabCount_; ++tab) {
                settingsDialog.setCurrentTab(tab);
                settle();
                saveScreenshot(&settingsDialog, QStringLiteral("clients_registry_settings_") + QLatin1String(names[tab]), lang, width);
            }
            const double due = registry().shopDue(SeededBusiness::kBehind);
            // The confirmation shows three cards worth 1,500 beside the shop's present due. The
            // last figure is the first amount of the holder's preview with its sign turned.
            ReturnConfirmDialog confirm(locale, {QStringLiteral("Falcon Net"), 3, 1500, due,
                                                 -registry().previewReturnAmounts(SeededBusiness::kBehind, 1500).first},
                                        &s);
            confirm.show();
            // Ticked before the picture so that it shows the dialog with the amounts included.
            confirm.includeAmounts()->setChecked(true);
            settle();
            EXPECT_LE(confirm.width(), width);
            saveScreenshot(&confirm, QStringLiteral("clients_registry_return_confirm"), lang, width);
        }
    }
}
