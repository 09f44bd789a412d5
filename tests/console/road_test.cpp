// A new operator's road through the console from a fresh profile, by keys and clicks on the
// real holders: the owner set-up by keys alone, home, the system hub, the router page and a
// connect to the wire-level RouterOS peer, the cards hub, the delegated accounts and home
// again through every way back; in English on the desktop and in Arabic in the phone preview.

#include "console/root_view_fixture.h"
#include "core/routing/app_routes.h"
#include "features/system_management/widgets/hub_module_card.h"
#include "widgets/live_metric_tile.h"
#include "widgets/navigator.h"

#include <QAbstractButton>
#include <QLineEdit>

namespace kiv::test {
namespace {

class Road : public RootViewFixture {
protected:
    Navigator& nav() const { return app->navigator(); }
    template <typename T = QWidget>
    T* on(const QString& key) const
    {
        return findByKey<T>(nav().currentWidget(), key);
    }
    // Keys go to whatever holds the focus, as a person's would.
    static void press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus) << "nothing holds the focus";
        QTest::keyClick(focus, key, mods);
        settle();
    }
    static void type(const QString& text)
    {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus) << "nothing holds the focus";
        QTest::keyClicks(focus, text);
    }
    // Puts the focus in a field the way a click would, once the field shows.
    QLineEdit* focusOn(const QString& key)
    {
        QLineEdit* field = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            field = nav().currentWidget()->findChild<QLineEdit*>(key);
            return field && field->isVisible();
        })) << key.toStdString();
        if (!field)
            return nullptr;
        QApplication::setActiveWindow(app.get());
        field->setFocus(Qt::MouseFocusReason);
        field->selectAll();
        EXPECT_TRUE(field->hasFocus()) << key.toStdString();
        return field;
    }
    void click(const QString& key)
    {
        QAbstractButton* button = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            button = nav().currentWidget()->findChild<QAbstractButton*>(key);
            return button && button->isVisible();
        })) << key.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }

    void drive(const QString& lang, bool phone)
    {
        startApp(lang, phone);
        const bool rtl = lang == QLatin1String("ar");

        // The set-up, by keys alone: each Tab moves to the next field.
        ASSERT_TRUE(waitUntil([&] {
            auto* field = nav().currentWidget()->findChild<QLineEdit*>(QStringLiteral("setup_name"));
            return field && field->isVisible();
        }));
        QLineEdit* name = focusOn(QStringLiteral("setup_name"));
        ASSERT_TRUE(name);
        type(QStringLiteral("Ali Owner"));
        press(Qt::Key_Tab);
        type(QStringLiteral("ali@example.com"));
        press(Qt::Key_Tab);
        type(QStringLiteral("owner-pass-1"));
        press(Qt::Key_Tab);
        type(QStringLiteral("owner-pass-1"));
        EXPECT_EQ(name->text(), QStringLiteral("Ali Owner"));
        EXPECT_EQ(on<QLineEdit>(QStringLiteral("setup_email"))->text(), QStringLiteral("ali@example.com"));
        EXPECT_EQ(on<QLineEdit>(QStringLiteral("setup_password"))->text(), QStringLiteral("owner-pass-1"));
        EXPECT_EQ(on<QLineEdit>(QStringLiteral("setup_confirm"))->text(), QStringLiteral("owner-pass-1"));
        press(Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return nav().currentWidget()->findChild<QWidget*>(QStringLiteral("home_screen")); }, 20000))
            << "the set-up did not lead home";
        EXPECT_TRUE(RbacSession::isOwner());

        // Home → the hub.
        click(QStringLiteral("pillar_card_system_management"));
        ASSERT_EQ(nav().currentName(), routes::systemManagement);
        EXPECT_EQ(on<LiveMetricTile>(QStringLiteral("hub_tile_cpu_load"))->data().value, rtl ? QStringLiteral("غير متاح") : QStringLiteral("N/A"));

        // The hub → the settings → the router page, and a connect with Enter in the password field.
        click(QStringLiteral("hub_card_network_settings"));
        ASSERT_EQ(nav().currentName(), routes::systemSettings);
        click(QStringLiteral("settings_open_router_connection"));
        ASSERT_EQ(nav().currentName(), routes::routerConnection);
        ASSERT_TRUE(focusOn(QStringLiteral("router_host_field")));
        type(QStringLiteral("127.0.0.1"));
        ASSERT_TRUE(focusOn(QStringLiteral("router_port_field")));
        type(QStringLiteral("443"));
        ASSERT_TRUE(focusOn(QStringLiteral("router_username_field")));
        type(kUser);
        press(Qt::Key_Tab);
        EXPECT_TRUE(on(QStringLiteral("router_password_field"))->hasFocus());
        type(kPassword);
        press(Qt::Key_Return);
        RouterConfigProvider& router = app->tree().read<RouterConfigProvider>();
        ASSERT_TRUE(waitUntil([&] { return router.isDirectRouterConnected(); }, 20000)) << "no connect";

        // Back by Escape twice: the settings, then the hub, whose band now reads the router.
        press(Qt::Key_Escape);
        EXPECT_EQ(nav().currentName(), routes::systemSettings);
        press(Qt::Key_Escape);
        ASSERT_EQ(nav().currentName(), routes::systemManagement);
        EXPECT_TRUE(waitUntil([&] { return on<LiveMetricTile>(QStringLiteral("hub_tile_cpu_load"))->data().value.endsWith('%'); }));

        // The cards hub, back by Escape; the delegated accounts, back by Alt and the backward arrow.
        click(QStringLiteral("hub_card_cards_hub"));
        ASSERT_EQ(nav().currentName(), routes::userManager);
        press(Qt::Key_Escape);
        ASSERT_EQ(nav().currentName(), routes::systemManagement);
        click(QStringLiteral("hub_card_uad"));
        ASSERT_EQ(nav().currentName(), routes::uad);
        press(rtl ? Qt::Key_Right : Qt::Key_Left, Qt::AltModifier);
        ASSERT_EQ(nav().currentName(), routes::systemManagement);

        // Home through the rail.
        click(QStringLiteral("nav_home_button"));
        EXPECT_EQ(nav().depth(), 1);
        EXPECT_TRUE(nav().currentWidget()->findChild<QWidget*>(QStringLiteral("home_screen")));
        router.disconnectRouter(false);
    }
};

TEST_F(Road, EnglishOnTheDesktop) { drive(QStringLiteral("en"), false); }

TEST_F(Road, ArabicInThePhonePreview) { drive(QStringLiteral("ar"), true); }

}  // namespace
}  // namespace kiv::test
