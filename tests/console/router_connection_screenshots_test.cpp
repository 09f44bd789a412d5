// Pictures of the router connection page in English and Arabic, at the desktop window and the
// phone preview's screen: the owner's form with the orange certificate box, the owner connected,
// and a delegate's form loaded from the stored set. Saved only when KIV_SCREENSHOT_DIR names a
// folder; the layout checks hold either way.

#include "console/router_connection_fixture.h"
#include "core/locale/language_switch.h"
#include "core/locale/locale_provider.h"
#include "features/router_session/screens/router_connection_screen.h"
#include "support/routeros/test_certificates.h"
#include "support/screen_helpers.h"
#include "widgets/floating_message.h"
#include "widgets/navigator.h"

#include <QLineEdit>
#include <QPushButton>

namespace kiv::test {
namespace {

// Takes the page through three states for every pairing of two window sizes and two languages,
// checking the layout and handing over a picture each time. A Shot carries the device and size;
// openPage sets the look from it before building the page, and checkLayout then measures that
// page. The peer's certificate is the shared state that decides the outcome: the pinned first one
// connects, the second brings up the certificate box. Each round must therefore leave the second
// one in place for the next.
struct Shot {
    const char* device;  // none: the normal window
    QSize size;
};

class Screenshots : public RouterConnectionFixture {
protected:
    void SetUp() override
    {
        RouterConnectionFixture::SetUp();
        // Created after the base setup and reset before the base teardown, so the look never
        // outlives the fixture around it.
        look.emplace();
        // Messages are dropped, so none of them can float into a picture.
        FloatingMessages::setPresenter([](const FloatingMessage&) {});
    }
    void TearDown() override
    {
        look.reset();
        RouterConnectionFixture::TearDown();
    }

    std::unique_ptr<RouterConnectionScreen> openPage(const Shot& shot, const QString& lang)
    {
        // Applied before the page is built, so the page is laid out in the right language and
        // device look from the start.
        AppLook::use(locale, lang, shot.device);
        auto page = std::make_unique<RouterConnectionScreen>(*router, locale, &navigator, screenServices());
        page->resize(shot.size);
        page->show();
        // The stored set loads asynchronously. Running out of the two seconds is not a failure
        // here; the delegate's step asserts the load itself.
        waitUntil([&] { return !page->state().host().isEmpty() || page->state().loadedFromSaved(); }, 2000);
        settle();
        return page;
    }

    // The card stays inside the page and at most 500 px wide.
    void checkLayout(RouterConnectionScreen& page, const Shot& shot, const QString& lang)
    {
        QWidget* card = findByKey(&page, QStringLiteral("router_connection_card"));
        EXPECT_LE(card->width(), 500);
        // The page must be able to shrink to the shot, so on the phone its minimum width may be
        // 412 at most.
        EXPECT_LE(page.minimumSizeHint().width(), shot.size.width());
        EXPECT_EQ(page.layoutDirection(), lang == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        // An address reads left to right in both languages, so the host field must not mirror with
        // the page.
        EXPECT_EQ(findByKey(&page, QStringLiteral("router_host_field"))->layoutDirection(), Qt::LeftToRight);
        // No field is squeezed below its own height.
        for (QLineEdit* field : page.findChildren<QLineEdit*>())
            if (field->isVisibleTo(&page))
                EXPECT_GE(field->height(), field->sizeHint().height()) << field->objectName().toStdString();
    }

    LocaleProvider locale;
    Navigator navigator;
    std::optional<AppLook> look;
};

TEST_F(Screenshots, RouterConnectionInBothLanguages)
{
    LanguageSwitch languageSwitch(locale);
    const Shot shots[] = {{nullptr, {1280, 720}}, {"phone", {412, 915}}};

    // The owner connected once, then the router renewed its certificate.
    storeSet(kHost, 443, true, kUser, kPassword);
    // Connects without a page, only to pin the first certificate; the swap below then makes the
    // next connect a mismatch.
    ASSERT_EQ(sync(router->connectFromVault(true)), RouterAutoConnectResult::connected);
    restPeer->useCertificate(TestCertificates::second());
    router->disconnectRouter(false);

    for (const Shot& shot : shots) {
        for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ar")}) {
            SCOPED_TRACE(lang.toStdString() + " " + std::to_string(shot.size.width()));
            // The round before ended as a delegate, so the owner has to be put back first.
            actAsOwner();
            router->disconnectRouter(false);
            auto page = openPage(shot, lang);
            QTest::mouseClick(findByKey<QPushButton>(page.get(), QStringLiteral("router_connect_button")), Qt::LeftButton);
            ASSERT_TRUE(waitUntil([&] { return page->state().errorMessage() && !page->state().busy(); }, 15000));
            EXPECT_EQ(page->state().boxKind(), RouterErrorBoxKind::certificate);
            settle();
            checkLayout(*page, shot, lang);
            saveScreenshot(page.get(), QStringLiteral("router_connection_certificate"), lang, shot.size.width());

            // Serving the pinned certificate again lets the same Connect button succeed without a
            // reset, so the pin stays the same for all rounds.
            restPeer->useCertificate(TestCertificates::first());
            QTest::mouseClick(findByKey<QPushButton>(page.get(), QStringLiteral("router_connect_button")), Qt::LeftButton);
            ASSERT_TRUE(waitUntil([&] { return router->isDirectRouterConnected() && !page->state().busy(); }, 15000));
            settle();
            checkLayout(*page, shot, lang);
            saveScreenshot(page.get(), QStringLiteral("router_connection_connected"), lang, shot.size.width());
            // Restores the mismatch that the next round's first click relies on.
            restPeer->useCertificate(TestCertificates::second());
            page.reset();

            router->disconnectRouter(false);
            actAsDelegate();
            page = openPage(shot, lang);
            // The delegate's picture must show the loaded form, so here the load is required and
            // not just waited for.
            ASSERT_TRUE(waitUntil([&] { return page->state().loadedFromSaved(); }));
            settle();
            EXPECT_TRUE(findByKey<QLineEdit>(page.get(), QStringLiteral("router_password_field"))->text().isEmpty());
            checkLayout(*page, shot, lang);
            saveScreenshot(page.get(), QStringLiteral("router_connection_delegate"), lang, shot.size.width());
        }
    }
}

}  // namespace
}  // namespace kiv::test
