// The settings screen's router tab over the router holder connected to the wire-level peers and
// a real database: the engine shown on a v6 router, the engine switch with its refusal, the
// gateway address save with its warning and refusals, and its widths.

#include "router_cleaner_fixture.h"

#include "core/config/preferences.h"
#include "core/data/local/vouchers_database.h"
#include "features/accounts/data/approval_service.h"
#include "features/accounts/data/rbac_provider.h"
#include "features/system_management/screens/settings_router_tab.h"
#include "widgets/floating_message.h"
#include "widgets/navigator.h"
#include "widgets/notice_banner.h"
#include "widgets/toast.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

using namespace kiv;
using namespace kiv::test;

namespace {

// Runs the settings tab against a live router holder and database, and reads the results from the
// tab's widgets, the settings in memory and the stored preferences. open() connects the engine
// tile's sources to the fixture, so a switch counts real vouchers and its refusals land in a list.
// The two kinds of change are stored differently: an engine switch stays in memory until saveAll,
// while a gateway address is written by saveHotspotDns itself. Floating messages are kept whole,
// so their colour and duration can be checked.
class RouterTab : public RouterCleanerFixture {
protected:
    void SetUp() override
    {
        RouterCleanerFixture::SetUp();
        // The replaced presenter is remembered so that TearDown can put it back.
        previous = FloatingMessages::setPresenter([this](const FloatingMessage& m) { shown.push_back(m); });
    }
    void TearDown() override
    {
        // The tab goes first because its sources capture this fixture and use its router and
        // database.
        tab.reset();
        FloatingMessages::setPresenter(previous);
        RouterCleanerFixture::TearDown();
    }
    SettingsRouterTab& open(int width = 1100)
    {
        EngineRadioTile::Sources sources;
        // Passed as a function so the service can be asked for anew: the first test opens the tab
        // before there is a router connection.
        sources.routerApi = [this]() -> std::shared_ptr<IMikroTikApiService> { return router->sharedApiService(); };
        // A lambda coroutine reads its captures from the lambda object, so that object must
        // outlive every count still in progress.
        sources.countActiveCards = [this]() -> QCoro::Task<int> {
            co_return int(co_await VouchersDatabase(*db).countActiveVouchers());
        };
        sources.refuse = [this](const QString& text) { refusals << text; };
        tab = std::make_unique<SettingsRouterTab>(
            SettingsRouterTab::Holders{*settings, *router, rbac, ApprovalService::instance(), locale, nav}, sources);
        tab->resize(width, 900);
        tab->show();
        settle();
        return *tab;
    }
    // A missing key reads as an empty string here, so the refused cases ask containsKey instead,
    // which tells the two apart.
    QString storedGateway() { return Preferences::instance().getString(AppSettings::kHotspotDnsKey).value_or(QString()); }

    RbacProvider rbac;
    Navigator nav;
    std::unique_ptr<SettingsRouterTab> tab;
    std::vector<FloatingMessage> shown;
    QStringList refusals;
    FloatingMessages::Presenter previous;
};

}  // namespace

TEST_F(RouterTab, AV6RouterShowsTheHotspotAndLeavesTheSetting)
{
    open();
    // No router yet: the setting, both tiles open.
    EXPECT_TRUE(tab->engine()->userManagerTile()->isChecked());
    EXPECT_TRUE(tab->engine()->userManagerTile()->isEnabled());
    EXPECT_TRUE(tab->engine()->hotspotTile()->isEnabled());

    useV6Router();
    ASSERT_TRUE(sync(router->connectToRouter(routerConfig(false))));
    // The tab was opened before the connect and learns the version afterwards, so the change is
    // waited for.
    ASSERT_TRUE(waitUntil([&] { return tab->engine()->isV6Router(); }));
    EXPECT_TRUE(tab->engine()->hotspotTile()->isChecked());
    EXPECT_FALSE(tab->engine()->userManagerTile()->isEnabled());
    EXPECT_EQ(tab->engine()->userManagerNote()->text(), QStringLiteral("Not supported on RouterOS v6 \u2014 Hotspot mode only"));
    EXPECT_TRUE(tab->engine()->banner()->isVisible());
    EXPECT_TRUE(tab->engine()->banner()->text().startsWith(QStringLiteral("RouterOS v6 detected.")));
    // The tile shows Hotspot only because of the router; the chosen engine in the settings must
    // not be rewritten by that.
    EXPECT_EQ(settings->settings().provisioningEngine, QStringLiteral("usermanager"));
}

