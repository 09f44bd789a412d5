// The SSH console against OpenSSH's sshd on loopback, whose forced command answers like a
// RouterOS router (canned text) and records every command it is sent: the prefill, the ports,
// the failures, the macros and their confirmation, the audit entries with masked secrets, the
// history, the disconnect, closing mid-command, and the changed host key.

#include "shell/shell_fixture.h"

#include "core/locale/locale_provider.h"
#include "core/network/ssh_host_key_store.h"
#include "core/preview/device_preview.h"
#include "core/security/credential_vault.h"
#include "core/security/rbac_session.h"
#include "features/system_management/models/ssh_console_state.h"
#include "features/system_management/screens/ssh_console_screen.h"
#include "features/system_management/utils/ssh_console_rules.h"
#include "features/system_management/widgets/ssh_macro_views.h"
#include "features/system_management/widgets/ssh_output_pane.h"
#include "services/ssh_service.h"
#include "support/ssh/routeros_shell.h"
#include "support/ssh/sshd_peer.h"
#include "widgets/confirm_dialog.h"
#include "widgets/navigator.h"
#include "widgets/pc_only_notice.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace kiv;
using namespace kiv::test;

namespace {

// Each test gets its own sshd, script folder, vault, host key store and audit trail, and drives
// the real screen through its widgets. open() builds the screen and must come before state(),
// type(), connectWith() and submit(), which use the pointer unchecked. A command can then be
// followed at three points: recorded() reads what the server received, outputHas() what the
// console holds, and sshAudits() what was logged. These fill at different moments, so tests wait
// on the one they need.
class SshConsoleTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // The skip leaves SetUp at this point, so the test body does not run but TearDown still
        // does. It must therefore cope with a peer and a screen that were never made.
        if (!SshdPeer::available())
            GTEST_SKIP() << "sshd or the cwrap wrappers are not installed";
        ASSERT_TRUE(scriptDir.isValid());
        // The script and its record live in this test's own folder, so recorded() starts empty in
        // each test.
        const QString script = writeRouterOsShell(scriptDir.path());
        ASSERT_FALSE(script.isEmpty());
        SshdPeer::Options options;
        // VERBOSE: sshd names the sessions it opens and closes.
        options.extraConfig = {QStringLiteral("ForceCommand ") + script, QStringLiteral("LogLevel VERBOSE")};
        peer = std::make_unique<SshdPeer>(options);
        ASSERT_TRUE(peer->start()) << peer->error().toStdString();
        RbacSession::setActiveUser(ownerUser());
        vault = std::make_shared<CredentialVault>();
    }
    void TearDown() override
    {
        // The screen goes first, while the session user, the preview mode and the server it may be
        // connected to are still in place. The peer is stopped last, so a session left open by a
        // test is closed by the client side and not by a vanishing server.
        screen.reset();
        settle();
        DevicePreview::resetForTests();
        RbacSession::resetForTests();
        peer.reset();
    }

    void storeRouter(const QString& user, const QString& password)
    {
        // 443 is stored as the router's port on purpose: the prefill test checks that the console
        // does not take it over as the SSH port.
        sync(vault->storeRouterCredentials(QStringLiteral("127.0.0.1"), password, 443, true, user));
    }
    SSHConsoleScreen* open(int width = 1100, const QString& language = QStringLiteral("en"))
    {
        // The language is set before the screen is built, so its first layout already has the
        // right texts and direction.
        locale.setLocale(language);
        // The assignment builds the new screen before it destroys an older one. Tests that open a
        // second screen reset the first beforehand, so that two never exist side by side.
        screen = std::make_unique<SSHConsoleScreen>(rbac, locale, nav, SSHConsoleScreen::Services{vault, hostKeys});
        screen->resize(width, 760);
        screen->show();
        settle();
        return screen.get();
    }
    SshConsoleState& state() { return screen->state(); }
    void type(const QString& key, const QString& text)
    {
        auto* edit = findByKey<QLineEdit>(screen.get(), key);
        // Selecting everything makes the typed keys replace a prefilled or earlier value. With an
        // empty text no key is pressed and the old value stays, so clearing a field needs a
        // Backspace instead.
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    // Opens the form and connects to the peer with the given password.
    bool connectWith(const QString& password)
    {
        // The button toggles, so a click while the form is already shown would hide it.
        if (!state().formShown())
            screen->formToggle()->click();
        type(QStringLiteral("ssh_host"), QStringLiteral("127.0.0.1"));
        type(QStringLiteral("ssh_port"), QString::number(peer->port()));
        type(QStringLiteral("ssh_username"), peer->options().user);
        type(QStringLiteral("ssh_password"), password);
        screen->connectButton()->click();
        // The wait is for the end of the attempt, not for success, so a refused login returns
        // early instead of using up the 20 seconds. It relies on the click having marked the state
        // as connecting before it returns; otherwise the wait would end at once.
        return waitUntil([&] { return !state().isConnecting(); }, 20000) && state().isConnected();
    }
    // Returns without waiting for a reply, so callers wait on the record, the output or the audit
    // trail, and several commands can be sent back to back.
    void submit(const QString& command)
    {
        QLineEdit* line = screen->commandLine();
        line->setText(command);
        QTest::keyClick(line, Qt::Key_Return);
    }
    QStringList recorded() const { return routerOsShellRecord(scriptDir.path()); }
    bool outputHas(const QString& line) const { return screen->state().output().contains(line); }
    // Keeps the trail's order and drops other actions, so entries not made by a command do not
    // disturb the counts.
    std::vector<AuditLogEntry> sshAudits() const
    {
        std::vector<AuditLogEntry> out;
        for (const AuditLogEntry& e : rbac.auditTrail())
            if (e.action == QLatin1String("SSH_COMMAND"))
                out.push_back(e);
        return out;
    }
    // Waits until a visible dialog turns up, first as a window of its own, then as a descendant of
    // another window. Both passes are needed because findChild does not look at the widget it is
    // called on. The result is null when the wait runs out, so callers assert on it before use.
    static ConfirmDialog* confirmDialog()
    {
        ConfirmDialog* found = nullptr;
        waitUntil([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<ConfirmDialog*>(w); d && d->isVisible())
                    found = d;
            if (!found)
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* d = w->findChild<ConfirmDialog*>(); d && d->isVisible())
                        found = d;
            return found != nullptr;
        });
        return found;
    }

    // Declared before the peer, so the folder with the forced command outlives the server that
    // runs it.
    QTemporaryDir scriptDir;
    std::unique_ptr<SshdPeer> peer;
    std::shared_ptr<SecureStorageService> storage = std::make_shared<SecureStorageService>();
    // Must stay below storage, whose pointer its initializer reads. The store belongs to the
    // fixture and not to a screen, so a test can read the pinned key from it directly.
    std::shared_ptr<SshHostKeyStore> hostKeys = std::make_shared<SshHostKeyStore>(storage);
    std::shared_ptr<CredentialVault> vault;
    LocaleProvider locale;
    RbacProvider rbac;
    Navigator nav;
    // Declared last and so destroyed first: the screen is built with rbac, locale and nav, which
    // have to outlive it.
    std::unique_ptr<SSHConsoleScreen> screen;
};

}  // namespace

