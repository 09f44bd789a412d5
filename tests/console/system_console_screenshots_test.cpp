// Pictures of the hotspot settings sheet (both tabs, both dialogs) over the router holder of the
// root view connected to the REST peer, which holds the test business's hotspot lists, and of the
// SSH console (the form, and a session with sshd answering like a router): English and Arabic,
// the desktop window and the phone preview. Saved only when KIV_SCREENSHOT_DIR names a folder;
// the checks hold either way.

#include "console/root_view_fixture.h"
#include "core/domain/accounts/system_role.h"
#include "core/routing/app_routes.h"
#include "core/security/credential_vault.h"
#include "core/security/memory_secure_store.h"
#include "core/utils/detach.h"
#include "features/accounts/data/approval_service.h"
#include "features/accounts/data/rbac_provider.h"
#include "features/system_management/models/hotspot_settings_sheet_state.h"
#include "features/system_management/models/ssh_console_state.h"
#include "features/system_management/screens/hotspot_entry_dialogs.h"
#include "features/system_management/screens/hotspot_settings_sheet.h"
#include "features/system_management/screens/ssh_console_screen.h"
#include "features/system_management/widgets/ssh_output_pane.h"
#include "support/routeros/hotspot_seed.h"
#include "support/test_helpers.h"
#include "support/ssh/routeros_shell.h"
#include "support/ssh/sshd_peer.h"
#include "widgets/navigator.h"
#include "widgets/pc_only_notice.h"

#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>

