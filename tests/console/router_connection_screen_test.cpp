// The router connection page driven offscreen: who gets it, what the card shows to the owner
// and to a delegate in each state, the form's switches, the busy buttons, the certificate
// dialog's Cancel, and a page closed while a delegate or the owner connects.

#include "console/router_connection_fixture.h"
#include "support/closed_port.h"
#include "core/locale/locale_provider.h"
#include "core/domain/accounts/delegated_account.h"
#include "features/accounts/data/rbac_provider.h"
#include "features/router_session/screens/router_connection_screen.h"
#include "screens/access_denied_screen.h"
#include "support/routeros/test_certificates.h"
#include "support/focus_chain.h"
#include "support/screen_helpers.h"
#include "widgets/floating_message.h"
#include "widgets/navigator.h"
#include "widgets/premium_enterprise_card.h"

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

namespace kiv::test {
namespace {

// Each test works the real page by object name with mouse and key events against the fixture's
// router, then compares what is visible, what the router holder reports and what is stored. open()
// puts a fresh page into `screen`, and the small helpers read or act on whichever page is there.
// Messages are gathered in `messages` instead of being drawn. Connecting is asynchronous, so a
// test clicks, waits with waitUntil until the state is no longer busy, and only then asserts. The
// tests that close the page early drop `screen` in mid-connect and go on watching the router.
class RouterConnectionScreenTest : public RouterConnectionFixture {
protected:
    void SetUp() override
    {
        RouterConnectionFixture::SetUp();
        // Only the text is kept, oldest first: messages.last() is the newest one, and an empty
        // list proves that the page showed nothing.
        FloatingMessages::setPresenter([this](const FloatingMessage& m) { messages << m.text; });
    }
    void TearDown() override
    {
        // The page holds references to the router, the locale and the navigator, so it goes before
        // the base fixture is torn down.
        screen.reset();
        settle();
        RouterConnectionFixture::TearDown();
    }

    RouterConnectionScreen& open()
    {
        // Dropping the old page first matters: in the assignment below, the new page is built
        // before the old one is released, so two pages would briefly share one router.
        screen.reset();
        screen = std::make_unique<RouterConnectionScreen>(*router, locale, &navigator, screenServices());
        screen->resize(800, 900);
        screen->show();
        settle();
        return *screen;
    }

    // With no type given the result is a plain QWidget, enough for visibility, tooltips and
    // properties. The search stays inside the current page; the certificate dialog is looked up
    // with a null root instead.
    template <typename T = QWidget>
    T* key(const char* name)
    {
        return findByKey<T>(screen.get(), QString::fromLatin1(name));
    }
    QString text(const char* name) { return key<QLabel>(name)->text(); }
    QString cardTitle() { return key<PremiumEnterpriseCard>("router_connection_card")->title(); }
    // Replaces the whole content by key events. Since everything is selected first, the first
    // character typed overwrites the old text: "443" followed by typing "80" gives "80", not
    // "44380".
    void typeInto(const char* name, const QString& value)
    {
        QLineEdit* field = key<QLineEdit>(name);
        field->selectAll();
        QTest::keyClicks(field, value);
        // An empty value sends no keys, so the selected old text would stay; Backspace removes it.
        if (value.isEmpty())
            QTest::keyClick(field, Qt::Key_Backspace);
    }
    void click(const char* name) { QTest::mouseClick(key<QAbstractButton>(name), Qt::LeftButton); }
    // isVisibleTo follows the hide and show calls between the widget and the page, so a widget
    // inside a hidden panel counts as hidden even if it was never hidden itself.
    bool shown(const char* name) { return key(name)->isVisibleTo(screen.get()); }

    // Stores a complete set before opening, so the click needs no typing. It returns void because
    // ASSERT_TRUE leaves the function with a plain return.
    void connectAsOwner()
    {
        storeSet(kHost, 443, true, kUser, kPassword);
        open();
        click("router_connect_button");
        ASSERT_TRUE(waitUntil([&] { return router->isDirectRouterConnected(); }, 15000));
        // The link can be up before the page has finished its own part of the connect, so the
        // page's state is waited for separately.
        ASSERT_TRUE(waitUntil([&] { return !screen->state().busy(); }));
    }

