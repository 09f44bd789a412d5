// The phone preview as a person meets it: every pop-up and dialog lies inside the device's
// screen in both languages (the rail's language menu, the delegate sign-in dialog, the delegated
// accounts' create-account and mail settings dialogs), and taps reach the pages through the
// device's scene.

#include "shell/shell_fixture.h"

#include "core/di/configure_dependencies.h"
#include "core/di/service_locator.h"
#include "core/domain/accounts/system_role.h"
#include "core/domain/accounts/system_user.h"
#include "core/locale/locale_provider.h"
#include "core/preview/device_preview.h"
#include "core/routing/app_routes.h"
#include "core/security/rbac_session.h"
#include "providers/provider_tree.h"
#include "screens/my_app.h"
#include "support/fake_connectivity_monitor.h"
#include "support/screen_helpers.h"
#include "widgets/device_preview_shell.h"
#include "widgets/glass_nav_bar.h"
#include "widgets/mobile_pane_bar.h"
#include "widgets/navigator.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QGraphicsProxyWidget>
#include <QGraphicsView>
#include <QMenu>

namespace kiv::test {
namespace {

QRect globalRect(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

class PhonePreviewGeometry : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerDependencies(getIt());
        DevicePreview::configure({QStringLiteral("--device=phone")});
    }
    void TearDown() override
    {
        app.reset();
        RbacSession::resetForTests();
        DevicePreview::resetForTests();
        settle();
    }
    void start(const QString& lang)
    {
        // The previous view goes first, so a second round in the same test stores the users and
        // the password with no old app alive, and the new one is built with them in place.
        app.reset();
        storeUsers({ownerUser()});
        storeOwnerPassword();
        RbacSession::setActiveUser(ownerUser());
        MyApp::Options options;
        options.connectivity = std::make_unique<FakeConnectivityMonitor>(false);
        app = std::make_unique<MyApp>(processAppServices(), std::move(options));
        settle();
        LocaleProvider& locale = app->tree().read<LocaleProvider>();
        locale.setLocale(lang);
        // The language may change later than the call returns, so the window is sized and shown
        // only once the locale reports it.
        ASSERT_TRUE(waitUntil([&] { return locale.languageCode() == lang; }));
        app->resize(1280, 720);
        app->show();
        settle();
    }
    // The device's screen: the window the pages live in.
    QWidget* screen() const { return app->navigator().window(); }
    // Where a widget lies in the preview's scene; empty when it is a desktop window outside it.
    static QRectF sceneRectOf(const QWidget* w)
    {
        const QWidget* window = w->window();
        // Only a window embedded in a scene has a proxy. A pop-up that opened as a desktop window
        // has none, and the empty rectangle is how expectInside() can tell.
        QGraphicsProxyWidget* proxy = window->graphicsProxyWidget();
        if (!proxy)
            return {};
        // A pop-up can have a proxy of its own, apart from the device's; scene coordinates are the
        // common ground on which the two rectangles can be compared.
        return proxy->mapRectToScene(QRectF(QPointF(w->mapTo(window, QPoint(0, 0))), QSizeF(w->size())));
    }
    // A failed ASSERT leaves only this method and the test goes on, so callers check the pointer
    // themselves before they close a dialog.
    void expectInside(const QWidget* popup, const char* what)
    {
        ASSERT_TRUE(popup) << what;
        settle();
        const QRectF device = sceneRectOf(screen());
        const QRectF inner = sceneRectOf(popup);
        ASSERT_FALSE(inner.isEmpty()) << what << " opens outside the device";
        // Half a unit of slack on each side absorbs rounding in the mapping: a device spanning 0
        // to 400 accepts a pop-up from -0.5 to 400.5.
        EXPECT_TRUE(device.adjusted(-0.5, -0.5, 0.5, 0.5).contains(inner))
            << what << " at " << inner.x() << "," << inner.y() << " " << inner.width() << "×" << inner.height() << " outside "
            << device.x() << "," << device.y() << " " << device.width() << "×" << device.height();
        // As large as it asks to be, as far as the screen has room: not one field at a time.
        const QSize room = screen()->size() - QSize(16, 16);
        // With a screen 400 wide the room is 384: a dialog that asks for 500 must get at least
        // 384, one that asks for 300 at least 300. Containment alone would pass a dialog squeezed
        // to a sliver.
        EXPECT_GE(popup->width(), std::min(popup->sizeHint().width(), room.width())) << what;
        EXPECT_GE(popup->height(), std::min(popup->sizeHint().height(), room.height())) << what;
    }
    // Polls for a visible T among the descendants of the device's screen and then among the
    // top-level widgets, which also catches a window without a parent there; a later match
    // replaces an earlier one. Without a key any visible T matches, so an earlier dialog has to be
    // closed first. The result is null if none shows in time, which expectInside() reports.
    template <typename T>
    T* waitForChild(const char* key = nullptr)
    {
        T* found = nullptr;
        waitUntil([&] {
            for (T* w : screen()->findChildren<T*>(key ? QString::fromLatin1(key) : QString()))
                if (w->isVisible())
                    found = w;
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* t = qobject_cast<T*>(top); t && t->isVisible() && (!key || t->objectName() == QLatin1String(key)))
                    found = t;
            return found != nullptr;
        });
        return found;
    }
    void clickKey(const QString& key)
    {
        QAbstractButton* b = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            b = app->navigator().currentWidget()->findChild<QAbstractButton*>(key);
            return b && b->isVisible();
        })) << key.toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
        settle();
    }

    std::unique_ptr<MyApp> app;
};