namespace kiv::test {
namespace {

using List = HotspotSettingsSheetState::List;

// Each round builds the whole app anew through start(), walks through the sheet, its dialogs and
// the console, and takes a picture with shoot() at each stop. The checks before a picture make
// sure that its content has loaded, so a picture never shows a half-filled list.
class SystemConsoleScreenshots : public RootViewFixture {
protected:
    // Expects the secure store to be the in-memory one, as the cast below is unchecked. The user
    // and the emptied store have to be in place before startApp(), because the root view acts on
    // both as it starts.
    void start(const QString& lang, bool phone)
    {
        SystemUser u;
        u.id = QStringLiteral("owner_1");
        u.displayName = QStringLiteral("Ali");
        u.role = SystemRole::owner();
        RbacSession::setActiveUser(u);
        // The console's round stored a router connection: each round starts without one, so the
        // root view does not connect by itself.
        for (const QString& key : CredentialVault::currentKeys())
            static_cast<MemorySecureStore&>(SecureStore::instance()).values().remove(key);
        startApp(lang, phone);
    }
    // Without a widget the whole app window is taken. Language and width go along with the name,
    // which tells the four rounds' pictures of one view apart.
    void shoot(const QString& name, const QString& lang, bool phone, QWidget* what = nullptr)
    {
        settle();
        saveScreenshot(what ? what : app.get(), name, lang, phone ? 412 : 1280);
    }
    // Looks the dialog up again on each poll, since it is created some time after the call that
    // asks for it. Callers assert on the pointer, which is null if none was found in time.
    template <typename D>
    D* waitForDialog(QWidget* parent)
    {
        D* dialog = nullptr;
        waitUntil([&] { return (dialog = parent->findChild<D*>()) && dialog->isVisible(); });
        return dialog;
    }
};

// The hotspot lists are seeded once and one sshd serves all rounds, so each round has to leave
// both as it found them.
TEST_F(SystemConsoleScreenshots, SheetAndConsoleInBothLanguagesAndDevices)
{
    seedHotspotAccessLists(*model);
    const bool ssh = SshdPeer::available();
    QTemporaryDir shellDir;
    std::unique_ptr<SshdPeer> sshd;
    if (ssh) {
        SshdPeer::Options options;
        options.extraConfig = {QStringLiteral("ForceCommand ") + writeRouterOsShell(shellDir.path())};
        sshd = std::make_unique<SshdPeer>(options);
        ASSERT_TRUE(sshd->start()) << sshd->error().toStdString();
    }
    for (const bool phone : {false, true}) {
        for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ar")}) {
            SCOPED_TRACE(lang.toStdString() + (phone ? " phone" : " desktop"));
            start(lang, phone);
            RouterConfigProvider& router = app->tree().read<RouterConfigProvider>();
            ASSERT_TRUE(sync(router.connectToRouter(routerConfig())));
            Navigator& nav = app->navigator();
            QWidget* host = nav.currentWidget();

            // Owned by the page it is opened on and deleted when closed, so the pointer must not
            // be used after close() below.
            auto* sheet = new HotspotSettingsSheet(router, app->tree().read<RbacProvider>(), ApprovalService::instance(),
                                                   app->tree().read<LocaleProvider>(), nullptr, host);
            sheet->setAttribute(Qt::WA_DeleteOnClose);
            sheet->show();
            // Both lists must be complete, with the seeded 7 bindings and 5 walled garden entries,
            // before the first picture.
            ASSERT_TRUE(waitUntil([&] {
                return sheet->state().bindings().rowCount() == 7 && sheet->state().walled().rowCount() == 5;
            }));
            // The sheet takes four fifths of the window, rounded down: a window 720 high gives
            // 576.
            EXPECT_EQ(sheet->height(), int(host->window()->height() * 0.8));
            // If the content needed more width than the sheet has, it would be cut off, most
            // likely on the phone or in the longer language.
            EXPECT_LE(sheet->minimumSizeHint().width(), sheet->width());
            shoot(QStringLiteral("hotspot_sheet_bypass"), lang, phone, sheet);
            sheet->tabs()->setCurrentIndex(1);
            shoot(QStringLiteral("hotspot_sheet_walled"), lang, phone, sheet);

            // The call goes on for as long as its dialog is open, so waiting for it here would
            // keep the test from ever reaching the dialog.
            detach(sheet->addEntry(1));
            auto* domain = waitForDialog<HotspotDomainDialog>(sheet);
            ASSERT_TRUE(domain);
            // A lone asterisk is refused, which puts the refusal text into the picture and keeps
            // the dialog open.
            domain->domainField()->setText(QStringLiteral("*"));
            domain->saveButton()->click();
            EXPECT_FALSE(domain->refusal().isEmpty());
            shoot(QStringLiteral("hotspot_domain_dialog"), lang, phone, domain);
            // Leaving without a saved entry keeps the lists at 7 and 5, which the next round waits
            // for.
            domain->reject();
            settle();
            sheet->tabs()->setCurrentIndex(0);
            detach(sheet->editBinding(sheet->state().bindings().entries()[0].id));
            auto* rule = waitForDialog<HotspotRuleDialog>(sheet);
            ASSERT_TRUE(rule);
            shoot(QStringLiteral("hotspot_rule_dialog"), lang, phone, rule);
            rule->reject();
            settle();
            sheet->close();
            settle();

            // Stored only now, after the app has started, so it feeds the console's form without
            // making the root view connect.
            sync(CredentialVault().storeRouterCredentials(QStringLiteral("127.0.0.1"), ssh ? sshd->options().password : QStringLiteral("pw"),
                                                          443, true, ssh ? sshd->options().user : QStringLiteral("admin")));
            nav.pushNamed(routes::sshConsole);
            auto* console = qobject_cast<SSHConsoleScreen*>(nav.currentWidget());
            ASSERT_TRUE(console);
            ASSERT_TRUE(waitUntil([&] { return console->state().host() == QLatin1String("127.0.0.1"); }));
            if (phone) {
                // The console runs on the PC program only.
                EXPECT_TRUE(console->pcOnlyNotice()->isVisible());
                shoot(QStringLiteral("ssh_console_preview"), lang, phone);
                continue;
            }
            console->formToggle()->click();
            shoot(QStringLiteral("ssh_console_form"), lang, phone);
            if (!ssh)
                continue;
            // The form does not know the test server's port, as the vault holds only the router's
            // 443, so it is typed in.
            auto* port = console->findChild<QLineEdit*>(QStringLiteral("ssh_port"));
            port->selectAll();
            QTest::keyClicks(port, QString::number(sshd->port()));
            console->connectButton()->click();
            ASSERT_TRUE(waitUntil([&] { return console->state().isConnected(); }, 20000));
            for (const char* command : {"/system resource print", "/ip route print"}) {
                console->commandLine()->setText(QString::fromLatin1(command));
                QTest::keyClick(console->commandLine(), Qt::Key_Return);
            }
            // Waits for a line of the second command's reply and for the pane to finish drawing,
            // so the picture shows both answers.
            ASSERT_TRUE(waitUntil([&] {
                return console->state().output().contains(QStringLiteral("  DAc 192.168.1.0/24  ether1                0")) &&
                       console->output()->pendingLines() == 0;
            }, 10000));
            QTest::qWait(300);  // the scroll to the end
            shoot(QStringLiteral("ssh_console_session"), lang, phone);
            // Narrows the window with the session still open, to show the same output in the small
            // layout, then restores the size.
            app->resize(560, 720);
            shoot(QStringLiteral("ssh_console_session_narrow"), lang, phone);
            app->resize(1280, 720);
            // Ends the session before the next round replaces the app, as the server is shared by
            // all rounds.
            sync(console->state().disconnect());
        }
    }
}

}  // namespace
}  // namespace kiv::test