// A plain TEST without the fixture, so these rules are checked even where sshd is not installed.
TEST(SshConsoleRules, PortsSeveritiesAndMaskedCommands)
{
    // Blanks around the number are dropped, so " 2222 " gives 2222, and 65535 is the highest port
    // accepted. Text that is not a whole number in range falls back to 22: for "-22" and "22.0"
    // the result is that default, not digits picked out of the text.
    const std::vector<std::pair<QString, int>> ports{
        {QStringLiteral("abc"), 22}, {QStringLiteral("0"), 22},      {QStringLiteral("70000"), 22},
        {QStringLiteral(" 2222 "), 2222}, {QStringLiteral(""), 22}, {QStringLiteral("65535"), 65535},
        {QStringLiteral("-22"), 22}, {QStringLiteral("22.0"), 22}};
    for (const auto& [text, port] : ports)
        EXPECT_EQ(SshConsoleRules::port(text), port) << text.toStdString();

    EXPECT_EQ(SshConsoleRules::severity(QStringLiteral("/user delete x")), LogSeverity::critical);
    EXPECT_EQ(SshConsoleRules::severity(QStringLiteral("/system reboot")), LogSeverity::critical);
    EXPECT_EQ(SshConsoleRules::severity(QStringLiteral("REBOOT")), LogSeverity::warning);  // letter case counts
    // Even a command that only reads is logged as a warning; no lower severity occurs in these
    // cases.
    EXPECT_EQ(SshConsoleRules::severity(QStringLiteral("/ip route print")), LogSeverity::warning);

    // Each pair is a command and its audited form. A quoted value ends at the first quote that is
    // not escaped, so "my key \" here" disappears as a whole and mode=x survives. Argument names
    // match in either letter case and keep their spelling, as Passphrase shows. An empty password
    // also becomes ***, so the trail does not tell that it was empty.
    const std::vector<std::pair<QString, QString>> masked{
        {QStringLiteral("/user add name=bob password=hunter2 group=full"),
         QStringLiteral("/user add name=bob password=*** group=full")},
        {QStringLiteral("/interface wireless security-profiles set 0 wpa2-pre-shared-key=\"my key \\\" here\" mode=x"),
         QStringLiteral("/interface wireless security-profiles set 0 wpa2-pre-shared-key=*** mode=x")},
        {QStringLiteral("/ppp secret add secret=s1 Passphrase=\"a b\""), QStringLiteral("/ppp secret add secret=*** Passphrase=***")},
        {QStringLiteral("/ip ipsec peer set private-key=abc"), QStringLiteral("/ip ipsec peer set private-key=***")},
        // A quoted text that only looks like an argument, and names that merely hold the words.
        {QStringLiteral("/log info \"password=shown\" passwords=kept keyboard=kept"),
         QStringLiteral("/log info \"password=shown\" passwords=kept keyboard=kept")},
        {QStringLiteral("/user set admin password="), QStringLiteral("/user set admin password=***")},
    };
    for (const auto& [command, audited] : masked)
        EXPECT_EQ(SshConsoleRules::maskedForAudit(command), audited) << command.toStdString();

    // The text is compared as it stands: one leading blank is enough to make the reboot command
    // not ask.
    EXPECT_TRUE(SshConsoleRules::needsConfirmation(QStringLiteral("/file remove backup.rsc")));
    EXPECT_FALSE(SshConsoleRules::needsConfirmation(QStringLiteral(" /system reboot")));
    ASSERT_EQ(SshConsoleRules::macros().size(), 8u);
    // Exactly one of the eight macros may ask. The macro test relies on this when it expects
    // button 1 to run at once and button 7 to open the dialog.
    int asking = 0;
    for (const SshConsoleRules::Macro& m : SshConsoleRules::macros())
        asking += SshConsoleRules::needsConfirmation(m.command) ? 1 : 0;
    EXPECT_EQ(asking, 1);
    EXPECT_EQ(SshConsoleRules::labelFor(QStringLiteral("/system reboot")), QStringLiteral("Reboot Router"));
}

