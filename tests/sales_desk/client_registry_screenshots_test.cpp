// Pictures of the card sales desk in English and Arabic, at the desktop window and the phone
// preview's screen, over a fixture card list: the Available Stock tab, the Transaction History
// tab and the Sell dialog; and the empty desk that the root view opens on its route. Saved only
// when KIV_SCREENSHOT_DIR names a folder; the layout checks hold either way.

#include "cards_hub/cards_hub_fixture.h"
#include "desk_cards.h"

#include "core/locale/language_switch.h"
#include "core/routing/app_routes.h"
#include "core/repositories/sql_clients_repository.h"
#include "features/cards/models/card_desk_model.h"
#include "features/cards/screens/client_registry_screen.h"
#include "features/cards/widgets/card_desk_delegate.h"
#include "features/cards/widgets/summary_chip.h"
#include "providers/inventory_controller.h"
#include "providers/provider_tree.h"
#include "screens/my_app.h"
#include "support/fake_connectivity_monitor.h"
#include "support/row_views.h"
#include "widgets/glass_nav_bar.h"
#include "widgets/navigator.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>

using namespace kiv;
using namespace kiv::test;

namespace {

// Lays the desk out at each size and language, checks its geometry and passes each state to
// saveScreenshot. DeskScreenshots feeds the screen a fixed card list and takes every shot through
// openDesk() and checkLayout(), then the history tab and the Sell dialog. DeskRoute instead starts
// the whole MyApp with a stored owner and reaches the desk by its route name, where the lists are
// empty. Both loop over sizes and languages inside one test, so each pass has to leave no dialog
// or app behind for the next.
class DeskScreenshots : public HubScreenshotTest {
protected:
    void SetUp() override
    {
        HubScreenshotTest::SetUp();
        CardTemplate gold = blueprint(QStringLiteral("g1"), QStringLiteral("Gold 5GB"), 500);
        // The Sell dialog is expected to offer this price as "500".
        gold.salePrice = 500;
        startVouchers({gold, blueprint(QStringLiteral("s1"), QStringLiteral("Silver 1GB"), 100)});
        // The controller takes a pointer to the voucher holder, so it can only be built after
        // startVouchers().
        inventory = std::make_unique<InventoryController>(vouchers.get(), std::make_shared<SqlClientsRepository>(db));
        const QString gs = QStringLiteral("Gold 5GB");
        const QString ss = QStringLiteral("Silver 1GB");
        // Three cards are available, and sold, promotional, activated and credit sale have one
        // each, so the history picture shows all four of those statuses.
        cards = {
            deskCard(QStringLiteral("K7Q2M9XA"), VoucherStatus::available, QStringLiteral("g1"), gs, QStringLiteral("Kiv Batch 0612"), 0),
            deskCard(QStringLiteral("P4T8W1ZD"), VoucherStatus::available, QStringLiteral("g1"), gs, QStringLiteral("Kiv Batch 0612"), 0),
            deskCard(QStringLiteral("B3N6R5YC"), VoucherStatus::available, QStringLiteral("s1"), ss, QStringLiteral("Kiv Batch 0701"), 0),
            deskCard(QStringLiteral("H2J9L4VE"), VoucherStatus::sold, QStringLiteral("g1"), gs, QStringLiteral("Kiv Batch 0612"), 500),
            deskCard(QStringLiteral("F8D1S6QU"), VoucherStatus::promotional, QStringLiteral("s1"), ss, QStringLiteral("Kiv Batch 0701"), 0),
            deskCard(QStringLiteral("M5C7X2GT"), VoucherStatus::activated, QStringLiteral("s1"), ss, QStringLiteral("Kiv Batch 0701"), 100),
            deskCard(QStringLiteral("W9E3A8NB"), VoucherStatus::creditSale, QStringLiteral("g1"), gs, QStringLiteral("Kiv Batch 0612"), 500),
        };
    }
    void TearDown() override
    {
        // The controller points at the base fixture's voucher holder, so it is released before the
        // base tears down.
        inventory.reset();
        HubScreenshotTest::TearDown();
    }

    // The shot's device and language are prepared before the desk is built. The caller owns the
    // desk, which refers to the fixture's controller, navigator, locale and card list and so must
    // be destroyed before them. With `withCards` false the source is an empty std::function.
    std::unique_ptr<ClientRegistryScreen> openDesk(const Shot& shot, const QString& lang, bool withCards)
    {
        prepareShot(shot, lang);
        ClientRegistryScreen::CardSource source;
        if (withCards)
            source = [this] { return cards; };
        auto desk = std::make_unique<ClientRegistryScreen>(*vouchers, *inventory, locale, navigator, source);
        desk->resize(shot.size);
        desk->show();
        settle();
        return desk;
    }

