// The home page's router banner: the saved configuration as the vault holds it, the three looks
// for users who may or may not manage the router, the connect that runs past its time limit and
// lands later, the disconnect, a press after sign-out, and once the whole way to a router peer.

#include "scripted_router_link.h"
#include "shell_fixture.h"

#include "console/router_connection_fixture.h"

#include "core/locale/locale_provider.h"
#include "core/routing/app_routes.h"
#include "core/security/credential_vault.h"
#include "core/security/rbac_session.h"
#include "core/services/saved_router_config.h"
#include "providers/app_services.h"
#include "providers/router_config_link.h"
#include "screens/router_connect_banner.h"
#include "widgets/floating_message.h"
#include "widgets/navigator.h"
#include "widgets/toast.h"

#include <QLabel>
#include <QPushButton>

using namespace kiv;
using namespace kiv::test;

namespace {

using Stored = QMap<QString, std::optional<QString>>;

// The floating messages shown while it lives.
struct Messages {
    // Copies of the presented messages in order. It is declared before `previous`, whose
    // initializer installs a presenter that writes here, so the list already exists when the first
    // message can arrive.
    QList<FloatingMessage> shown;
    // Installing hands back the presenter that was there before, kept for the destructor. The
    // lambda captures this object's address, so a Messages has to stay where it was made and must
    // not be copied.
    FloatingMessages::Presenter previous =
        FloatingMessages::setPresenter([this](const FloatingMessage& m) { shown << m; });
    ~Messages() { FloatingMessages::setPresenter(previous); }
    // Empty when nothing was shown, so a missing message fails the comparison instead of reading
    // past an empty list.
    QString lastText() const { return shown.isEmpty() ? QString() : shown.last().text; }
};

// The window is the last member and so the first destroyed: a banner still parented to it goes
// before the link, session, locale and navigator it was built on.
class RouterConnectBannerTest : public ShellTest {
protected:
    // Writes straight into the store behind the vault, which tells no banner about it, so it has
    // to run before makeBanner(). A banner that has already loaded keeps what it read.
    void saveRouter(const QString& host)
    {
        memoryStore().values().insert(CredentialVault::kHost, host);
        memoryStore().values().insert(CredentialVault::kPort, QStringLiteral("443"));
        memoryStore().values().insert(CredentialVault::kUsername, QStringLiteral("admin"));
        memoryStore().values().insert(CredentialVault::kPassword, QStringLiteral("pw"));
    }
    // Makes a banner that has finished reading the vault. The window owns it unless the test holds
    // it in a unique_ptr, which deletes it earlier and thereby takes it out of the window. A
    // failed wait is reported but still returns the banner.
    RouterConnectBanner* makeBanner()
    {
        navigator.setRoutes({{routes::home, [] { return new QWidget; }}, {routes::routerConnection, [] { return new QWidget; }}});
        navigator.pushNamed(routes::home);
        auto* banner = new RouterConnectBanner(router, rbac, processAppServices().credentialVault, locale, navigator, &window);
        window.resize(1000, 200);
        banner->resize(1000, 90);
        window.show();
        EXPECT_TRUE(waitUntil([&] { return banner->isLoaded(); }));
        return banner;
    }
    // Title, subtitle and, where there is one, the button's text. A list of two therefore also
    // proves that the user gets no button. The labels' fullText property is read, which does not
    // depend on what fits the width.
    QStringList texts(RouterConnectBanner* banner)
    {
        QStringList out{findByKey<QLabel>(banner, QStringLiteral("router_banner_title"))->property("fullText").toString(),
                        findByKey<QLabel>(banner, QStringLiteral("router_banner_subtitle"))->property("fullText").toString()};
        if (QPushButton* b = banner->button())
            out << b->text();
        return out;
    }

    LocaleProvider locale;
    RbacProvider rbac;
    Navigator navigator;
    ScriptedRouterLink router;
    QWidget window;
};

}  // namespace