// One session from prefill to disconnect, whose later counts build on earlier steps: the first
// command and the three after it make the 4 audit entries and the 4 history lines.
TEST_F(SshConsoleTest, PrefillsFromTheVaultRunsCommandsAndAuditsThem)
{
    storeRouter(peer->options().user, peer->options().password);
    // Capturing starts before the screen exists, so the log lines of the prefill, the connect and
    // the commands are all searched for the password at the end.
    LogCapture log;
    open();
    // The vault is read asynchronously, so the host has to arrive before the other prefilled
    // values can be checked.
    ASSERT_TRUE(waitUntil([&] { return state().host() == QLatin1String("127.0.0.1"); }));
    EXPECT_EQ(state().port(), 22);  // the stored router port is the API's, not SSH's
    EXPECT_EQ(state().username(), peer->options().user);
    EXPECT_TRUE(state().hasPassword());
    EXPECT_EQ(screen->connectButton()->text(), QStringLiteral("Connect to 127.0.0.1"));
    EXPECT_EQ(screen->targetLabel()->text(), QStringLiteral("Target: 127.0.0.1:22 (SSH Protocol)"));
    EXPECT_EQ(state().output().first(), QStringLiteral("\u2554\u2550\u2550 Kiv Engineering Terminal \u2550\u2550\u2557"));

    // The stored password fills the obscured field.
    screen->formToggle()->click();
    auto* password = findByKey<QLineEdit>(screen.get(), QStringLiteral("ssh_password"));
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(password->text(), peer->options().password);
    // The blanks show that the field itself trims its text, and that the state takes the port
    // while it is typed, before Connect is pressed.
    type(QStringLiteral("ssh_port"), QStringLiteral(" ") + QString::number(peer->port()) + QStringLiteral(" "));
    EXPECT_EQ(state().port(), peer->port());
    screen->connectButton()->click();
    ASSERT_TRUE(waitUntil([&] { return state().isConnected(); }, 20000)) << state().connectionError().value_or("").toStdString();
    EXPECT_TRUE(outputHas(QStringLiteral("\u2714 Connected to 127.0.0.1 successfully.")));
    EXPECT_TRUE(screen->disconnectButton()->isVisible());
    EXPECT_TRUE(screen->commandLine()->isVisible());

    submit(QStringLiteral("/system resource print"));
    EXPECT_TRUE(screen->commandLine()->text().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return outputHas(QStringLiteral("                  version: 7.16.2 (stable)")); }, 10000));
    EXPECT_TRUE(outputHas(QStringLiteral("$ /system resource print")));
    // Comparing the whole list also proves that connecting sent no command of its own.
    EXPECT_EQ(recorded(), QStringList{QStringLiteral("/system resource print")});
    // The state holds a line before the pane has drawn it. The pane's text is complete only once
    // no lines are pending, so reading it earlier could miss the end of the reply.
    ASSERT_TRUE(waitUntil([&] { return screen->output()->pendingLines() == 0; }));
    EXPECT_TRUE(screen->output()->toPlainText().contains(QStringLiteral("cpu-load: 4%")));
    EXPECT_EQ(screen->output()->layoutDirection(), Qt::LeftToRight);
    EXPECT_TRUE(screen->output()->isReadOnly());

    // Severities, and secrets masked in the trail while the echo and the history keep them.
    const QString secret = QStringLiteral("/interface wireless security-profiles set 0 wpa2-pre-shared-key=\"s3 cr3t\"");
    for (const QString& c : {QStringLiteral("/user delete x"), QStringLiteral("REBOOT"), secret})
        submit(c);
    // The three commands are sent without a pause; with the first one that makes four entries.
    ASSERT_TRUE(waitUntil([&] { return sshAudits().size() == 4; }, 10000));
    std::map<QString, LogSeverity> audited;
    for (const AuditLogEntry& e : sshAudits()) {
        audited[e.details] = e.severity;
        EXPECT_EQ(e.ipAddress, QStringLiteral("127.0.0.1"));
        EXPECT_EQ(e.module, SystemModule::network);
        EXPECT_EQ(e.user, QStringLiteral("Ali"));
    }
    EXPECT_EQ(audited[QStringLiteral("CMD: /system resource print")], LogSeverity::warning);
    EXPECT_EQ(audited[QStringLiteral("CMD: /user delete x")], LogSeverity::critical);
    EXPECT_EQ(audited[QStringLiteral("CMD: REBOOT")], LogSeverity::warning);
    // The secret has a blank inside its quotes, so a mask that stopped at the blank would leave
    // cr3t in the trail.
    EXPECT_TRUE(audited.count(QStringLiteral("CMD: /interface wireless security-profiles set 0 wpa2-pre-shared-key=***")));
    EXPECT_TRUE(outputHas(QStringLiteral("$ ") + secret));
    EXPECT_EQ(state().service().history().constLast(), secret);
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains(peer->options().password)) << line.toStdString();

    // The history keys: up walks back, down past the newest empties the line.
    QLineEdit* line = screen->commandLine();
    line->setFocus();
    QTest::keyClick(line, Qt::Key_Up);
    EXPECT_EQ(line->text(), secret);
    EXPECT_EQ(line->cursorPosition(), secret.size());
    QTest::keyClick(line, Qt::Key_Up);
    EXPECT_EQ(line->text(), QStringLiteral("REBOOT"));
    // The line shows REBOOT here. The first Down returns to the newest command, the second steps
    // past it and leaves the line empty.
    QTest::keyClick(line, Qt::Key_Down);
    QTest::keyClick(line, Qt::Key_Down);
    EXPECT_EQ(line->text(), QString());

    // Disconnect: one line left, the history kept, the panel back.
    screen->disconnectButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !state().isConnected(); }));
    // The whole list is compared, so the banner, the echoes and the replies must be gone and not
    // merely followed by the new line.
    EXPECT_EQ(state().output(), QStringList{QStringLiteral("Disconnected from server.")});
    ASSERT_TRUE(waitUntil([&] { return screen->output()->pendingLines() == 0; }));
    EXPECT_EQ(screen->output()->toPlainText(), QStringLiteral("Disconnected from server."));
    EXPECT_EQ(state().service().history().size(), 4);
    EXPECT_TRUE(screen->connectButton()->isVisible());
}

