// Pictures of the update dialog in each phase over the home screen of a seeded business, and of
// the phone's link strip in each state and its sheet linked and offline; English and Arabic, the
// desktop and the phone preview. Saved when KIV_SCREENSHOT_DIR names a folder.

#include "update_prompt_fixture.h"

#include "cards_hub/cards_hub_fixture.h"
#include "lan_link_fixture.h"
#include "shell/shell_fixture.h"
#include "support/fake_connectivity_monitor.h"
#include "support/screen_helpers.h"
#include "support/seeded_business.h"

#include "core/data/local/app_database.h"
#include "core/lan_sync/lan_sync_client.h"
#include "core/lan_sync/lan_sync_server.h"
#include "core/locale/language_switch.h"
#include "core/locale/locale_provider.h"
#include "core/preview/device_preview.h"
#include "core/repositories/i_clients_repository.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/security/rbac_session.h"
#include "providers/provider_tree.h"
#include "core/update/update_dialog_state.h"
#include "providers/app_services.h"
#include "screens/my_app.h"
#include "widgets/lan_sync_banner_host.h"
#include "widgets/lan_sync_config_sheet.h"
#include "widgets/lan_sync_strip.h"
#include "widgets/update_dialog.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QTest>

using namespace kiv;
using namespace kiv::test;

namespace {

// The root view with a dialog over it, as the user sees the two windows.
QWidget* composed(QWidget* root, QWidget* dialog, QLabel& canvas)
{
    // grab renders the widget itself, so other windows on the screen do not get into the picture.
    QPixmap picture = root->grab();
    QPainter painter(&picture);
    // The shade goes on before the dialog is drawn; the other way round it would darken the dialog
    // too.
    painter.fillRect(picture.rect(), AppColors::shade(90));
    const QPixmap top = dialog->grab();
    // Centred across, with a third of the spare height above: a dialog 420 high over a view of 720
    // starts at 300 / 3 = 100 and leaves 200 below.
    painter.drawPixmap((picture.width() - top.width()) / 2, (picture.height() - top.height()) / 3, top);
    // Painting has to end before the pixmap is handed to the label.
    painter.end();
    canvas.setPixmap(picture);
    canvas.resize(picture.size());
    // Points to the caller's label, which must outlive the use of the result; a second call
    // replaces its picture.
    return &canvas;
}

// Adds to the update fixture what whole-screen pictures need: registered services, fonts and a
// strip without fade. The base is set up first and torn down last, around these steps.
class SyncScreenshots : public UpdateFixture {
protected:
    void SetUp() override
    {
        UpdateFixture::SetUp();
        registerDependencies(getIt());
        AppTheme::registerFonts();
        LanSyncStrip::setFadeEnabled(false);
    }
    void TearDown() override
    {
        // Fade, previewed device and layout direction belong to the process, not to the test. They
        // are reset here because a failed ASSERT can leave a round in the middle, with Arabic and
        // the phone preview still on.
        LanSyncStrip::setFadeEnabled(true);
        DevicePreview::resetForTests();
        QApplication::setLayoutDirection(Qt::LeftToRight);
        UpdateFixture::TearDown();
    }
};

}  // namespace

