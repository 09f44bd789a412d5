// The cards hub screen: tabs by layout (three in the window at any width, two in a phone-sized
// preview, Live Inventory kept across the change), tabs made when shown and dropped when left,
// the busy layer that stops every input, and no production engine without a run.

#include "cards_hub/hub_services_fixture.h"
#include "cards_hub_fixture.h"

#include "core/preview/device_preview.h"
#include "core/routing/app_routes.h"
#include "features/cards/screens/tabs/generate_print_tab.h"
#include "features/cards/screens/tabs/inventory_sync_tab.h"
#include "features/cards/screens/user_manager_screen.h"
#include "providers/settings_provider.h"
#include "widgets/glass_nav_bar.h"
#include "widgets/kiv_tab_controller_slicer.h"
#include "widgets/navigator.h"

#include <QLineEdit>

using namespace kiv;
using namespace kiv::test;

namespace {

class UserManagerScreenTest : public CardsHubTest {
protected:
    // The screen goes first because it was built on the settings and on the base fixture's
    // vouchers and locale, which must still exist while it is destroyed. The preview is set
    // through static calls, so without the reset a phone preview would carry over into the next
    // test.
    void TearDown() override
    {
        screen.reset();
        settings.reset();
        DevicePreview::resetForTests();
        CardsHubTest::TearDown();
    }
    // The vouchers are started first because the screen takes them by reference. A test that wants
    // a device preview must configure it before calling this.
    UserManagerScreen& open(QSize size = {1280, 800})
    {
        startVouchers({blueprint("t1", "Gold")});
        settings = std::make_unique<SettingsProvider>();
        screen = std::make_unique<UserManagerScreen>(*vouchers, *settings, nullptr, locale, navigator, hubServices());
        screen->resize(size);
        screen->show();
        settle();
        return *screen;
    }
    void resize(QSize size)
    {
        screen->resize(size);
        settle();
    }
    // A tap on the strip's segment.
    void tapTab(int index)
    {
        // The click is sent to the strip widget itself at the segment's centre. It therefore tests
        // the strip's own reaction, not which widget lies on top at that point.
        KivSegmentedSlicer* strip = screen->strip()->slicer();
        QTest::mouseClick(strip, Qt::LeftButton, {}, strip->segmentRect(index).center().toPoint());
        settle();
    }