TEST_F(SshConsoleTest, NoStoredRouterAndFailedConnects)
{
    // Nothing was stored in the vault, so the button has no target and the user name falls back to
    // admin.
    open();
    settle();
    EXPECT_EQ(screen->connectButton()->text(), QStringLiteral("No Router Configured \u2014 Go to Settings"));
    EXPECT_FALSE(screen->connectButton()->isEnabled());
    EXPECT_EQ(state().username(), QStringLiteral("admin"));

    // The port field: anything but a whole number from 1 to 65535 is 22.
    screen->formToggle()->click();
    for (const QString& text : {QStringLiteral("abc"), QStringLiteral("0"), QStringLiteral("70000")}) {
        type(QStringLiteral("ssh_port"), text);
        EXPECT_EQ(state().port(), 22) << text.toStdString();
    }
    type(QStringLiteral("ssh_port"), QStringLiteral(" 2222 "));
    EXPECT_EQ(state().port(), 2222);

    // Typing a host by hand is enough to make the button usable; no stored router is needed. The
    // attempt reaches the server and fails only at the login.
    EXPECT_FALSE(connectWith(QStringLiteral("wrong")));
    EXPECT_EQ(state().connectionError(), QStringLiteral("Authentication failed. Verify username and password."));
    EXPECT_EQ(screen->errorBox()->text(), *state().connectionError());
    EXPECT_TRUE(outputHas(QStringLiteral("\u2716 Connection failed: Authentication failed. Verify username and password.")));
    // Trusting a key is offered for a changed host key, not for just any failed connect.
    EXPECT_FALSE(screen->trustKeyButton()->isVisible());

    // An empty user name is refused before anything is opened.
    QTcpServer listener;
    // The listener lets a TCP connection open but never speaks SSH. It first shows that no
    // connection is made, then serves as the silent server for the timeout.
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    type(QStringLiteral("ssh_port"), QString::number(listener.serverPort()));
    findByKey<QLineEdit>(screen.get(), QStringLiteral("ssh_username"))->selectAll();
    // type() with an empty text would press no key and leave the old name, so the selected text is
    // deleted with a real key.
    QTest::keyClick(findByKey<QLineEdit>(screen.get(), QStringLiteral("ssh_username")), Qt::Key_Backspace);
    screen->connectButton()->click();
    settle();
    EXPECT_EQ(state().connectionError(), QStringLiteral("Username is required."));
    EXPECT_FALSE(listener.hasPendingConnections());
    // The check above sees a connection that has already arrived; this one gives a late one
    // another 200 ms.
    EXPECT_FALSE(listener.waitForNewConnection(200));

    // A silent listener times out; a closed port is a network error.
    SSHService::Limits quick;
    // The short step limit makes the attempt fail well inside the 20 second wait. The same value
    // goes into the expected text, so the message must name the limit in force.
    quick.connectStep = std::chrono::milliseconds(1500);
    state().service().setLimits(quick);
    type(QStringLiteral("ssh_username"), QStringLiteral("admin"));
    screen->connectButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !state().isConnecting() && state().connectionError(); }, 20000));
    EXPECT_EQ(state().connectionError(), SSHService::timeoutDescription(QStringLiteral("127.0.0.1"), listener.serverPort(), quick.connectStep));
    // The number is kept before closing, because serverPort() returns 0 once the server no longer
    // listens.
    const quint16 closed = listener.serverPort();
    listener.close();
    type(QStringLiteral("ssh_port"), QString::number(closed));
    screen->connectButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !state().isConnecting(); }, 20000));
    ASSERT_TRUE(state().connectionError());
    // Only the start and the end of the message are fixed here; the text between them is not
    // compared.
    EXPECT_TRUE(state().connectionError()->startsWith(QStringLiteral("Network error reaching 127.0.0.1:") + QString::number(closed)))
        << state().connectionError()->toStdString();
    EXPECT_TRUE(state().connectionError()->endsWith(QStringLiteral(". Verify host and port.")));
    EXPECT_FALSE(state().isConnected());
}