TEST(RouterConnectBanner, SavedConfigurationFromTheVault)
{
    struct Case {
        Stored stored;
        std::optional<int> port;  // none: no configuration
        bool ssl;
    };
    // Takes the map by value, so each row of the table gets its own copy with the host added.
    const auto host = [](Stored s) {
        s.insert(QStringLiteral("host"), QStringLiteral("10.0.0.1"));
        return s;
    };
    // With no port and no useSsl the result is 443 with SSL. A port other than 443 turns SSL off
    // unless useSsl says otherwise, and an unreadable port falls back to the default of the chosen
    // mode: "80a" alone gives 8728 without SSL, "abc" with useSsl true gives 443. A null host
    // counts as no configuration, whatever the port.
    for (const Case& c : {Case{host({{"port", "443"}}), 443, true}, Case{host({}), 443, true}, Case{host({{"port", "8728"}}), 8728, false},
                          Case{host({{"useSsl", "false"}}), 8728, false}, Case{host({{"port", "80a"}}), 8728, false},
                          Case{host({{"port", "abc"}, {"useSsl", "true"}}), 443, true},
                          Case{host({{"port", "8729"}, {"useSsl", "true"}}), 8729, true},
                          Case{Stored{{"host", QString()}, {"port", "443"}}, std::nullopt, false}, Case{Stored{}, std::nullopt, false}}) {
        const std::optional<MikroTikConfig> config = savedRouterConfig(c.stored);
        // Fatal on a mismatch, because the lines below dereference both optionals.
        ASSERT_EQ(config.has_value(), c.port.has_value());
        if (!config)
            continue;
        EXPECT_EQ(config->port, *c.port);
        EXPECT_EQ(config->useSSL, c.ssl);
        // No row stores a user name, a password or a version, so these are the defaults for
        // missing keys.
        EXPECT_EQ(config->username, QStringLiteral("admin"));
        EXPECT_EQ(config->password, QString());
        EXPECT_EQ(config->version, 7);
    }
}

TEST_F(RouterConnectBannerTest, ThreeLooksForThoseWhoMayManageAndThoseWhoMayNot)
{
    // May use the router but not manage it: the role's permissions are replaced by this single
    // one, so the viewer sees the banner's state without a button.
    SystemUser viewer = makeUser(QStringLiteral("v1"), QStringLiteral("Viewer"), QStringLiteral("partner"));
    viewer.role.permissions = PermissionSet{SystemPermission::canAccessRouterAPI};
    // Both users share one fixture, so each pass first empties the vault and resets the link that
    // the pass before left connected.
    for (bool manage : {true, false}) {
        rbac.setActiveUser(manage ? ownerUser() : viewer);
        memoryStore().values().clear();
        router.connected = false;
        router.current.reset();
        std::unique_ptr<RouterConnectBanner> none(makeBanner());
        EXPECT_EQ(none->look(), RouterConnectBanner::Look::notConfigured);
        EXPECT_EQ(texts(none.get()), manage ? QStringList({"No Router Configured", "Open Router Connection to configure", "Configure"})
                                            : QStringList({"No Router Configured", "Connection is managed by the Owner."}));

        saveRouter(QStringLiteral("192.168.88.1"));
        // A second banner is needed because the first one loaded while the vault was still empty.
        std::unique_ptr<RouterConnectBanner> saved(makeBanner());
        EXPECT_EQ(saved->look(), RouterConnectBanner::Look::saved);
        EXPECT_EQ(texts(saved.get()), manage ? QStringList({"Saved — Tap to Connect", "192.168.88.1", "Connect"})
                                             : QStringList({"Router not connected", "Connection is managed by the Owner."}));

        // Only the flag changes and `current` stays empty, so the address shown while connected
        // comes from the saved configuration. The texts are read right after the signal, so the
        // banner has to follow it without waiting for the event loop.
        router.connected = true;
        emit router.changed();
        EXPECT_EQ(texts(saved.get()), manage ? QStringList({"Router Connected", "192.168.88.1", "Disconnect"})
                                             : QStringList({"Router Connected", "192.168.88.1"}));
        // The link stays connected while the vault is emptied and `current` is unset, which leaves
        // the new banner no address from either source.
        memoryStore().values().clear();
        std::unique_ptr<RouterConnectBanner> relayed(makeBanner());
        EXPECT_EQ(texts(relayed.get()).value(1), QStringLiteral("Active session")) << "connected without an address";
    }
}

