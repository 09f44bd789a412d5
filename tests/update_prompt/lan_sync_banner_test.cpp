// The phone's link strip and link sheet over a started sync client against our own LAN sync
// server on loopback, and the desktop, whose client is never started: no strip, the pages as
// they are without the wrapper.

#include "lan_link_fixture.h"
#include "shell/shell_fixture.h"
#include "support/fake_connectivity_monitor.h"
#include "support/screen_helpers.h"

#include "core/lan_sync/lan_sync_client.h"
#include "core/lan_sync/lan_sync_server.h"
#include "core/lan_sync/sync_key.h"
#include "core/security/rbac_session.h"
#include "core/theme/app_colors.h"
#include "providers/app_services.h"
#include "screens/my_app.h"
#include "widgets/lan_sync_banner_host.h"
#include "widgets/lan_sync_config_sheet.h"
#include "widgets/lan_sync_strip.h"
#include "widgets/offline_banner_host.h"

#include <QHostInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace kiv;
using namespace kiv::test;

namespace {

class LanSyncLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A static switch shared by the whole process, so TearDown turns it on again. With the
        // fade off, visibility can be checked straight after setStarted.
        LanSyncStrip::setFadeEnabled(false);
        sync(AnalyticsDatabase(*m_phone.db).createAllTables());
        m_link = startLinkPc(m_pc, m_port);
        m_key = m_link.key;
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with a
        // null client or host.
        ASSERT_FALSE(m_key.isEmpty());
        m_client = std::make_unique<LanSyncClient>(linkClientSettings(m_port), m_phone.context);
        m_page = new QLabel(QStringLiteral("page"));
        m_host = std::make_unique<LanSyncBannerHost>(m_page, m_client.get());
        m_host->resize(420, 300);
        // A child widget counts as visible only if its window is shown, so without this the
        // strip's isVisible would stay false.
        m_host->show();
    }
    void TearDown() override { LanSyncStrip::setFadeEnabled(true); }

    LanSyncStrip& strip() const { return *m_host->strip(); }
    // qWaitFor runs the event loop while it waits, which the client's network replies need. The
    // ASSERT returns only from this helper; the test goes on after a timeout.
    void settleClient() { ASSERT_TRUE(QTest::qWaitFor([&] { return !m_client->isRunning(); }, 20000)); }

    // Opens the sheet as a tap on the strip does.
    LanSyncConfigSheet* openSheet()
    {
        QTest::mouseClick(&strip(), Qt::LeftButton);
        LanSyncConfigSheet* sheet = nullptr;
        // Looks the sheet up again at each try, as it may not exist right after the click. The
        // EXPECT does not stop the test and the result can be null, so callers assert on it.
        EXPECT_TRUE(waitUntil([&] {
            sheet = m_host->findChild<LanSyncConfigSheet*>();
            return sheet && sheet->isVisible();
        }));
        return sheet;
    }
    // Sends key presses, not setText, so the field treats the text as typed by a user. An empty
    // text just clears the field.
    static void typeInto(QLineEdit* field, const QString& text)
    {
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }

    // Members are destroyed from the bottom up: the host goes before the client it points to, the
    // client before the server in m_link, and the two devices with their databases last. Keep this
    // order when adding members.
    Device m_pc{QStringLiteral("pc")};
    Device m_phone{QStringLiteral("phone")};
    quint16 m_port = freeLinkPort();
    LinkPc m_link;
    QString m_key;
    std::unique_ptr<LanSyncClient> m_client;
    QLabel* m_page = nullptr;
    std::unique_ptr<LanSyncBannerHost> m_host;
};

}  // namespace

TEST_F(LanSyncLink, LanSyncBannerTheStripFollowsTheClientThroughItsFiveRows)
{
    const QString port = QString::number(m_port);
    EXPECT_FALSE(strip().isVisible());  // not started: the page alone
    m_client->setStarted(true);
    EXPECT_TRUE(strip().isVisible());
    EXPECT_EQ(strip().text(), QStringLiteral("Searching Wi-Fi for Desktop Kiv\u2026 (Tap to set IP)"));
    EXPECT_EQ(strip().colour(), AppColors::lanSearching);

    // Nothing found and no address: the host label is "auto".
    sync(m_client->syncNow());
    EXPECT_EQ(strip().text(), QStringLiteral("Desktop Kiv not reached (auto:") + port + QStringLiteral(") \u2022 Tap to configure"));
    EXPECT_EQ(strip().colour(), AppColors::lanNotReached);

    // The PC answers but no key is set.
    m_client->setHostAddress(QStringLiteral("127.0.0.1"));
    sync(m_client->syncNow());
    // One text covers a missing and a wrong key; here none has been entered.
    EXPECT_EQ(strip().text(), QStringLiteral("Sync key needed or wrong \u2022 Tap to enter it"));

    // With the key: syncing, then linked with the PC's name and revision.
    QStringList seen;
    // The syncing text is gone by the time the sync is over, so it is caught from the signal.
    QObject::connect(m_client.get(), &LanSyncClient::changed, &strip(), [&] { seen << strip().text(); });
    sync(m_client->setSyncKey(m_key));
    sync(m_client->syncNow());
    // The texts and the revision below are read once the client is at rest; during a run they
    // could still change.
    settleClient();
    EXPECT_TRUE(seen.contains(QStringLiteral("Syncing live with Desktop Kiv (127.0.0.1)\u2026"))) << seen.join('|').toStdString();
    // Server and client run on the same machine, so the PC's name is this machine's host name.
    EXPECT_EQ(strip().text(), QStringLiteral("Linked to Desktop Kiv: ") + QHostInfo::localHostName() +
                                  QStringLiteral(" (127.0.0.1) \u2022 Live (v") + QString::number(m_client->revision()) +
                                  QLatin1Char(')'));
    EXPECT_EQ(strip().colour(), AppColors::lanLinked);
    m_client->setStarted(false);
    EXPECT_FALSE(strip().isVisible());
}