TEST_F(PhonePreviewGeometry, PopUpsAndDialogsStayInsideTheDevice)
{
    for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ar")}) {
        SCOPED_TRACE(lang.toStdString());
        start(lang);
        Navigator& nav = app->navigator();

        // The language menu of the rail, whose control stands at the device's bottom.
        nav.pushNamed(routes::systemManagement);
        settle();
        auto* rail = findByKey<GlassNavBar>(nav.currentWidget(), QStringLiteral("hub_nav_rail"));
        ASSERT_TRUE(rail);
        rail->openLanguageMenu();
        expectInside(rail->languageMenu(), "language menu");
        saveScreenshot(app.get(), QStringLiteral("language_menu_phone"), lang, 412);
        rail->languageMenu()->close();
        nav.pop();
        settle();

        // The delegate sign-in, from the locked console's unlock page (or home's button).
        ASSERT_TRUE(waitUntil([&] {
            return nav.currentWidget()->findChild<QAbstractButton*>(QStringLiteral("unlock_delegate_button"))
                || nav.currentWidget()->findChild<QAbstractButton*>(QStringLiteral("delegate_sign_in_button"));
        }));
        // The key is picked from what the page holds now; with both buttons present the unlock one
        // wins.
        clickKey(nav.currentWidget()->findChild<QAbstractButton*>(QStringLiteral("unlock_delegate_button"))
                     ? QStringLiteral("unlock_delegate_button")
                     : QStringLiteral("delegate_sign_in_button"));
        auto* signIn = waitForChild<QDialog>();
        expectInside(signIn, "delegate sign-in");
        saveScreenshot(app.get(), QStringLiteral("delegate_sign_in_phone"), lang, 412);
        if (signIn)
            signIn->reject();
        settle();

        // This page is not popped again; the next start() replaces the whole app.
        nav.pushNamed(routes::uad);
        settle();
        clickKey(QStringLiteral("uad_fab"));
        auto* create = waitForChild<QDialog>("create_account_dialog");
        expectInside(create, "create account");
        saveScreenshot(app.get(), QStringLiteral("create_account_phone"), lang, 412);
        if (create)
            create->reject();
        settle();

        clickKey(QStringLiteral("uad_email_settings"));
        // Asked for without a key, so the account dialog rejected above must already be hidden, or
        // it could be taken for this one.
        auto* mail = waitForChild<QDialog>();
        expectInside(mail, "mail settings");
        if (mail)
            mail->reject();
        settle();
    }
}

}  // namespace
}  // namespace kiv::test

namespace kiv::test {
namespace {

// A tap as the preview's view receives it from the mouse: on its viewport, through the scene.
void tapThroughTheDevice(DevicePreviewShell& shell, QWidget* target, QPoint at)
{
    // The point goes from the target to the content widget, through its proxy to the scene, and
    // through the view's transform to the viewport, where a QGraphicsView takes its mouse input.
    // Unlike in clickKey(), nothing is sent to the target directly, so a wrong mapping makes the
    // tap miss.
    QWidget* content = shell.content();
    QGraphicsProxyWidget* proxy = content->graphicsProxyWidget();
    ASSERT_TRUE(proxy);
    const QPointF scene = proxy->mapToScene(QPointF(target->mapTo(content, at)));
    const QPoint onView = shell.view()->mapFromScene(scene);
    QTest::mouseClick(shell.view()->viewport(), Qt::LeftButton, Qt::NoModifier, onView);
    settle();
}

TEST_F(PhonePreviewGeometry, TheBlueprintPanesAnswerTapsThroughTheDevice)
{
    start(QStringLiteral("en"));
    app->navigator().pushNamed(routes::userManager);
    settle();
    auto* shell = app->findChild<DevicePreviewShell*>();
    ASSERT_TRUE(shell);
    MobilePaneBar* panes = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        panes = app->navigator().currentWidget()->findChild<MobilePaneBar*>(QStringLiteral("cb_pane_bar"));
        return panes && panes->isVisible();
    }));
    // Segment 0 comes last, after 2, so its tap too has to change the selection; tapped first, it
    // would prove nothing if the bar already stood at 0.
    for (int index : {1, 2, 0}) {
        tapThroughTheDevice(*shell, panes, panes->segmentRect(index).center());
        EXPECT_EQ(panes->selectedIndex(), index);
    }
}

}  // namespace
}  // namespace kiv::test

namespace kiv::test {
namespace {

TEST_F(PhonePreviewGeometry, TheToolbarShowsTheWholeDeviceSizeOnEveryDevice)
{
    for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ar")}) {
        start(lang);
        auto* shell = app->findChild<DevicePreviewShell*>();
        ASSERT_TRUE(shell);
        auto* size = findByKey<QLabel>(shell, QStringLiteral("preview_device_size"));
        // The whole size shows on every device, also in a window too narrow for the device's name.
        for (const int width : {1280, 470}) {
            app->resize(width, 720);
            // The check comes before the step, so the loop sees the starting state and the one
            // after each step but the last: with three devices, four states.
            for (size_t i = 0; i <= DevicePreview::devices().size(); ++i) {
                settle();
                EXPECT_TRUE(size->text().contains(QLatin1Char('x'))) << size->text().toStdString();
                // A label narrower than its size hint would cut its text, so this is the check
                // that the whole size can be read.
                EXPECT_GE(size->width(), size->sizeHint().width()) << lang.toStdString() << " " << size->text().toStdString();
                shell->nextDevice();
            }
        }
    }
}

}  // namespace
}  // namespace kiv::test