TEST_F(RouterConnectBannerTest, ARouterGivenUpIsSaidSoAndConnectIsOneClickAway)
{
    rbac.setActiveUser(ownerUser());
    saveRouter(QStringLiteral("192.168.88.1"));
    router.lost = true;
    RouterConnectBanner* banner = makeBanner();
    EXPECT_EQ(banner->look(), RouterConnectBanner::Look::saved);
    EXPECT_EQ(texts(banner), QStringList({"Router stopped answering", "192.168.88.1", "Connect"}));
    // The banner made in English must change its texts on the locale's signal alone, as it is not
    // built again.
    locale.setLocale(QStringLiteral("ar"));
    EXPECT_EQ(texts(banner).value(0), QStringLiteral("توقف الراوتر عن الاستجابة"));

    QTest::mouseClick(banner->button(), Qt::LeftButton);
    // Fatal, because the next line reads the first entry. The scripted link records the call
    // before it suspends, so the click alone must reach it.
    ASSERT_EQ(router.connects.size(), 1);
    EXPECT_EQ(router.connects[0].host, QStringLiteral("192.168.88.1"));
    // answer() leaves `lost` alone, and its success makes the banner read the link again, so the
    // flag is cleared first.
    router.lost = false;
    router.answer(true);
    EXPECT_EQ(banner->look(), RouterConnectBanner::Look::connected);
}