TEST_F(SshConsoleTest, MacrosAskBeforeRebootAndFollowTheLayout)
{
    open(1100);
    // While disconnected a macro press runs nothing.
    screen->macroSidebar()->buttons()[0]->click();
    settle();
    EXPECT_TRUE(recorded().isEmpty());
    ASSERT_TRUE(connectWith(peer->options().password));
    EXPECT_TRUE(screen->macroSidebar()->isVisible());
    EXPECT_FALSE(screen->macroStrip()->isVisible());
    ASSERT_EQ(screen->macroSidebar()->buttons().size(), 8u);
    // Button 7 is the reboot macro, and its tooltip shows the exact command it would send.
    EXPECT_EQ(screen->macroSidebar()->buttons()[7]->toolTip(), QStringLiteral("/system reboot"));

    // Reboot asks; Cancel sends nothing.
    screen->macroSidebar()->buttons()[7]->click();
    ConfirmDialog* ask = confirmDialog();
    ASSERT_TRUE(ask);
    EXPECT_EQ(ask->windowTitle(), QStringLiteral("\u26A0 Confirm: Reboot Router"));
    EXPECT_EQ(ask->confirmButton()->text(), QStringLiteral("Yes, Execute"));
    ask->cancelButton()->click();
    settle();
    // Cancel must leave no trace on either side: nothing at the server and no audit entry for a
    // command that was not run.
    EXPECT_TRUE(recorded().isEmpty());
    EXPECT_TRUE(sshAudits().empty());

    // A plain macro runs at once; Reboot runs after "Yes, Execute".
    screen->macroSidebar()->buttons()[1]->click();
    ASSERT_TRUE(waitUntil([&] { return recorded().size() == 1; }, 10000));
    screen->macroSidebar()->buttons()[7]->click();
    ask = confirmDialog();
    ASSERT_TRUE(ask);
    ask->confirmButton()->click();
    ASSERT_TRUE(waitUntil([&] { return recorded().size() == 2; }, 10000));
    EXPECT_EQ(recorded(), (QStringList{QStringLiteral("/ip route print"), QStringLiteral("/system reboot")}));
    // The server records a command when it starts it, while the audit entry is made on the
    // console's side, so each has its own wait.
    ASSERT_TRUE(waitUntil([&] { return sshAudits().size() == 2; }, 10000));
    // Typed, it runs without asking.
    submit(QStringLiteral("/system reboot"));
    ASSERT_TRUE(waitUntil([&] { return recorded().size() == 3; }, 10000));

    // A phone-wide layout shows the strip; Arabic puts the column on the left.
    screen->resize(500, 760);
    settle();
    EXPECT_TRUE(screen->macroStrip()->isVisible());
    EXPECT_FALSE(screen->macroSidebar()->isVisible());
    EXPECT_EQ(screen->macroStrip()->buttons().size(), 8u);
    EXPECT_EQ(screen->macroStrip()->height(), 52);
    screen.reset();
    settle();
    open(1100, QStringLiteral("ar"));
    ASSERT_TRUE(connectWith(peer->options().password));
    settle();
    // Both positions are mapped to the screen's coordinates, as x values relative to different
    // parents could not be compared.
    const QPoint sidebar = screen->macroSidebar()->mapTo(screen.get(), QPoint(0, 0));
    const QPoint output = screen->output()->mapTo(screen.get(), QPoint(0, 0));
    EXPECT_LT(sidebar.x(), output.x());
    EXPECT_EQ(screen->macroSidebar()->width(), 210);
}

