// Pictures of the Reports & Analytics screen over the seeded business: each tab, a shop's
// dashboard (with its ledger on the desktop) and both filter dialogs, in English and Arabic, in
// the desktop window and the phone preview. Saved only when KIV_SCREENSHOT_DIR names a folder;
// the layout checks hold either way.

#include "reports_fixture.h"

#include "features/clients_registry/screens/clients_reports_screen.h"
#include "features/clients_registry/screens/tabs/clients_general_dashboard_tab.h"
#include "features/clients_registry/screens/tabs/clients_risk_alerts_tab.h"
#include "features/clients_registry/screens/tabs/clients_shops_performance_tab.h"
#include "features/clients_registry/widgets/reports/dashboard_charts.h"
#include "features/clients_registry/widgets/shops_performance/comparative_leaderboard.h"
#include "features/clients_registry/widgets/shops_performance/individual_shop_dashboard.h"
#include "support/seeded_business.h"
#include "widgets/kiv_segmented_slicer.h"
#include "widgets/navigator.h"

#include <QScrollArea>
#include <QToolButton>

using namespace kiv;
using namespace kiv::test;

namespace {

// Walks the reports screen through four passes, desktop then phone and English then Arabic in
// each, over a business seeded as of 15 June 2026. Each pass builds a fresh navigator with a plain
// page under the reports screen, then goes through the general tab, its two dialogs, the
// leaderboard, one shop's dashboard and the risk tab. Before a tab or dashboard is pictured, the
// test waits for its content and lets the event loop settle. The language and form must be set
// before the screen is built, and the navigator dropped before the next pass changes them.
class ReportsScreenshots : public ReportsFixture {
protected:
    void SetUp() override
    {
        ReportsFixture::SetUp();
        // Held in an optional so that it starts after the base fixture is up and can end before
        // the base is torn down.
        look.emplace();
        // Pictures show where the strip settles, not a frame of its slide.
        KivSegmentedSlicer::setAnimationsEnabled(false);
        business = seedBusiness(db(), clients(), prefs(), at(2026, 6, 15));
    }
    void TearDown() override
    {
        // The screens go before the look and the fixture they were built over. A failed ASSERT
        // leaves the test before its own reset, so this also clears a navigator left from a broken
        // pass.
        navigator.reset();
        look.reset();
        // The switch is static, so left off it would reach later tests in the same process.
        KivSegmentedSlicer::setAnimationsEnabled(true);
        ReportsFixture::TearDown();
    }

    // The whole scrolled page of a tab, not only what the window shows.
    static void savePage(QWidget* root, const char* scrollKey, const QString& name, const QString& lang, int width)
    {
        // Found by object name. With no match nothing is saved and nothing fails, so a renamed
        // scroll area silently loses its picture.
        if (auto* scroll = root->findChild<QScrollArea*>(QString::fromLatin1(scrollKey)))
            saveScreenshot(scroll->widget(), name, lang, width);
    }

    SeededBusiness business;
    std::optional<AppLook> look;
    std::unique_ptr<Navigator> navigator;
};

}  // namespace

TEST_F(ReportsScreenshots, EveryTabAShopAndTheFiltersInBothLanguagesAndForms)
{
    // A null device means the desktop; the same null later decides whether the phone layout and
    // the ledger are expected.
    const struct {
        const char* device;
        QSize size;
    } shots[] = {{nullptr, {1280, 720}}, {"phone", {412, 915}}};
    for (const auto& shot : shots) {
        for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ar")}) {
            SCOPED_TRACE(std::string(shot.device ? shot.device : "desktop") + " " + lang.toStdString());
            AppLook::use(locale, lang, shot.device);
            registry();
            navigator = std::make_unique<Navigator>();
            navigator->push(new QWidget, QStringLiteral("/clients_registry"));
            auto* screen = new ClientsReportsScreen(registry(), locale, *navigator);
            navigator->push(screen, QStringLiteral("/clients_reports"));
            navigator->resize(shot.size);
            navigator->show();
            ASSERT_TRUE(waitUntil([&] { return screen->generalTab() && screen->generalTab()->refreshCount() >= 1; }));
            settle();
            const int w = shot.size.width();
            EXPECT_EQ(screen->layoutDirection(), lang == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
            EXPECT_EQ(screen->generalTab()->isPhoneLayout(), shot.device != nullptr);
            saveScreenshot(navigator.get(), QStringLiteral("clients_reports_general"), lang, w);
            savePage(screen->generalTab(), "general_dashboard_scroll", QStringLiteral("clients_reports_general_page"), lang, w);

            // Both filter dialogs.
            screen->generalTab()->locationsButton()->click();
            ReportFilterDialog* zones = dialogOf(screen->generalTab());
            ASSERT_TRUE(zones);
            saveScreenshot(zones, QStringLiteral("clients_reports_zone_filter"), lang, w);
            // Cancelling leaves the filter unapplied for the later pictures, and closes this
            // dialog before dialogOf looks for the next one.
            press(zones->cancelButton());
            screen->generalTab()->charts()->filterButton()->click();
            ReportFilterDialog* types = dialogOf(screen->generalTab());
            ASSERT_TRUE(types);
            saveScreenshot(types, QStringLiteral("clients_reports_card_filter"), lang, w);
            press(types->cancelButton());

            screen->showTab(1);
            ASSERT_TRUE(waitUntil([&] {
                // The leaderboard can exist before it is visible, so both are awaited; a picture
                // taken between the two would miss it.
                return screen->shopsTab() && screen->shopsTab()->leaderboard() &&
                       screen->shopsTab()->leaderboard()->isVisible();
            }));
            settle();
            saveScreenshot(navigator.get(), QStringLiteral("clients_reports_leaderboard"), lang, w);
            screen->shopsTab()->leaderboard()->openDetails(SeededBusiness::kBehind);
            ASSERT_TRUE(waitUntil([&] {
                return screen->shopsTab()->dashboard() && screen->shopsTab()->dashboard()->refreshCount() >= 1;
            }));
            settle();
            // Compares two booleans: the ledger must be missing on the phone and present on the
            // desktop.
            EXPECT_EQ(screen->shopsTab()->dashboard()->ledger() == nullptr, shot.device != nullptr);
            saveScreenshot(navigator.get(), QStringLiteral("clients_reports_shop"), lang, w);
            savePage(screen->shopsTab()->dashboard(), "shop_dashboard_scroll", QStringLiteral("clients_reports_shop_page"),
                     lang, w);

            screen->showTab(2);
            ASSERT_TRUE(waitUntil([&] { return screen->riskTab() && screen->riskTab()->refreshCount() >= 1; }));
            settle();
            saveScreenshot(navigator.get(), QStringLiteral("clients_reports_risk_tab"), lang, w);
            // Destroys this pass's screen while its own language and form still hold, so the next
            // AppLook::use does not restyle an old one.
            navigator.reset();
        }
    }
}