    // The rail at the start side; chips in one row, or two by two on the phone; the filters in
    // one row, or the search over the two lists over Reset on the phone.
    void checkLayout(ClientRegistryScreen& desk, const Shot& shot, const QString& lang)
    {
        const bool rtl = lang == QLatin1String("ar");
        EXPECT_EQ(desk.layoutDirection(), rtl ? Qt::RightToLeft : Qt::LeftToRight);
        // Positions are mapped into the desk's own coordinates, because widgets with different
        // parents cannot be compared by their own geometry.
        auto box = [&](const char* key) {
            QWidget* w = findByKey(&desk, QString::fromLatin1(key));
            return QRect(w->mapTo(&desk, QPoint(0, 0)), w->size());
        };
        // Whether a stands on a row below b's.
        auto below = [&](const char* a, const char* b) { return box(a).top() > box(b).bottom(); };
        auto* rail = desk.findChild<GlassNavBar*>();
        ASSERT_TRUE(rail);
        // The rail's left edge lies in the left half for English and in the right half for Arabic.
        EXPECT_EQ(rail->mapTo(&desk, QPoint(0, 0)).x() < desk.width() / 2, !rtl);
        // A shot with no device name is the desktop window, and the checks below turn on this
        // flag.
        const bool phone = shot.device != nullptr;
        EXPECT_FALSE(below("crd_chip_1", "crd_chip_0"));
        // Chips 0 and 1 share a row at both sizes, as do 2 and 3; only on the phone does the
        // second pair drop below the first.
        EXPECT_EQ(below("crd_chip_2", "crd_chip_0"), phone);
        EXPECT_FALSE(below("crd_chip_3", "crd_chip_2"));
        // On the phone the filters take three rows: search, the two lists side by side, then
        // Reset. On the desktop none of them stands below another.
        EXPECT_EQ(below("crd_status_filter", "crd_search"), phone);
        EXPECT_FALSE(below("crd_blueprint_filter", "crd_status_filter"));
        EXPECT_EQ(below("crd_reset", "crd_status_filter"), phone);
        // The search, then the lists, from the start side.
        EXPECT_EQ(box("crd_search").x() < box("crd_blueprint_filter").x(), !rtl);
        // Both tabs' labels fit the bar without scroll buttons.
        auto* tabs = findByKey<QTabBar>(&desk, QStringLiteral("crd_tabs"));
        // The united rectangle spans both tabs whichever comes first, so the check works in both
        // directions of reading.
        EXPECT_LE(tabs->tabRect(0).united(tabs->tabRect(1)).width(), tabs->width());
        EXPECT_LE(desk.minimumSizeHint().width(), shot.size.width());
    }

    Navigator navigator;
    std::vector<Voucher> cards;
    std::unique_ptr<InventoryController> inventory;
};

}  // namespace

TEST_F(DeskScreenshots, SalesDeskInBothLanguages)
{
    LanguageSwitch languageSwitch(locale);
    // Each shot gives the device, the size and the name used in the picture's file name; a null
    // device means the plain desktop window.
    const Shot shots[] = {{nullptr, {1280, 720}, "desktop"}, {"phone", {412, 915}, "phone"}};
    for (const Shot& shot : shots) {
        for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ar")}) {
            // Four combinations run through the same checks, so the trace tells which one failed.
            SCOPED_TRACE(std::string(shot.name) + " " + lang.toStdString());
            auto desk = openDesk(shot, lang, true);
            checkLayout(*desk, shot, lang);
            ASSERT_EQ(desk->availableRows().size(), 3u);
            // The name carries the shot and the state, while language and width are passed
            // separately, so the pictures of one run can be told apart.
            const QString name = QStringLiteral("client_registry_") + QString::fromLatin1(shot.name);
            saveScreenshot(desk.get(), name + QStringLiteral("_available"), lang, shot.size.width());
            desk->setTab(1);
            settle();
            saveScreenshot(desk.get(), name + QStringLiteral("_history"), lang, shot.size.width());

            // The Sell button belongs to the Available Stock rows, so the desk has to return to
            // that tab before the click.
            desk->setTab(0);
            settle();
            // This card is on the Gold blueprint, whose sale price of 500 the dialog has to show.
            ASSERT_TRUE(clickRowAction(desk->availableView(), QStringLiteral("id_K7Q2M9XA"), CardDeskModel::actionsColumn,
                                       CardDeskDelegate::kSell));
            ASSERT_TRUE(waitUntil([] { return QApplication::activeModalWidget() != nullptr; }));
            QWidget* dialog = QApplication::activeModalWidget();
            settle();
            EXPECT_EQ(dialog->layoutDirection(), lang == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
            EXPECT_EQ(findByKey<QLineEdit>(dialog, QStringLiteral("crd_sale_price"))->text(), QStringLiteral("500"));
            saveScreenshot(dialog, name + QStringLiteral("_sell"), lang, shot.size.width());
            QTest::mouseClick(findByKey<QPushButton>(dialog, QStringLiteral("crd_sell_cancel")), Qt::LeftButton);
            // The desk is destroyed at the end of this pass, so its dialog must be closed first; a
            // leftover one would also be taken for the next pass's dialog.
            ASSERT_TRUE(waitUntil([] { return QApplication::activeModalWidget() == nullptr; }));
            settle();
        }
    }
}