    // Members are destroyed in reverse order, so the locale and the navigator outlive the page
    // that refers to them.
    LocaleProvider locale;
    Navigator navigator;
    std::unique_ptr<RouterConnectionScreen> screen;
    QStringList messages;
};

TEST_F(RouterConnectionScreenTest, OnlyUsersWhoMayActOnTheRouterGetThePage)
{
    // Editor and viewer are given the same router grant and differ only in account type, so their
    // different results in the table come from the type.
    const auto delegated = [](AccountType type) {
        DelegatedAccount account;
        account.username = QStringLiteral("acc");
        account.pillarAccess = DelegatedAccount::accessFor(Pillar::system, type);
        account.grantedPermissions = {QStringLiteral("sys_access_router")};
        return account.toSystemUser();
    };
    // The permission is added on top of the partner role, and the table still expects a refusal:
    // holding the permission is not enough by itself.
    SystemUser partner;
    partner.id = QStringLiteral("p1");
    partner.role = SystemRole::fromId(QStringLiteral("partner"));
    partner.additionalPermissions.insert(SystemPermission::canAccessRouterAPI);
    SystemUser engineer;
    engineer.id = QStringLiteral("e1");
    engineer.role = SystemRole::fromId(QStringLiteral("engineer"));

    const struct {
        const char* who;
        SystemUser user;
        bool admitted;
    } cases[] = {
        {"owner", owner(), true},
        {"engineer", engineer, true},
        {"editor", delegated(AccountType::editor), true},
        {"partner given the permission", partner, false},
        {"viewer", delegated(AccountType::viewer), false},
        {"guest", RbacSession::guest(), false},
    };
    RbacProvider rbac;
    for (const auto& c : cases) {
        rbac.setActiveUser(c.user);
        // The factory hands back a raw pointer, and each round owns and deletes its own page.
        std::unique_ptr<QWidget> page(RouterConnectionScreen::create(*router, rbac, locale, navigator));
        // Both casts are checked so that a null result or some other widget fails too. For the
        // viewer the first cast must be null and the second must not be.
        EXPECT_EQ(qobject_cast<RouterConnectionScreen*>(page.get()) != nullptr, c.admitted) << c.who;
        EXPECT_EQ(qobject_cast<AccessDeniedScreen*>(page.get()) != nullptr, !c.admitted) << c.who;
    }
}

// One page lives through the whole test, so each block starts from the form values the block
// before it left behind. Moving a block changes what the next one proves.
TEST_F(RouterConnectionScreenTest, TheOwnersCardByState)
{
    open();
    // Nothing stored: the form's own start.
    EXPECT_EQ(key<QLineEdit>("router_port_field")->text(), QStringLiteral("443"));
    EXPECT_EQ(key<QLineEdit>("router_username_field")->text(), QStringLiteral("admin"));
    EXPECT_TRUE(key<QCheckBox>("router_ssl_box")->isChecked());
    EXPECT_EQ(cardTitle(), QStringLiteral("Authentication Required"));
    EXPECT_EQ(text("router_title"), QStringLiteral("Connect to Router"));
    EXPECT_EQ(text("router_status_word"), QStringLiteral("Disconnected"));
    EXPECT_EQ(key<QPushButton>("router_save_button")->text(), QStringLiteral("Save Credentials"));
    EXPECT_EQ(key<QPushButton>("router_connect_button")->text(), QStringLiteral("Connect to Server"));
    EXPECT_FALSE(shown("router_saved_mark"));
    EXPECT_FALSE(shown("router_error_box"));
    EXPECT_FALSE(shown("router_connected_panel"));

    // The switches move the port field.
    typeInto("router_port_field", QStringLiteral("80"));
    // Port 80 survives switching SSL off, but switching SSL on replaces it with 443.
    click("router_ssl_box");  // off
    EXPECT_EQ(key<QLineEdit>("router_port_field")->text(), QStringLiteral("80"));
    click("router_ssl_box");  // on
    EXPECT_EQ(key<QLineEdit>("router_port_field")->text(), QStringLiteral("443"));
    // A custom port is left alone when SSL goes off: 8729 stays 8729.
    typeInto("router_port_field", QStringLiteral("8729"));
    click("router_ssl_box");
    EXPECT_EQ(key<QLineEdit>("router_port_field")->text(), QStringLiteral("8729"));
    // The form now holds 8729 with SSL off. The cloud switch overrides both, giving 443 with SSL
    // on, and changes the host label.
    click("router_cloud_switch");
    EXPECT_EQ(key<QLineEdit>("router_port_field")->text(), QStringLiteral("443"));
    EXPECT_TRUE(key<QCheckBox>("router_ssl_box")->isChecked());
    EXPECT_EQ(text("router_host_label"), QStringLiteral("Cloud DDNS / Address"));
    click("router_password_eye");
    EXPECT_EQ(key<QLineEdit>("router_password_field")->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(key("router_password_eye")->toolTip(), QStringLiteral("Hide password"));

    // A refused login over REST fills the box with the credential tips.
    typeInto("router_host_field", kHost);
    // The username is not typed here or later in this test, so these connects use the form's own
    // "admin".
    typeInto("router_password_field", QStringLiteral("wrong"));
    click("router_connect_button");
    // Both conditions are needed: an error alone may be there while the page is still busy, and
    // the checks below are about the settled page.
    ASSERT_TRUE(waitUntil([&] { return screen->state().errorMessage().has_value() && !screen->state().busy(); }, 15000));
    EXPECT_TRUE(shown("router_error_box"));
    EXPECT_TRUE(text("router_error_text").startsWith(QStringLiteral("Authentication failed (HTTP_401): ")));
    EXPECT_EQ(key("router_error_box")->property("tone").toString(), QStringLiteral("error"));
    EXPECT_EQ(text("router_tips_title"), QStringLiteral("Credential Troubleshooting:"));
    // The reset button belongs to the certificate case, so a refused password must not offer it.
    EXPECT_FALSE(shown("router_reset_ssl_button"));

    // The socket API in the clear refuses the password: the credential tips as well.
    typeInto("router_port_field", QStringLiteral("abc"));
    click("router_ssl_box");  // off: 8728
    click("router_connect_button");
    ASSERT_TRUE(waitUntil([&] { return screen->state().errorMessage().has_value() && !screen->state().busy(); }, 15000));
    EXPECT_TRUE(text("router_error_text").contains(QStringLiteral("Authentication Rejected"))) << text("router_error_text").toStdString();
    // REST and the socket API word the refusal differently, yet the tips are the same: they follow
    // the kind of failure, not the transport.
    EXPECT_EQ(text("router_tips_title"), QStringLiteral("Credential Troubleshooting:"));
    EXPECT_EQ(text("router_tips"), QStringLiteral("• Verify username and password are correct.\n"
                                                  "• Ensure the user has API access (IP › Services › API).\n"
                                                  "• Check brute-force protection: IP › Firewall › Address Lists."));

    // Connected: only the connection and its Disconnect.
    typeInto("router_port_field", QStringLiteral("443"));
    // The port was typed while SSL was still off. Switching SSL on leaves 443 as it is, so this
    // connect goes over REST again.
    click("router_ssl_box");  // on
    typeInto("router_password_field", kPassword);
    click("router_connect_button");
    ASSERT_TRUE(waitUntil([&] { return router->isDirectRouterConnected() && !screen->state().busy(); }, 15000));
    EXPECT_EQ(cardTitle(), QStringLiteral("Active Connection"));
    EXPECT_EQ(text("router_title"), QStringLiteral("Router Connected"));
    EXPECT_EQ(text("router_status_word"), QStringLiteral("Connected"));
    EXPECT_EQ(text("router_connected_to"), QStringLiteral("Connected to 127.0.0.1"));
    EXPECT_EQ(text("router_os_version"), QStringLiteral("RouterOS v7"));
    // An owner loses the form and both of its buttons while connected; a delegate keeps the form,
    // as the next test shows.
    EXPECT_FALSE(shown("router_form"));
    EXPECT_FALSE(shown("router_save_button"));
    EXPECT_FALSE(shown("router_connect_button"));
    click("router_disconnect_button");
    // Nothing is waited for after the click, so the disconnect, its message and the form's return
    // must all happen within the click handler.
    EXPECT_EQ(messages.last(), QStringLiteral("Router disconnected"));
    EXPECT_TRUE(shown("router_form"));
    // This mark was hidden when the test began with nothing stored; the successful connect has
    // stored the typed set since.
    EXPECT_TRUE(shown("router_saved_mark"));
}

TEST_F(RouterConnectionScreenTest, TheDelegatesCardByState)
{
    storeSet(kHost, 8728, false, kUser, kPassword);
    // The stored 8728 without SSL is the opposite of the empty form's 443 with SSL, so the field
    // checks below can only pass on values that came from the store.
    actAsDelegate();
    open();
    // The stored set is loaded asynchronously; reading the fields sooner could find the form's
    // start values.
    ASSERT_TRUE(waitUntil([&] { return screen->state().loadedFromSaved(); }));
    EXPECT_EQ(cardTitle(), QStringLiteral("Connection Settings"));
    EXPECT_EQ(text("router_title"), QStringLiteral("Router Settings"));
    EXPECT_EQ(key<QLineEdit>("router_port_field")->text(), QStringLiteral("8728"));
    EXPECT_FALSE(key<QCheckBox>("router_ssl_box")->isChecked());
    // Host, port and SSL are filled in from the store, but the password is not, and the note under
    // the field says so.
    EXPECT_TRUE(key<QLineEdit>("router_password_field")->text().isEmpty());
    EXPECT_EQ(key<QPushButton>("router_save_button")->text(), QStringLiteral("Request Change (Owner approval)"));
    EXPECT_EQ(text("router_password_note"), QStringLiteral("Saved password is hidden - enter the new one"));
    EXPECT_FALSE(shown("router_delegate_disconnect_button"));

    // The password field is still blank, so a successful connect shows that the stored password
    // was used.
    click("router_connect_button");
    ASSERT_TRUE(waitUntil([&] { return router->isDirectRouterConnected() && !screen->state().busy(); }, 15000));
    EXPECT_EQ(text("router_title"), QStringLiteral("Router Connected"));
    // For a delegate only the title and the Connect button change: the card title and the form
    // stay, and the delegate's own Disconnect takes the button's place.
    EXPECT_EQ(cardTitle(), QStringLiteral("Connection Settings"));
    EXPECT_TRUE(shown("router_form"));
    EXPECT_FALSE(shown("router_connect_button"));
    EXPECT_TRUE(shown("router_delegate_disconnect_button"));
    click("router_delegate_disconnect_button");
    EXPECT_FALSE(router->isRouterConnected());
    EXPECT_EQ(messages.last(), QStringLiteral("Router disconnected"));
    EXPECT_TRUE(shown("router_connect_button"));
}

TEST_F(RouterConnectionScreenTest, BusyButtonsAndTheCertificateDialog)
{
    // This first connect pins the peer's first certificate. Without a pin there would be nothing
    // for the second certificate to disagree with.
    connectAsOwner();
    click("router_disconnect_button");
    restPeer->useCertificate(TestCertificates::second());
    click("router_connect_button");
    ASSERT_TRUE(waitUntil([&] { return screen->state().errorMessage().has_value() && !screen->state().busy(); }, 15000));
    // A changed certificate is toned as a warning, while a refused login is toned as an error.
    EXPECT_EQ(key("router_error_box")->property("tone").toString(), QStringLiteral("warning"));
    EXPECT_TRUE(text("router_error_text").startsWith(QStringLiteral("⚠️ SSL Certificate Mismatch Detected")));
    EXPECT_TRUE(shown("router_reset_ssl_button"));
    EXPECT_FALSE(shown("router_tips"));

    // Cancel: nothing is sent and the pin stays.
    restPeer->clearRequests();
    click("router_reset_ssl_button");
    // The dialog is a window of its own, hence the null root. It is looked up straight after the
    // click, so opening it must not block the click handler.
    auto* dialog = findByKey<QDialog>(nullptr, QStringLiteral("reset_ssl_dialog"));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(findByKey<QLabel>(dialog, QStringLiteral("reset_ssl_title"))->text(), QStringLiteral("Reset SSL Certificate?"));
    QTest::mouseClick(findByKey<QPushButton>(dialog, QStringLiteral("reset_ssl_cancel")), Qt::LeftButton);
    settle();
    // The request list was emptied just before the dialog opened, so a single entry would mean
    // that Cancel had contacted the router.
    EXPECT_TRUE(restPeer->requests().isEmpty());
    // The peer already serves the second certificate, but the stored pin must still be the digest
    // of the first.
    EXPECT_EQ(pinOf(restPeer->tlsPort()), TestCertificates::first().sha256Hex);
    EXPECT_TRUE(shown("router_error_box"));

    // Reset: busy while it reconnects, then connected on the new pin.
    restPeer->addRule({.path = "/rest/system/resource", .delayMs = 600, .times = 1});
    click("router_reset_ssl_button");
    dialog = findByKey<QDialog>(nullptr, QStringLiteral("reset_ssl_dialog"));
    ASSERT_TRUE(dialog);
    QTest::mouseClick(findByKey<QPushButton>(dialog, QStringLiteral("reset_ssl_confirm")), Qt::LeftButton);
    // The 600 ms delay on the reply holds the page in its busy state long enough to be observed;
    // it applies once, so later requests run at normal speed.
    ASSERT_TRUE(waitUntil([&] { return screen->state().busy(); }));
    EXPECT_FALSE(key<QPushButton>("router_save_button")->isEnabled());
    EXPECT_FALSE(key<QPushButton>("router_connect_button")->isEnabled());
    EXPECT_FALSE(key<QPushButton>("router_reset_ssl_button")->isEnabled());
    // The Connect button gives up its label while busy, so it has to be found by key and not by
    // text.
    EXPECT_TRUE(key<QPushButton>("router_connect_button")->text().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return router->isDirectRouterConnected() && !screen->state().busy(); }, 15000));
    EXPECT_EQ(pinOf(restPeer->tlsPort()), TestCertificates::second().sha256Hex);
}

TEST_F(RouterConnectionScreenTest, ClosingWhileConnectingLeavesNoTrace)
{
    // A delegate's connect with a refused stored password, closed before the router answers.
    storeSet(kHost, 443, true, kUser, QStringLiteral("wrong"));
    // Taken after the set is stored, so the comparison at the end catches a changed, added or
    // removed entry alike.
    const QMap<QString, QString> before = routerEntries();
    actAsDelegate();
    open();
    // The late reply leaves time to close the page while the attempt is still running.
    restPeer->addRule({.path = "/rest/system/resource", .delayMs = 600, .times = 1});
    // Capturing starts before the click so the failure line cannot be missed. With the page gone,
    // that line is the test's signal that the attempt has ended.
    LogCapture log;
    click("router_connect_button");
    ASSERT_TRUE(waitUntil([&] { return screen->state().busy(); }));
    screen.reset();
    settle();
    ASSERT_TRUE(waitUntil([&] { return log.contains(QStringLiteral("connectFromVault failed")); }, 15000));
    // Gives a late message the chance to arrive before the list is checked for being empty.
    settle();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(" | ").toStdString();
    EXPECT_EQ(routerEntries(), before);
    EXPECT_FALSE(router->isRouterConnected());
}

TEST_F(RouterConnectionScreenTest, ClosingWhileTheOwnerConnectsStillStoresTheSet)
{
    // The owner's connect over REST, closed while the router is slow to answer: the link comes
    // up, the typed set is stored, and nothing is drawn or shown for the page that went away.
    open();
    typeInto("router_host_field", kHost);
    typeInto("router_password_field", kPassword);
    // Set before the click, so the page can be closed while the router's reply is still
    // outstanding.
    restPeer->addRule({.path = "/rest/system/resource", .delayMs = 600, .times = 1});
    click("router_connect_button");
    ASSERT_TRUE(waitUntil([&] { return screen->state().busy(); }));
    screen.reset();
    settle();
    // With no page left to ask, the stored entries themselves mark the end. The username was never
    // typed, so they match only while kUser equals the form's own start value.
    ASSERT_TRUE(waitUntil([&] { return routerEntries() == currentSet(kHost, 443, true, kUser, kPassword); }, 15000));
    settle();
    EXPECT_TRUE(router->isDirectRouterConnected());
    EXPECT_TRUE(messages.isEmpty()) << messages.join(" | ").toStdString();
}

}  // namespace
}  // namespace kiv::test

