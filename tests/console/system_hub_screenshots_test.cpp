// Pictures of the road's pages inside the root view, English and Arabic, on the desktop window
// and in the phone preview: the system hub, a stand-in with its rail and its link, and the router
// page refusing a wrong password with the credential tips. Saved only when KIV_SCREENSHOT_DIR
// names a folder; the layout checks hold either way.

#include "console/root_view_fixture.h"
#include "core/domain/accounts/system_role.h"
#include "core/routing/app_routes.h"
#include "features/router_session/screens/router_connection_screen.h"
#include "features/system_management/screens/system_management_screen.h"
#include "providers/router_connection_screen_state.h"
#include "widgets/navigator.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>

namespace kiv::test {
namespace {

class RoadScreenshots : public RootViewFixture {
protected:
    void start(const QString& lang, bool phone)
    {
        SystemUser owner;
        owner.id = QStringLiteral("owner_1");
        owner.displayName = QStringLiteral("Ali");
        owner.role = SystemRole::owner();
        RbacSession::setActiveUser(owner);
        startApp(lang, phone);
    }
    // The picture: the whole window (with the device frame in the preview).
    void shoot(const QString& name, const QString& lang, bool phone)
    {
        settle();
        saveScreenshot(app.get(), name, lang, phone ? 412 : 1280);
    }
};

TEST_F(RoadScreenshots, HubStandInAndRouterTipsInBothLanguagesAndDevices)
{
    for (const bool phone : {false, true}) {
        for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ar")}) {
            SCOPED_TRACE(lang.toStdString() + (phone ? " phone" : " desktop"));
            start(lang, phone);
            Navigator& nav = app->navigator();
            nav.pushNamed(routes::systemManagement);
            auto* hub = qobject_cast<SystemManagementScreen*>(nav.currentWidget());
            ASSERT_TRUE(hub);
            settle();
            EXPECT_LE(hub->minimumSizeHint().width(), hub->width());
            shoot(QStringLiteral("system_management"), lang, phone);

            nav.pushNamed(routes::systemSettings);
            shoot(QStringLiteral("system_settings_stand_in"), lang, phone);

            nav.pushNamed(routes::routerConnection);
            auto* page = qobject_cast<RouterConnectionScreen*>(nav.currentWidget());
            ASSERT_TRUE(page);
            settle();
            for (const auto& [key, text] : std::vector<std::pair<QString, QString>>{{QStringLiteral("router_host_field"), QStringLiteral("127.0.0.1")},
                                                                                    {QStringLiteral("router_port_field"), QStringLiteral("443")},
                                                                                    {QStringLiteral("router_username_field"), kUser},
                                                                                    {QStringLiteral("router_password_field"), QStringLiteral("wrong")}}) {
                auto* field = findByKey<QLineEdit>(page, key);
                field->selectAll();
                QTest::keyClicks(field, text);
            }
            auto* connectButton = findByKey<QPushButton>(page, QStringLiteral("router_connect_button"));
            // Tab from the password reaches Connect, which scrolls into view when the card is taller
            // than the window.
            auto* password = findByKey<QLineEdit>(page, QStringLiteral("router_password_field"));
            QApplication::setActiveWindow(app.get());
            password->setFocus();
            for (int i = 0; i < 4 && !connectButton->hasFocus(); ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            settle();
            EXPECT_TRUE(connectButton->hasFocus());
            if (!phone) {
                auto* scroll = findByKey<QScrollArea>(page, QStringLiteral("router_connection_scroll"));
                const QRect inView(connectButton->mapTo(scroll->viewport(), QPoint(0, 0)), connectButton->size());
                EXPECT_TRUE(scroll->viewport()->rect().contains(inView)) << "Connect stays below the fold";
            }
            QTest::mouseClick(connectButton, Qt::LeftButton);
            ASSERT_TRUE(waitUntil([&] { return page->state().errorMessage() && !page->state().busy(); }, 15000));
            EXPECT_EQ(page->state().boxKind(), RouterErrorBoxKind::credentials);
            shoot(QStringLiteral("router_connection_wrong_password"), lang, phone);
        }
    }
}

}  // namespace
}  // namespace kiv::test
