// Pictures of the online vending screen over the seeded online business, in English and
// Arabic, at the desktop window and in the phone preview, with the pricing and generation
// dialogs. Saved only when KIV_SCREENSHOT_DIR names a folder; the layout checks hold either way.

#include "online_vending_screen_fixture.h"

#include "core/locale/language_switch.h"
#include "features/vending/screens/online_generation_dialog.h"
#include "features/vending/screens/online_pricing_dialog.h"
#include "support/online_vending_seed.h"

#include <QScrollArea>

using namespace kiv;
using namespace kiv::test;

namespace {

// Renders the vending screen at two window sizes in English and Arabic, checks text direction,
// stacking, width and button state, and saves pictures. The database is seeded once, but the
// services and the screen are rebuilt for each of the four passes, so language and device are set
// before startHolders() and open(). The dialogs are opened in the desktop passes alone;
// shownDialog() looks them up by object name among the visible top-level widgets and returns null
// if the wait ends without a match.
QDialog* shownDialog(const QString& key)
{
    QDialog* found = nullptr;
    waitUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(w); d && d->objectName() == key && d->isVisible())
                found = d;
        return found != nullptr;
    });
    return found;
}

class OnlineVendingScreenShots : public OnlineVendingScreenFixture<> {
protected:
    void SetUp() override
    {
        // The look is applied on top of a ready fixture, and TearDown undoes the two in reverse
        // order.
        OnlineVendingScreenFixture::SetUp();
        look.emplace();
    }
    void TearDown() override
    {
        look.reset();
        OnlineVendingScreenFixture::TearDown();
    }
    std::optional<AppLook> look;
};

}  // namespace

TEST_F(OnlineVendingScreenShots, TheSeededBusinessInBothLanguages)
{
    LanguageSwitch languageSwitch(locale);
    // The loop resets the holders but not the database, so whatever one pass writes is still there
    // in the next.
    const std::vector<CardTemplate> templates = seedOnlineVending(*db, noon());
    struct Shot {
        const char* device;
        QSize size;
        const char* name;
    };
    const Shot shots[] = {{nullptr, {1280, 2000}, "desktop"}, {"phone", {412, 2600}, "phone"}};
    for (const Shot& shot : shots) {
        for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ar")}) {
            SCOPED_TRACE(std::string(shot.name) + " " + lang.toStdString());
            DevicePreview::resetForTests();
            AppLook::use(locale, lang, shot.device);
            startHolders(templates);
            // A test run leaves its lines in the stream.
            sync(engine->processIncomingPaymentSms(QStringLiteral("تم استلام مبلغ 95 ر.ي من 771234567 رقم الحوالة 7000001"),
                                                   QStringLiteral("JAIB-WALLET")));
            open(shot.size.width(), shot.size.height());
            // Both the feed's 30 rows and a filled income strip must have arrived before the
            // layout is measured or pictured.
            ASSERT_TRUE(waitUntil([&] { return tab().feed().rowCount() == 30 && !tab().incomeStrip()->showsNone(); }, 20000));
            sandbox().setLog(tab().state().activityLogs());
            settle();
            EXPECT_EQ(tab().layoutDirection(), lang == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
            // Widths under 600 stack: 412 for the phone does, 1280 for the desktop does not.
            EXPECT_EQ(tab().stacked(), shot.size.width() < 600);
            EXPECT_LE(screen->minimumSizeHint().width(), shot.size.width());
            // A null device means the desktop, where generating is expected to be enabled; in the
            // phone preview the button must be disabled.
            EXPECT_EQ(tab().inventorySection()->generateButton()->isEnabled(), shot.device == nullptr);
            saveScreenshot(screen.get(), QStringLiteral("online_vending_") + QString::fromLatin1(shot.name), lang, shot.size.width());

            if (!shot.device) {
                // Detached rather than synced, so the test can go on to find, picture and reject
                // the dialog.
                detach(tab().editPricing(templates[0].id));
                QDialog* pricing = shownDialog(QStringLiteral("ov_pricing_dialog"));
                ASSERT_TRUE(pricing);
                settle();
                saveScreenshot(pricing, QStringLiteral("online_vending_pricing"), lang, pricing->width());
                pricing->reject();
                settle();
                detach(tab().showGlobalGenerationDialog());
                QDialog* generation = shownDialog(QStringLiteral("ov_generation_dialog"));
                ASSERT_TRUE(generation);
                settle();
                saveScreenshot(generation, QStringLiteral("online_vending_generation"), lang, generation->width());
                generation->reject();
                settle();
            }
            // Everything built for this pass is dropped, the screen first, so the next pass starts
            // fresh holders under its own language and device.
            screen.reset();
            daemon.reset();
            engine.reset();
            finances.reset();
            vouchers.reset();
            settle();
        }
    }
}