// Checks no texts itself: it builds the banner anew in each language, so that layout and direction
// are those of a first show, and hands it to saveScreenshot().
TEST_F(RouterConnectBannerTest, PicturesOfARouterGivenUp)
{
    rbac.setActiveUser(ownerUser());
    saveRouter(QStringLiteral("192.168.88.1"));
    router.lost = true;
    AppLook look;
    for (const QString lang : {QStringLiteral("en"), QStringLiteral("ar")}) {
        AppLook::use(locale, lang);
        // The direction the root view gives its pages in that language.
        window.setLayoutDirection(lang == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        std::unique_ptr<RouterConnectBanner> banner(makeBanner());
        settle();
        saveScreenshot(banner.get(), QStringLiteral("/router_banner_lost"), lang, banner->width());
    }
}

TEST_F(RouterConnectBannerTest, ConfigureOpensTheRouterPage)
{
    rbac.setActiveUser(ownerUser());
    // The key is present but holds a null string, which has to count as not configured just like a
    // missing key.
    memoryStore().values().insert(CredentialVault::kHost, QString());
    RouterConnectBanner* banner = makeBanner();
    EXPECT_EQ(banner->look(), RouterConnectBanner::Look::notConfigured);
    QTest::mouseClick(banner->button(), Qt::LeftButton);
    EXPECT_EQ(navigator.currentName(), routes::routerConnection);
    EXPECT_TRUE(router.connects.isEmpty());
}

TEST_F(RouterConnectBannerTest, ATimedOutConnectGoesOnAndLandsLater)
{
    rbac.setActiveUser(ownerUser());
    saveRouter(QStringLiteral("10.1.1.1"));
    RouterConnectBanner* banner = makeBanner();
    // The scripted connect waits an hour unless answered, so 50 ms makes the limit the thing that
    // ends the wait.
    banner->setConnectTimeLimit(std::chrono::milliseconds(50));
    Messages messages;

    QTest::mouseClick(banner->button(), Qt::LeftButton);
    EXPECT_TRUE(banner->isConnecting());
    EXPECT_FALSE(banner->button()->isEnabled());
    EXPECT_EQ(banner->button()->text(), QStringLiteral("Connecting…"));
    EXPECT_EQ(router.disconnects, QList<bool>{false}) << "any session dropped first, not by hand";
    ASSERT_EQ(router.connects.size(), 1);
    EXPECT_EQ(router.connects[0].host, QStringLiteral("10.1.1.1"));

    // The limit ends only the banner's waiting. The connect inside the link is still pending
    // afterwards, which is what lets it land below.
    ASSERT_TRUE(waitUntil([&] { return !banner->isConnecting(); }));
    EXPECT_EQ(messages.lastText(), QStringLiteral("Connection timed out. Check router availability."));
    EXPECT_EQ(messages.shown.last().colour, Toast::warningColor());
    EXPECT_EQ(banner->look(), RouterConnectBanner::Look::saved);

    // Success sets the link connected and emits changed(), and that signal turns the banner
    // although its own wait is long over.
    router.answer(true);
    EXPECT_EQ(banner->look(), RouterConnectBanner::Look::connected);
    EXPECT_EQ(banner->button()->text(), QStringLiteral("Disconnect"));
    EXPECT_EQ(messages.shown.size(), 1) << "the late success says nothing";

    // A refused connect in time: red.
    router.connected = false;
    emit router.changed();
    // Long enough that the refusal and not the limit decides the message, since the two differ in
    // text and colour.
    banner->setConnectTimeLimit(std::chrono::seconds(20));
    QTest::mouseClick(banner->button(), Qt::LeftButton);
    // A refusal changes no state and emits nothing, so the banner can learn of it only from the
    // result of the call it awaits.
    router.answer(false);
    ASSERT_TRUE(waitUntil([&] { return !banner->isConnecting(); }));
    EXPECT_EQ(messages.lastText(), QStringLiteral("Auto-connect failed — verify credentials in Router Connection."));
    EXPECT_EQ(messages.shown.last().colour, Toast::errorColor());
}

TEST_F(RouterConnectBannerTest, DisconnectAndPressesAfterSignOut)
{
    rbac.setActiveUser(ownerUser());
    saveRouter(QStringLiteral("10.1.1.1"));
    router.connected = true;
    RouterConnectBanner* banner = makeBanner();
    Messages messages;
    QTest::mouseClick(banner->button(), Qt::LeftButton);
    EXPECT_EQ(router.disconnects, QList<bool>{false}) << "automatic connects stay allowed";
    EXPECT_EQ(messages.lastText(), QStringLiteral("Router disconnected."));
    // The configuration is still in the vault, so the banner falls back to offering a connect.
    EXPECT_EQ(banner->look(), RouterConnectBanner::Look::saved);

    // Signed out between drawing and pressing: nothing happens.
    QPushButton* connect = banner->button();
    RbacSession::logout();
    QTest::mouseClick(connect, Qt::LeftButton);
    // Set without emitting changed(), so the drawn button still says Connect. The disconnect
    // handler is therefore called directly, to show that it checks the session itself. The single
    // disconnect counted below is the one from before the sign-out.
    router.connected = true;
    banner->disconnectPressed();
    EXPECT_TRUE(router.connects.isEmpty());
    EXPECT_EQ(router.disconnects.size(), 1);
    EXPECT_EQ(messages.shown.size(), 1);
}

namespace {

// The banner over the real router configuration holder, which reaches the wire-level REST peer.
class RouterConnectBannerOverPeers : public RouterConnectionFixture {};

}  // namespace

TEST_F(RouterConnectBannerOverPeers, ConnectReachesTheRouterAndTheBannerTurnsConnected)
{
    storeSet(kHost, 443, true, kUser, kPassword);
    LocaleProvider locale;
    Navigator navigator;
    RouterConfigLink link(*router);
    RbacProvider rbac;
    Messages messages;
    {
        // The inner scope ends the banner before the final settle(), so events still queued then
        // run while the link, locale and navigator exist but the banner is gone.
        RouterConnectBanner banner(link, rbac, processAppServices().credentialVault, locale, navigator);
        banner.resize(1000, 90);
        banner.show();
        ASSERT_TRUE(waitUntil([&] { return banner.isLoaded(); }));
        ASSERT_EQ(banner.look(), RouterConnectBanner::Look::saved);

        QTest::mouseClick(banner.button(), Qt::LeftButton);
        // Both conditions are needed: the look may turn on the link's signal while the connect
        // call is still running, and the button is disabled during that time, so the later click
        // would do nothing.
        ASSERT_TRUE(waitUntil([&] { return banner.look() == RouterConnectBanner::Look::connected && !banner.isConnecting(); }, 15000));
        EXPECT_TRUE(router->isDirectRouterConnected());
        EXPECT_EQ(banner.button()->text(), QStringLiteral("Disconnect"));
        EXPECT_EQ(findByKey<QLabel>(&banner, QStringLiteral("router_banner_subtitle"))->property("fullText").toString(), kHost);
        EXPECT_TRUE(messages.shown.isEmpty()) << messages.lastText().toStdString();

        QTest::mouseClick(banner.button(), Qt::LeftButton);
        // Checked right after the click, so the disconnect has to take effect within it.
        EXPECT_FALSE(router->isRouterConnected());
        EXPECT_EQ(banner.look(), RouterConnectBanner::Look::saved);
        EXPECT_EQ(messages.lastText(), QStringLiteral("Router disconnected."));
    }
    settle();
}