TEST_F(RouterTab, TheEngineSwitchIsRefusedWhileCardsAreInStockAndStoredOnlyBySave)
{
    // One card in stock is enough to block the switch, and it is the "1" in the refusal text
    // below.
    addEngineCards({{.username = QStringLiteral("a1")}});
    open();
    sync(tab->engine()->trySwitch(QStringLiteral("hotspot")));
    ASSERT_EQ(refusals.size(), 1);
    EXPECT_TRUE(refusals[0].startsWith(QStringLiteral("Cannot switch authentication engines while 1 active or un-purged card exist")))
        << refusals[0].toStdString();
    EXPECT_EQ(settings->settings().provisioningEngine, QStringLiteral("usermanager"));
    // A refusal must end the busy state as well, or the second attempt could not be made.
    EXPECT_FALSE(tab->engine()->isBusy());

    runJob(*db, [](DbSession& s) { s.customStatement(QStringLiteral("DELETE FROM vouchers")); });
    // With the table empty the count is 0 and the switch may go ahead. This time it starts from
    // the tile itself, so the result is waited for.
    tab->engine()->hotspotTile()->click();
    ASSERT_TRUE(waitUntil([&] { return settings->settings().provisioningEngine == QLatin1String("hotspot"); }));
    EXPECT_TRUE(waitUntil([&] { return !tab->engine()->isBusy(); }));
    // Still the one refusal from the first attempt: the allowed switch added none.
    EXPECT_EQ(refusals.size(), 1);
    EXPECT_TRUE(tab->engine()->hotspotTile()->isChecked());
    // The new engine is active in memory but not yet in the preferences; saveAll below is what
    // writes it.
    EXPECT_FALSE(Preferences::instance().containsKey(AppSettings::kProvisioningEngineKey));
    sync(settings->saveAll());
    EXPECT_EQ(Preferences::instance().getString(AppSettings::kProvisioningEngineKey), QStringLiteral("hotspot"));
}

TEST_F(RouterTab, GatewayAddressesAreCleanedWarnedOrRefused)
{
    struct Case {
        const char* typed;
        const char* stored;  // nullptr: nothing saved
        bool warned;
    };
    const std::vector<Case> cases{
        {"192.168.88.1", "192.168.88.1", false},
        {"10.5.50.1", "10.5.50.1", false},
        {"login.mynet.net", "login.mynet.net", true},
        {"portal.co.example", "portal.co.example", true},
        {"hotspot.local", "hotspot.local", false},
        {"http://10.0.0.1/login", "10.0.0.1", false},
        {"https://10.0.0.1/", "10.0.0.1", false},
        {"10.0.0.1 x", nullptr, false},
        {"10.0.0.1?a=b", nullptr, false},
        {"   ", nullptr, false},
    };
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Clears what the row before saved, so a refused row cannot pass or fail on an old value.
        Preferences::instance().remove(AppSettings::kHotspotDnsKey);
        shown.clear();
        tab->gatewayField()->setText(QString::fromLatin1(c.typed));
        sync(tab->saveHotspotDns());
        if (c.stored) {
            EXPECT_EQ(storedGateway(), QString::fromLatin1(c.stored));
            EXPECT_TRUE(tab->isSaved());
            EXPECT_EQ(tab->saveGatewayButton()->text(), QStringLiteral("Saved \u2713"));
            // A warning comes along with a successful save: the address is stored, the button says
            // so, and one message stays for eight seconds.
            EXPECT_EQ(shown.size(), c.warned ? 1u : 0u);
            if (c.warned)
                EXPECT_EQ(shown[0].duration, std::chrono::milliseconds(8000));
        } else {
            EXPECT_FALSE(Preferences::instance().containsKey(AppSettings::kHotspotDnsKey));
            // Blank input is ignored without a message, while the other refused rows must explain
            // themselves once, in the error colour.
            const bool blank = QString::fromLatin1(c.typed).trimmed().isEmpty();
            ASSERT_EQ(shown.size(), blank ? 0u : 1u);
            if (!blank) {
                EXPECT_EQ(shown[0].colour, Toast::errorColor());
                EXPECT_TRUE(shown[0].text.contains(QStringLiteral("Nothing was saved.")));
            }
        }
    }
    // The saved mark is temporary, and the button must get its normal label back with it.
    EXPECT_TRUE(waitUntil([&] { return !tab->isSaved(); }, 5000));
    EXPECT_EQ(tab->saveGatewayButton()->text(), QStringLiteral("Save Gateway IP"));
}

TEST_F(RouterTab, AFailedSaveIsRedWithoutTheSavedMark)
{
    open();
    Preferences& prefs = Preferences::instance();
    // Writes one entry first, so the preferences are in use before their file is damaged.
    prefs.setString(QStringLiteral("probe"), QStringLiteral("x"));
    {
        // The braces close the file, and so flush the broken text to disk, before the save below
        // runs.
        QFile f(prefs.filePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("{broken");
    }
    tab->gatewayField()->setText(QStringLiteral("10.0.0.9"));
    sync(tab->saveHotspotDns());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].colour, Toast::errorColor());
    // The failed write must leave the button as it was, so the error message is the only sign.
    EXPECT_FALSE(tab->isSaved());
    EXPECT_EQ(tab->saveGatewayButton()->text(), QStringLiteral("Save Gateway IP"));
}

TEST_F(RouterTab, FourCardsStandTwoByTwoFrom820)
{
    // The route gives the navigator something to open; a plain widget will do, since only the
    // route's name is checked.
    nav.setRoutes({{QStringLiteral("/router_connection"), [] { return new QWidget; }}});
    open(900);
    for (const int width : {819, 820, 821}) {
        // The tab is made 48 px wider than the width under test: 819 gives 867 and no grid yet,
        // 820 gives 868 and the first two-by-two layout.
        tab->resize(width + 48, 900);
        settle();
        EXPECT_EQ(tab->isTwoByTwo(), width >= 820) << width;
    }
    EXPECT_TRUE(tab->openConnectionButton()->isVisible());
    QTest::mouseClick(tab->openConnectionButton(), Qt::LeftButton);
    EXPECT_EQ(nav.currentName(), QStringLiteral("/router_connection"));
}