    Navigator navigator;
    std::unique_ptr<SettingsProvider> settings;
    std::unique_ptr<UserManagerScreen> screen;
};

TEST_F(UserManagerScreenTest, TheWindowShowsThreeTabsAtAnyWidth)
{
    open();
    EXPECT_EQ(screen->tabCount(), 3);
    EXPECT_EQ(screen->currentIndex(), 0);
    EXPECT_NE(screen->currentTab(), nullptr);
    // The 420 pixel width is as narrow as a phone, yet three tabs stay because no preview is
    // configured; width alone does not switch the layout.
    for (QSize size : {QSize(420, 900), QSize(800, 500), QSize(1600, 900)}) {
        resize(size);
        EXPECT_EQ(screen->tabCount(), 3) << size.width();
    }
    tapTab(2);
    EXPECT_NE(qobject_cast<InventorySyncTab*>(screen->currentTab()), nullptr);
    // Visiting the tabs makes no production engine; none exists until there is a run.
    EXPECT_FALSE(screen->hasEngine());
}

TEST_F(UserManagerScreenTest, APhonePreviewShowsTwoTabsAndKeepsLiveInventoryAcrossTheChange)
{
    DevicePreview::configure({QStringLiteral("--device=phone")});
    open({412, 915});
    EXPECT_EQ(screen->tabCount(), 2);
    // Live Inventory has index 1 among two tabs and index 2 among three, so the screen has to
    // translate the index when the layout changes: 1 becomes 2 at 900 by 700 and 1 again at 412 by
    // 915.
    screen->setCurrentIndex(1);
    EXPECT_NE(qobject_cast<InventorySyncTab*>(screen->currentTab()), nullptr);
    resize({900, 700});
    EXPECT_EQ(screen->tabCount(), 3);
    EXPECT_EQ(screen->currentIndex(), 2);
    resize({412, 915});
    EXPECT_EQ(screen->currentIndex(), 1);

    resize({900, 700});
    screen->setCurrentIndex(1);  // Generate & Print gives way to the first tab
    resize({412, 915});
    EXPECT_EQ(screen->tabCount(), 2);
    // Index 1 exists in both layouts but stands for different tabs. Keeping the bare number would
    // land on Live Inventory, so the fallback is 0.
    EXPECT_EQ(screen->currentIndex(), 0);
}

TEST_F(UserManagerScreenTest, ALeftGenerateTabComesBackAtItsStart)
{
    open();
    tapTab(1);
    auto* tab = qobject_cast<GeneratePrintTab*>(screen->currentTab());
    ASSERT_NE(tab, nullptr);
    // Three settings are moved off their defaults here, the quantity, the offline switch and the
    // print options, so that a tab which kept its state would show it below.
    findByKey<QLineEdit>(tab, QStringLiteral("cg_qty"))->setText(QStringLiteral("7"));
    tab->state().setOffline(true);
    tab->state().toggleSelectAll(false);
    // The QPointer turns null when the tab is deleted. The plain pointer dangles from then on and
    // must be fetched again before use.
    QPointer<GeneratePrintTab> left = tab;
    tapTab(2);
    EXPECT_TRUE(left.isNull());
    tapTab(1);
    tab = qobject_cast<GeneratePrintTab*>(screen->currentTab());
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->state().quantityText(), QStringLiteral("100"));
    EXPECT_FALSE(tab->state().isOffline());
    EXPECT_TRUE(tab->state().printOptions().all());
    EXPECT_FALSE(screen->hasEngine());
}

TEST_F(UserManagerScreenTest, WhileBusyNothingUnderTheLayerResponds)
{
    open();
    tapTab(1);
    // The busy signal is given directly, so no PDF run is needed to raise the layer.
    screen->onBusyChanged(true);
    settle();
    EXPECT_TRUE(screen->busyLayer()->isVisible());
    EXPECT_EQ(screen->busyLayer()->geometry(), screen->rect());
    EXPECT_EQ(findByKey<QLabel>(screen.get(), QStringLiteral("ch_busy_title"))->text(), QStringLiteral("Generating PDF"));
    // A press anywhere on the rail, the strip or the tab lands on the layer.
    for (QWidget* under : {static_cast<QWidget*>(screen->navBar()), static_cast<QWidget*>(screen->strip()), screen->currentTab()}) {
        // childAt returns the topmost child at the point, which is what a real press would reach.
        // Either the layer or something inside it must be found there.
        QWidget* hit = screen->childAt(under->mapTo(screen.get(), under->rect().center()));
        EXPECT_TRUE(hit == screen->busyLayer() || screen->busyLayer()->isAncestorOf(hit)) << under->objectName().toStdString();
    }
    // The tap and the direct call are both refused while busy, so the index stays at 1.
    tapTab(2);
    screen->setCurrentIndex(2);
    EXPECT_EQ(screen->currentIndex(), 1);
    EXPECT_FALSE(screen->navBar()->isEnabled());
    EXPECT_FALSE(screen->currentTab()->isEnabled());

    screen->onBusyChanged(false);
    settle();
    EXPECT_FALSE(screen->busyLayer()->isVisible());
    EXPECT_TRUE(screen->navBar()->isEnabled());
    // The switches asked for while busy were dropped, not queued: the index is still 1 until the
    // next tap.
    EXPECT_EQ(screen->currentIndex(), 1);
    tapTab(2);
    EXPECT_EQ(screen->currentIndex(), 2);
}

}  // namespace
