// The hub's own production engine against the wire-level REST router: the hub is closed as soon
// as its run has returned, and the run's background stage still pushes, keeps the batch synced and
// prints, without showing anything. In a tablet preview neither the tab nor the engine makes cards.

#include "cards_hub/hub_services_fixture.h"
#include "cards_hub_fixture.h"

#include "core/preview/device_preview.h"
#include "core/security/credential_vault.h"
#include "core/services/mikrotik_api_service.h"
#include "core/utils/unsupported_error.h"
#include "features/cards/screens/tabs/generate_print_tab.h"
#include "features/cards/screens/user_manager_screen.h"
#include "features/cards/services/production_engine_service.h"
#include "features/cards/services/session_card_router.h"
#include "providers/router_config_provider.h"
#include "providers/settings_provider.h"
#include "local_data/card_store_helpers.h"
#include "support/card_template_fixture.h"
#include "support/recording_print_sink.h"
#include "support/routeros/router_peers_fixture.h"
#include "widgets/navigator.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QStandardPaths>

using namespace kiv;
using namespace kiv::test;

namespace {

// Runs the cards hub and its production engine against a simulated router. SetUp puts the
// repository and credential vault in the service locator, installs a recording print sink,
// connects the router and loads one blueprint; openOnGenerate then builds the screen and hands
// back the tab that starts runs. The tests compare the places a run leaves traces: the local
// database through count(), the router's own model, the saved files and the sink. The screen
// borrows the card holder, settings and router, so it must be destroyed before them.
class HubProductionPeerTest : public CardsHubFixture<RouterPeersFixture> {
protected:
    void SetUp() override
    {
        // The base goes first because the lines below use members inherited from it, such as the
        // repository.
        CardsHubFixture::SetUp();
        getIt().registerSingleton<LocalDataRepository>(repository);
        getIt().registerSingleton<CredentialVault>(std::make_shared<CredentialVault>());
        sink = std::make_shared<RecordingPrintSink>();
        PrintSink::setInstance(sink);
        router = std::make_unique<RouterConfigProvider>();
        // The port map has to be in place before connectToRouter, so that the connection goes to
        // the fixture's ports.
        router->apiService()->setPortMap(portMap());
        // A failed ASSERT in SetUp skips the test body but not TearDown, which therefore has to
        // cope with members that are still null.
        ASSERT_TRUE(sync(router->connectToRouter(routerConfig())));
        startVouchers({goldCardTemplate()});
        settings = std::make_unique<SettingsProvider>();
    }
    void TearDown() override
    {
        // The screen holds references to the card holder and settings and a plain pointer to the
        // router, so it goes before all three.
        screen.reset();
        settings.reset();
        vouchers.reset();
        router.reset();
        PrintSink::setInstance(nullptr);
        // Done here so that a tablet preview does not leak into the next test, even when an ASSERT
        // ends the body early.
        DevicePreview::resetForTests();
        CardsHubFixture::TearDown();
    }

    // The hub on its Generate & Print tab, asking for `quantity` cards.
    GeneratePrintTab* openOnGenerate(const QString& quantity)
    {
        screen = std::make_unique<UserManagerScreen>(*vouchers, *settings, router.get(), locale, navigator, hubServices());
        screen->resize(1280, 800);
        screen->show();
        settle();
        screen->setCurrentIndex(1);
        settle();
        // Gives null when another kind of tab is current, which is why the callers assert on the
        // result before using it.
        auto* tab = qobject_cast<GeneratePrintTab*>(screen->currentTab());
        if (tab)
            findByKey<QLineEdit>(tab, QStringLiteral("cg_qty"))->setText(quantity);
        return tab;
    }
    // A result without rows reads as 0, because value(0) falls back to an empty string.
    int count(const char* sql) const { return rowTexts(*db, QString::fromLatin1(sql)).value(0).toInt(); }
    static QStringList cardFiles()
    {
        // Listing a folder that does not exist gives an empty list, so a run that saved nothing
        // needs no special case.
        const QDir folder(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/Kiv/Cards"));
        return folder.entryList(QDir::Files);
    }

    Navigator navigator;
    std::shared_ptr<RecordingPrintSink> sink;
    std::unique_ptr<RouterConfigProvider> router;
    std::unique_ptr<SettingsProvider> settings;
    std::unique_ptr<UserManagerScreen> screen;
};

TEST_F(HubProductionPeerTest, AHubClosedAsItsRunReturnsLeavesThePushAndPrintToTheBackground)
{
    GeneratePrintTab* tab = openOnGenerate(QStringLiteral("120"));
    ASSERT_NE(tab, nullptr);
    EXPECT_FALSE(screen->hasEngine());
    // sync() waits for the run itself, not for its background stage. The engine is made on demand:
    // absent before this call, present after it.
    sync(tab->state().generate());
    EXPECT_TRUE(screen->hasEngine());
    EXPECT_EQ(messageTexts(), QStringList{QStringLiteral("Successfully generated 120 cards! PDF saved to ~/Documents/Kiv/Cards.")});
    EXPECT_EQ(cardFiles().size(), 1);  // saved before the cards were stored, so before the message
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers"), 120);
    screen.reset();  // the engine goes with the hub; the run's background stage keeps what it uses

    // Printing is the only step waited for. The checks below read the router and the pending marks
    // without another wait, so they rely on the push being finished before anything is printed.
    ASSERT_TRUE(waitUntil([&] { return !sink->printed.empty(); }, 30000)) << "nothing reached the printer";
    EXPECT_EQ(model->count("user-manager/user"), 120u);
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE sync_pending = 1"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM provisioning_jobs"), 0);
    ASSERT_EQ(sink->printed.size(), 1u);
    // The single saved file and the printed one carry the same name, so the background stage
    // prints the run's PDF and adds no second file.
    EXPECT_EQ(cardFiles(), QStringList{QFileInfo(sink->printed.front().first).fileName()});
    settle();
    // Still the one message from generate(): the settle above gave a late message from the
    // background its chance to appear.
    EXPECT_EQ(messages.size(), 1u) << messageTexts().join(QLatin1Char('|')).toStdString();
}

TEST_F(HubProductionPeerTest, ATabletPreviewMakesNoCards)
{
    // Set before the screen is built, so the hub and its tab see the preview from the start.
    DevicePreview::configure({QStringLiteral("--device=tablet")});
    GeneratePrintTab* tab = openOnGenerate(QStringLiteral("10"));
    ASSERT_NE(tab, nullptr);
    // Tries both ways into a run, the direct one and the one behind the confirmation.
    sync(tab->state().generate());
    sync(tab->confirmAndGenerate());
    settle();
    EXPECT_FALSE(screen->hasEngine());
    EXPECT_TRUE(messages.empty());

    // The engine refuses on its own too.
    ProductionEngineService engine(std::make_shared<SessionCardRouter>(router->apiService()), vouchers.get(), sessionPermissions());
    ProductionRunParams params;
    params.cardTemplate = goldCardTemplate();
    params.count = 10;
    ProductionRun production(params);
    EXPECT_THROW(sync(engine.executeProductionRun(production)), UnsupportedError);

    // Read after the tab's two attempts and the engine's own, so these zeros cover all three. The
    // audit log counts too: a refused run leaves no entry.
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs"), 0);
    EXPECT_EQ(model->count("user-manager/user"), 0u);
    EXPECT_EQ(model->count("user-manager/profile"), 0u);
    EXPECT_TRUE(cardFiles().isEmpty());
    EXPECT_TRUE(sink->printed.empty());
}

}  // namespace