// The desk as the root view opens it on its route: its card source is always empty.
class DeskRoute : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // Fonts are registered before any app is built, since the widths and pictures depend on
        // the text's glyphs.
        AppTheme::registerFonts();
    }
    void TearDown() override
    {
        // The previewed device and the application's layout direction belong to the process. The
        // last pass ends on the phone in Arabic, which would otherwise carry over into later
        // tests.
        DevicePreview::resetForTests();
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }
};

TEST_F(DeskRoute, TheRealRouteShowsEmptyTextsAndZeroFigures)
{
    // The phone size is that of the app's window, wider than the 412 pixels of the phone shot
    // above, as the previewed screen sits inside it.
    const std::pair<const char*, QSize> shots[] = {{nullptr, {1280, 720}}, {"phone", {470, 1010}}};
    for (const auto& [device, size] : shots) {
        for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ar")}) {
            SCOPED_TRACE(std::to_string(size.width()) + " " + lang.toStdString());
            // Device, stored owner and language preference are all set before the app is created,
            // so that it starts up with them.
            previewDevice(device);
            storeUsers({ownerUser()});
            Preferences::instance().setString(LocaleProvider::kPreferenceKey, lang);
            MyApp::Options options;
            // A fake monitor keeps the run independent of the machine's real network. The options
            // own it and are moved into the app, so they are not used again afterwards.
            options.connectivity = std::make_unique<FakeConnectivityMonitor>();
            auto app = std::make_unique<MyApp>(processAppServices(), std::move(options));
            app->resize(size);
            app->show();
            // Startup is awaited on two conditions, the language and the owner's session, and the
            // route is pushed only once both hold.
            ASSERT_TRUE(waitUntil([&] {
                return app->tree().read<LocaleProvider>().languageCode() == lang && RbacSession::isOwner();
            }));
            app->navigator().pushNamed(routes::clientRegistry);
            settle();
            ASSERT_EQ(app->navigator().currentName(), routes::clientRegistry);
            // The cast gives null if the route built some other widget, so the route name alone is
            // not taken as proof.
            auto* desk = qobject_cast<ClientRegistryScreen*>(app->navigator().currentWidget());
            ASSERT_TRUE(desk);
            EXPECT_EQ(desk->layoutDirection(), lang == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
            // In the phone preview the desk takes the phone's arrangement and stays within its screen.
            EXPECT_LE(desk->width(), desk->window()->width());
            const QWidget* chip0 = findByKey(desk, QStringLiteral("crd_chip_0"));
            const QWidget* chip2 = findByKey(desk, QStringLiteral("crd_chip_2"));
            // Compares chip 2's top with chip 0's bottom edge: chip 2 stands in a lower row
            // exactly when a device is previewed.
            EXPECT_EQ(chip2->mapTo(desk, QPoint(0, 0)).y() > chip0->mapTo(desk, QPoint(0, chip0->height())).y(),
                      device != nullptr);
            QStringList figures;
            for (int i = 0; i < 4; ++i)
                figures << findByKey<SummaryChip>(desk, QStringLiteral("crd_chip_") + QString::number(i))->value();
            EXPECT_EQ(figures, (QStringList{"0", "0", "0", "0.00"}));
            EXPECT_TRUE(findByKey(desk, QStringLiteral("crd_available_empty"))->isVisible());
            // The wording is checked in English only; in Arabic the test checks just that the
            // label is visible.
            if (lang == QLatin1String("en"))
                EXPECT_EQ(findByKey<QLabel>(desk, QStringLiteral("crd_available_empty"))->text(),
                          QStringLiteral("No available cards — generate a batch first."));
            // The picture is of the whole app window, not of the desk alone, and is named after
            // the route.
            saveScreenshot(app.get(), routes::clientRegistry, lang, size.width());
        }
    }
}
