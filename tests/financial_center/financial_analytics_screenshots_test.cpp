// Pictures of the financial analytics in the root view over the seeded business (eight shops, a
// year of shop sales, incomes and expenses with losses and dues), English and Arabic, desktop
// and the phone preview: each of its three tabs, reached from the financial centre's Reports.
// Saved only when KIV_SCREENSHOT_DIR names a folder; the layout checks hold either way.

#include "console/root_view_fixture.h"
#include "support/seeded_business.h"

#include "core/config/preferences.h"
#include "core/data/local/app_database.h"
#include "core/repositories/i_clients_repository.h"
#include "core/repositories/i_financial_repository.h"
#include "core/routing/app_routes.h"
#include "core/utils/clock.h"
#include "features/financial_center/models/detailed_transactions_model.h"
#include "features/financial_center/screens/financial_analytics_screen.h"
#include "features/financial_center/screens/financial_screen.h"
#include "features/financial_center/screens/tabs/detailed_transactions_tab.h"
#include "features/financial_center/screens/tabs/general_performance_tab.h"
#include "features/financial_center/widgets/general_performance_matrix_view.h"
#include "widgets/kiv_segmented_slicer.h"
#include "widgets/navigator.h"

#include <QAbstractButton>
#include <QTest>

namespace kiv::test {
namespace {

// Walks the running app to the analytics screen as an owner would and checks each picture's
// subject before saving it. SetUp fixes the time, starts the base fixture and only then seeds,
// because the stores come from getIt(). The test calls open() for each language and device, which
// signs in, starts the app and clicks through to the screen. It then steps through the tabs and
// returns to the financial centre. TearDown gives back the two settings that outlive a test, the
// slicer's animations and the clock.
class FinancialAnalyticsScreenshots : public RootViewFixture {
protected:
    void SetUp() override
    {
        // The seeding below is given this same moment, so the seeded dates and the app's idea of
        // today agree on every run.
        clock.setMs(QDateTime(QDate(2026, 6, 15), QTime(14, 30)).toMSecsSinceEpoch());
        setClock(&clock);
        RootViewFixture::SetUp();
        // The pictures show the tab strip at rest.
        KivSegmentedSlicer::setAnimationsEnabled(false);
        seedBusiness(getIt().get<AppDatabase>(), getIt().get<IClientsRepository>(), Preferences::instance(), clock.now());
        seedFinances(getIt().get<IFinancialRepository>(), clock.now());
    }
    void TearDown() override
    {
        // The base fixture is taken down while the fake clock is still installed. The clock is a
        // member of this object, so the pointer is cleared before the object goes.
        RootViewFixture::TearDown();
        KivSegmentedSlicer::setAnimationsEnabled(true);
        setClock(nullptr);
    }

    FinancialAnalyticsScreen* open(const QString& lang, bool phone)
    {
        SystemUser owner;
        owner.id = QStringLiteral("owner_1");
        owner.displayName = QStringLiteral("Ali");
        owner.role = SystemRole::owner();
        // The owner is signed in before the app starts, so the app comes up with an active user.
        RbacSession::setActiveUser(owner);
        startApp(lang, phone);
        app->navigator().pushNamed(routes::financialCenter);
        auto* centre = qobject_cast<FinancialScreen*>(app->navigator().currentWidget());
        EXPECT_TRUE(centre);
        // EXPECT_TRUE records a failure but carries on, so a missing centre has to return here
        // before it is dereferenced.
        if (!centre)
            return nullptr;
        EXPECT_TRUE(waitUntil([&] { return !centre->isShowingSpinner(); }, 20000));
        QTest::mouseClick(centre->reportsButton(), Qt::LeftButton);
        FinancialAnalyticsScreen* screen = nullptr;
        // The condition also stores the current widget in screen. Being on the right page is not
        // enough: one refresh must have finished, or the picture could show figures that are not
        // loaded yet.
        EXPECT_TRUE(waitUntil([&] {
            return (screen = qobject_cast<FinancialAnalyticsScreen*>(app->navigator().currentWidget())) != nullptr &&
                   screen->refreshesDone() >= 1;
        }));
        settle();
        return screen;
    }

    FakeClock clock;
};

TEST_F(FinancialAnalyticsScreenshots, EachTabInBothLanguagesAndDevices)
{
    // All four passes share one SetUp, so they picture the same seeded data. Only the language and
    // the device change, and open() starts the app again for each.
    for (bool phone : {false, true}) {
        for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ar")}) {
            SCOPED_TRACE(lang.toStdString() + (phone ? " phone" : " desktop"));
            const int width = phone ? 412 : 1280;
            FinancialAnalyticsScreen* screen = open(lang, phone);
            ASSERT_TRUE(screen);
            // A minimum width above the real one would mean content that is squeezed or cut off,
            // which matters most on the phone.
            EXPECT_LE(screen->minimumSizeHint().width(), screen->width());
            ASSERT_TRUE(screen->generalTab());
            // A total other than "0" shows that the seeded ledger reached the matrix, so the
            // picture is not of an empty table.
            EXPECT_NE(screen->generalTab()->matrixView()->matrix().totals[1].text, QStringLiteral("0"));
            saveScreenshot(app.get(), QStringLiteral("financial_analytics_general"), lang, width);
            screen->showTab(1);
            settle();
            saveScreenshot(app.get(), QStringLiteral("financial_analytics_ratios"), lang, width);
            screen->showTab(2);
            settle();
            ASSERT_TRUE(screen->detailedTab());
            EXPECT_GT(screen->detailedTab()->model()->rowCount(), 0);
            saveScreenshot(app.get(), QStringLiteral("financial_analytics_transactions"), lang, width);
            // Back to the financial centre.
            QTest::mouseClick(screen->backButton(), Qt::LeftButton);
            // The pass ends only when the centre is current again, which proves that the back
            // button leads there.
            EXPECT_TRUE(waitUntil([&] { return qobject_cast<FinancialScreen*>(app->navigator().currentWidget()); }));
        }
    }
}

}  // namespace
}  // namespace kiv::test