TEST_F(SshConsoleTest, ClosingMidCommandReturnsAtOnceAndClosesTheSession)
{
    open();
    ASSERT_TRUE(connectWith(peer->options().password));
    submit(QStringLiteral("sleep 20"));
    // Closing before the server has started the command would test an idle session, so the record
    // is awaited first.
    ASSERT_TRUE(waitUntil([&] { return recorded().contains(QStringLiteral("sleep 20")); }, 10000));
    const int entries = int(rbac.auditTrail().size());
    QElapsedTimer closing;
    closing.start();
    screen.reset();
    // The command runs for 20 seconds, so a close that waited for it would far exceed this limit.
    EXPECT_LT(closing.elapsed(), 3000);
    // sshd sees the client go; nothing reaches the closed screen (no audit of the cut command).
    EXPECT_TRUE(waitUntil([&] { return peer->log().contains(QStringLiteral("Close session: user kivtest")); }, 10000))
        << peer->log().toStdString();
    // The trail is counted only after the server has ended the session, so that a late result
    // would have had its chance to add an entry.
    settle();
    EXPECT_EQ(int(rbac.auditTrail().size()), entries);

    // Closing a console that never connected is harmless.
    open();
    screen.reset();
    settle();
}

TEST_F(SshConsoleTest, AChangedHostKeyIsTrustedByTheOwnerOnly)
{
    open();
    // The store is empty, so this first connect accepts the server's key and pins it; the later
    // mismatch is measured against that pin.
    ASSERT_TRUE(connectWith(peer->options().password));
    screen->disconnectButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !state().isConnected(); }));
    // The form is not filled in again, so the restarted server has to keep its port: the pin is
    // looked up by host and port.
    ASSERT_TRUE(peer->restartWithNewHostKey()) << peer->error().toStdString();

    // A delegate with the router right is refused and cannot trust the new key.
    RbacSession::setActiveUser(userWith({SystemPermission::canAccessRouterAPI}));
    screen->connectButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !state().isConnecting(); }, 20000));
    const QString alert = SshHostKeyStore::mismatchText(QStringLiteral("127.0.0.1"), peer->port());
    EXPECT_EQ(state().connectionError(), alert);
    EXPECT_TRUE(state().hostKeyChanged());
    EXPECT_FALSE(screen->trustKeyButton()->isVisible());
    // Called directly, past the hidden button, to show that the state itself refuses and not just
    // the screen.
    EXPECT_FALSE(sync(state().trustNewHostKey()));
    EXPECT_FALSE(state().isConnected());

    // The owner trusts it after a confirmation naming host:port, and the console connects.
    RbacSession::setActiveUser(ownerUser());
    // The refusal above was met as the delegate, so the owner makes a new attempt. It fails on the
    // same key, but now the button is offered.
    screen->connectButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !state().isConnecting(); }, 20000));
    ASSERT_TRUE(screen->trustKeyButton()->isVisible());
    screen->trustKeyButton()->click();
    ConfirmDialog* ask = confirmDialog();
    ASSERT_TRUE(ask);
    EXPECT_TRUE(ask->windowTitle().contains(QStringLiteral("127.0.0.1:") + QString::number(peer->port())));
    ask->confirmButton()->click();
    // No second press on Connect is needed: confirming replaces the pin and goes on to connect.
    ASSERT_TRUE(waitUntil([&] { return state().isConnected(); }, 20000)) << state().connectionError().value_or("").toStdString();
    EXPECT_EQ(sync(hostKeys->readPin(QStringLiteral("127.0.0.1"), peer->port())), peer->hostKeyFingerprint());
}

TEST_F(SshConsoleTest, APreviewShowsOnlyThePcOnlyNotice)
{
    storeRouter(peer->options().user, peer->options().password);
    // Set before the screen is built, which then opens in preview mode; TearDown switches it off
    // again for later tests.
    DevicePreview::configure({QStringLiteral("--device=phone")});
    ASSERT_TRUE(DevicePreview::isPreviewMode());
    open(400);
    settle();
    EXPECT_TRUE(screen->pcOnlyNotice()->isVisible());
    EXPECT_EQ(screen->pcOnlyNotice()->title(), QStringLiteral("Requires the Kiv PC version"));
    EXPECT_FALSE(screen->connectButton()->isVisible());
    // Calls the state directly, since the hidden button cannot be pressed. The server's log then
    // confirms that no login took place.
    sync(state().connectToRouter());
    EXPECT_FALSE(state().isConnected());
    EXPECT_FALSE(peer->log().contains(QStringLiteral("Accepted password")));
}