namespace kiv::test {
namespace {

TEST_F(RouterConnectionScreenTest, AWrongPasswordAClosedPortAndAChangedCertificateGetTheirOwnTips)
{
    QHash<int, int> ports = portMap();
    // Adds port 9443 to the map, leading to a local port where nothing listens, so the form can
    // name a port that refuses the connection.
    ports.insert(9443, test::closedPort());
    router->apiService()->setPortMap(ports);
    struct Case {
        const char* what;
        QString port;
        QString password;
        bool renewCertificate;
        QString tipsTitle;
        QString firstTip;
    };
    // The certificate row has to stay last: it leaves the peer on its second certificate and the
    // page showing the certificate box, which the Arabic checks after the loop use.
    const std::vector<Case> cases = {
        {"wrong password", QStringLiteral("443"), QStringLiteral("wrong"), false, QStringLiteral("Credential Troubleshooting:"),
         QStringLiteral("• Verify username and password are correct.")},
        {"closed port", QStringLiteral("9443"), kPassword, false, QStringLiteral("Automatic Fix Suggestions:"),
         QStringLiteral("• Ensure API service is enabled on the Router (IP › Services › API).")},
        {"changed certificate", QStringLiteral("443"), kPassword, true, QString(), QString()},
    };
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The host and username typed for the earlier rows are still in the form, so only the port
        // and password are entered here.
        if (c.renewCertificate) {
            // Trusted once, then renewed.
            typeInto("router_port_field", c.port);
            typeInto("router_password_field", c.password);
            click("router_connect_button");
            ASSERT_TRUE(waitUntil([&] { return router->isDirectRouterConnected(); }, 15000));
            ASSERT_TRUE(waitUntil([&] { return !screen->state().busy(); }));
            router->disconnectRouter(false);
            restPeer->useCertificate(TestCertificates::second());
            settle();
        }
        // The connect and disconnect above may have refilled the form, so every field is typed
        // again and each row starts from known values.
        typeInto("router_host_field", kHost);
        typeInto("router_port_field", c.port);
        typeInto("router_username_field", kUser);
        typeInto("router_password_field", c.password);
        // Enter in the last field connects, as the button does.
        QTest::keyClick(key<QLineEdit>("router_password_field"), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return screen->state().errorMessage().has_value() && !screen->state().busy(); }, 30000));
        EXPECT_TRUE(shown("router_error_box"));
        if (c.renewCertificate) {
            EXPECT_EQ(screen->state().boxKind(), RouterErrorBoxKind::certificate);
            EXPECT_TRUE(shown("router_reset_ssl_button"));
            // The reset button takes the place of the tips here, which is why this row's tip texts
            // are empty and never compared.
            EXPECT_FALSE(shown("router_tips"));
        } else {
            EXPECT_FALSE(shown("router_reset_ssl_button"));
            EXPECT_EQ(text("router_tips_title"), c.tipsTitle);
            EXPECT_TRUE(text("router_tips").startsWith(c.firstTip)) << text("router_tips").toStdString();
        }
        // In English the box already shows the router's own text, so the separate detail line
        // would only repeat it.
        EXPECT_FALSE(shown("router_error_detail"));
    }
    // In Arabic the box says what went wrong in the operator's words; the router's English text
    // stays below it.
    locale.setLocale(QStringLiteral("ar"));
    // Only the language changes, with no new connect: the error held by the open page has to be
    // put into the new words.
    settle();
    EXPECT_EQ(text("router_error_text"), QStringLiteral("تغيّرت شهادة الراوتر."));
    EXPECT_TRUE(shown("router_error_detail"));
    EXPECT_TRUE(text("router_error_detail").startsWith(QStringLiteral("⚠️ SSL Certificate Mismatch Detected")));
    locale.setLocale(QStringLiteral("en"));
}

}  // namespace
}  // namespace kiv::test

namespace kiv::test {
namespace {

TEST_F(RouterConnectionScreenTest, TabWalksTheFormInReadingOrderBothWaysInBothLanguages)
{
    for (const char* lang : {"en", "ar"}) {
        SCOPED_TRACE(lang);
        // Declared inside the loop, so each language gets a look of its own that ends with its
        // round.
        AppLook look;
        AppLook::use(locale, QString::fromLatin1(lang));
        open();
        // One list serves both languages: the expected order follows the form's reading order and
        // is not reversed for Arabic. The password eye is not part of it.
        expectFocusChain(screen.get(), {QStringLiteral("router_cloud_switch"), QStringLiteral("router_host_field"),
                                        QStringLiteral("router_port_field"), QStringLiteral("router_ssl_box"),
                                        QStringLiteral("router_username_field"), QStringLiteral("router_password_field"),
                                        QStringLiteral("router_save_button"), QStringLiteral("router_connect_button")});
    }
}

}  // namespace
}  // namespace kiv::test