TEST_F(LanSyncLink, LinkSheetTheRightKeyClosesItAWrongOneKeepsItOpen)
{
    m_client->setStarted(true);
    LanSyncConfigSheet* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->addressField()->text(), QStringLiteral("127.0.1.1"));  // no host yet: the fallback
    // isHidden asks about the button itself, while isVisible would also depend on the sheet around
    // it.
    EXPECT_TRUE(sheet->syncNowButton()->isHidden());
    EXPECT_EQ(sheet->statusText(), QStringLiteral("Ensure Desktop Kiv is open on your PC and both devices are on the same Wi-Fi."));

    // An address where nothing listens.
    typeInto(sheet->addressField(), QStringLiteral("127.0.0.9"));
    QTest::keyClick(sheet->addressField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !sheet->isConnecting(); }, 10000));
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->statusText(), QStringLiteral("Cannot reach Desktop Kiv at 127.0.0.9:%1").arg(m_port));

    // A wrong key, typed in small letters: capitals in the field, refused by the PC.
    typeInto(sheet->addressField(), QStringLiteral("127.0.0.1"));
    typeInto(sheet->keyField(), QStringLiteral("wxyz-wxyz-wxyz"));
    EXPECT_EQ(sheet->keyField()->text(), QStringLiteral("WXYZ-WXYZ-WXYZ"));
    QTest::keyClick(sheet->keyField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !sheet->isConnecting(); }, 10000));
    settleClient();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->statusText(), QStringLiteral("Sync key rejected by the PC. Check the key in Documents\\Kiv\\lan_sync_key.txt."));
    EXPECT_TRUE(sheet->syncNowButton()->isHidden());

    // The right key: linked, and the sheet closes by itself.
    QPointer<LanSyncConfigSheet> guard(sheet);
    // Typed in small letters, the key must still be accepted and be stored in its normal form.
    typeInto(sheet->keyField(), m_key.toLower());
    QTest::mouseClick(sheet->connectButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !guard || !guard->isVisible(); }, 20000));
    settleClient();
    EXPECT_EQ(m_client->state(), LanSyncConnectionState::connected);
    EXPECT_EQ(m_client->syncKey(), normalizeSyncKey(m_key));
}

TEST_F(LanSyncLink, LinkSheetAnEmptyKeyFieldKeepsTheStoredKeyAndSyncNowShowsWhileLinked)
{
    m_client->setStarted(true);
    // Stored before the sheet opens, so the field starts out filled with it.
    sync(m_client->setSyncKey(m_key));
    LanSyncConfigSheet* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->keyField()->text(), normalizeSyncKey(m_key));
    // Leaves the key field empty; connecting must then use the stored key and not replace it with
    // nothing.
    typeInto(sheet->keyField(), QString());
    typeInto(sheet->addressField(), QStringLiteral("127.0.0.1"));
    QPointer<LanSyncConfigSheet> guard(sheet);
    QTest::keyClick(sheet->addressField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !guard || !guard->isVisible(); }, 20000));
    settleClient();
    EXPECT_EQ(m_client->syncKey(), normalizeSyncKey(m_key));
    EXPECT_EQ(m_client->state(), LanSyncConnectionState::connected);

    // Opened again while linked: the status in green and Sync Now, which leaves it open.
    sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->addressField()->text(), QStringLiteral("127.0.0.1"));
    // Compares only the start, since the revision number that follows is not fixed.
    EXPECT_TRUE(sheet->statusText().startsWith(QStringLiteral("Connected to ") + QHostInfo::localHostName() +
                                               QStringLiteral(" (127.0.0.1:%1) \u2022 Revision #").arg(m_port)))
        << sheet->statusText().toStdString();
    ASSERT_FALSE(sheet->syncNowButton()->isHidden());
    QTest::mouseClick(sheet->syncNowButton(), Qt::LeftButton);
    settleClient();
    EXPECT_TRUE(sheet->isVisible());
    // QDialog rejects on Escape within the key event, so the next line needs no wait.
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_FALSE(sheet->isVisible());
}

// The desktop never starts the client: the strip stays out and the page is drawn as without it.
TEST(LanSyncBanner, TheDesktopPageIsThePageWithoutTheWrapper)
{
    registerDependencies(getIt());
    // The owner is stored before the app is built, and the wait for isOwner below shows that the
    // session has taken it up.
    storeUsers({ownerUser()});
    MyApp::Options options;
    // Keeps the machine's own network state out of the page, which has an offline banner of its
    // own.
    options.connectivity = std::make_unique<FakeConnectivityMonitor>();
    MyApp app(processAppServices(), std::move(options));
    app.resize(1280, 720);
    app.show();
    ASSERT_TRUE(waitUntil([&] { return RbacSession::isOwner(); }));
    settle();
    auto* host = app.findChild<LanSyncBannerHost*>();
    ASSERT_NE(host, nullptr);
    ASSERT_NE(host->strip(), nullptr);
    EXPECT_FALSE(host->strip()->isVisible());
    auto* page = host->findChild<OfflineBannerHost*>();
    ASSERT_NE(page, nullptr);
    // The page has the host's full area, so the hidden strip reserves no row for itself.
    EXPECT_EQ(page->geometry(), host->rect());
    // Compares the pictures pixel by pixel: the host may draw nothing of its own over or around
    // the page.
    EXPECT_EQ(host->grab().toImage(), page->grab().toImage());
}