TEST_F(SyncScreenshots, TheUpdateDialogInEachPhaseOverTheHomeScreen)
{
    // A fixed date and time keep the seeded business from depending on the day of the run.
    seedBusiness(getIt().get<AppDatabase>(), getIt().get<IClientsRepository>(), Preferences::instance(),
                 QDateTime(QDate(2026, 12, 19), QTime(10, 0)));
    serveDownload(m_package, 800);
    // A null name stands for the desktop. Two devices by two languages make four rounds, each with
    // an app of its own.
    const std::pair<const char*, QSize> shots[] = {{nullptr, {1280, 720}}, {"phone", {470, 1010}}};
    for (const auto& [device, size] : shots) {
        for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ar")}) {
            SCOPED_TRACE(std::to_string(size.width()) + " " + lang.toStdString());
            previewDevice(device);
            m_clock.advanceMs(60'000);  // each round's database copy gets its own name
            storeUsers({ownerUser()});
            // Stored before the app is built; the wait below holds the pictures back until the app
            // reports this language.
            Preferences::instance().setString(LocaleProvider::kPreferenceKey, lang);
            MyApp::Options options;
            options.connectivity = std::make_unique<FakeConnectivityMonitor>();
            auto app = std::make_unique<MyApp>(processAppServices(), std::move(options));
            app->resize(size);
            app->show();
            ASSERT_TRUE(waitUntil([&] {
                return app->tree().read<LocaleProvider>().languageCode() == lang && RbacSession::isOwner();
            }));
            settle();

            offerBuild(7);
            AppUpdateServiceSource checker(settings());
            const std::optional<AppUpdateInfo> offer = sync(checker.check(std::nullopt));
            ASSERT_TRUE(offer.has_value());
            auto source = std::make_shared<ScriptedInstallSource>(settings());
            auto state = std::make_shared<UpdateDialogState>(*offer, std::nullopt, source, [](std::int64_t) {});
            // The dialog is a child of the app's window, so it is deleted by hand below before the
            // app goes; the other way round the pointer would dangle.
            auto* dialog = new UpdateDialog(state, app->window());
            dialog->show();
            settle();
            EXPECT_EQ(dialog->layoutDirection(), lang == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
            QLabel canvas;
            const QString name = QStringLiteral("update_dialog_") + (device ? QStringLiteral("phone") : QStringLiteral("desktop"));
            saveScreenshot(composed(app.get(), dialog, canvas), name + QStringLiteral("_prompt"), lang, size.width());

            // Started without waiting: sync would return only once the task had ended, and the
            // downloading phase would be over before its picture.
            detach(state->start());
            settle();
            ASSERT_EQ(state->phase(), UpdatePhase::downloading);
            saveScreenshot(composed(app.get(), dialog, canvas), name + QStringLiteral("_downloading"), lang, size.width());
            ASSERT_TRUE(QTest::qWaitFor([&] { return state->phase() == UpdatePhase::installing; }, 20000));
            settle();
            saveScreenshot(composed(app.get(), dialog, canvas), name + QStringLiteral("_installing"), lang, size.width());

            // The first run has been pictured while installing. The changed answer makes a second
            // state, with the same offer and source, end in the error phase.
            source->answers = {AppInstallResult::failed};
            auto failing = std::make_shared<UpdateDialogState>(*offer, std::nullopt, source, [](std::int64_t) {});
            auto* second = new UpdateDialog(failing, app->window());
            second->show();
            detach(failing->start());
            ASSERT_TRUE(QTest::qWaitFor([&] { return failing->phase() == UpdatePhase::error; }, 20000));
            settle();
            // The first dialog still exists, but composed draws only the root and the dialog it is
            // given.
            saveScreenshot(composed(app.get(), second, canvas), name + QStringLiteral("_error"), lang, size.width());
            delete second;
            delete dialog;
            app.reset();
            settle();
        }
    }
}

TEST_F(SyncScreenshots, TheLinkStripInEachStateAndTheSheetLinkedAndOffline)
{
    // The PC gets a device of its own, while the fixture's m_device plays the phone.
    Device pc{QStringLiteral("pc2")};
    sync(AnalyticsDatabase(*m_device.db).createAllTables());
    // The port is chosen first because the server and both clients must be given the same number.
    const quint16 port = freeLinkPort();
    const LinkPc link = startLinkPc(pc, port);
    const QString key = link.key;

    LocaleProvider locale;
    LanguageSwitch languageSwitch(locale);
    for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ar")}) {
        AppLook look;
        AppLook::use(locale, lang, "phone");
        // A new client for each language, so the round starts again without a host address.
        LanSyncClient client(linkClientSettings(port), m_device.context);
        client.setStarted(true);
        auto* page = new QLabel(QStringLiteral("Home"));
        page->setAlignment(Qt::AlignCenter);
        LanSyncBannerHost host(page, &client);
        host.resize(412, 240);
        host.show();
        settle();
        // Lets pending layout and paint work finish before the picture; the width is the host's
        // own 412.
        auto shoot = [&](const char* state) {
            settle();
            saveScreenshot(&host, QStringLiteral("lan_strip_") + QLatin1String(state), lang, 412);
        };
        // The order matters, as each state grows out of the one before: started, then a sync
        // without an address, then an address without a key, and last the key.
        shoot("searching");
        sync(client.syncNow());
        shoot("not_reached");
        client.setHostAddress(QStringLiteral("127.0.0.1"));
        sync(client.syncNow());
        shoot("key_needed");

        // The sheet offline (with the key message), then linked.
        QTest::mouseClick(host.strip(), Qt::LeftButton);
        LanSyncConfigSheet* sheet = nullptr;
        // The assignment inside the condition is intended: the lookup is repeated until the sheet
        // exists and is visible.
        ASSERT_TRUE(waitUntil([&] { return (sheet = host.findChild<LanSyncConfigSheet*>()) && sheet->isVisible(); }));
        // Takes the height from the size hint, so the sheet's full content fits at a width of 400.
        sheet->resize(400, sheet->sizeHint().height());
        settle();
        saveScreenshot(sheet, QStringLiteral("lan_sheet_offline"), lang, 400);

        // Syncing passes too quickly to be pictured after the call, so it is caught from the
        // signal. The connection is made only now, which keeps the earlier syncs without a key out
        // of the picture. There is no settle() here, as running events inside the signal could let
        // the sync move on.
        QObject::connect(&client, &LanSyncClient::changed, &host, [&] {
            if (client.state() == LanSyncConnectionState::syncing)
                saveScreenshot(&host, QStringLiteral("lan_strip_syncing"), lang, 412);
        });
        sync(client.setSyncKey(key));
        sync(client.syncNow());
        // The linked state is checked and pictured once the run is over.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !client.isRunning(); }, 20000));
        EXPECT_EQ(client.state(), LanSyncConnectionState::connected);
        shoot("linked");
        settle();
        // The same sheet object as in the offline picture: key and sync went straight to the
        // client, not through its Connect button.
        saveScreenshot(sheet, QStringLiteral("lan_sheet_linked"), lang, 400);
        // Closed before the host and the client, both local to this round, are destroyed at its
        // end.
        sheet->reject();
        settle();
    }
}
