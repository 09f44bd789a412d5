// The general dashboard over a seeded business on a stopped clock: the first refresh with its
// gaps and the live count, the period cache (fresh at once, stale refetched with the spinner),
// overtaken refreshes, the retries while empty, the one prefetch, the hidden tab, the loop alarm
// from the detector's current verdict, and closing while a fetch is pending.

#include "analytics_fixture.h"

#include "core/locale/locale_provider.h"
#include "features/network_analytics/widgets/gd_metric_card.h"
#include "features/network_analytics/widgets/general_dashboard_body.h"
#include "features/network_analytics/widgets/pulsing_dot.h"
#include "features/network_analytics/widgets/trend_bar_chart.h"
#include "widgets/busy_spinner.h"

#include <QAbstractButton>
#include <QLabel>

namespace kiv::test {
namespace {

class GeneralDashboard : public AnalyticsFixture<> {
protected:
    void SetUp() override
    {
        AnalyticsFixture::SetUp();
        PulsingDot::setAnimationsEnabled(false);
        GeneralDashboardBody::setAnimationsEnabled(false);
    }
    void TearDown() override
    {
        body.reset();
        AnalyticsFixture::TearDown();
    }
    // The body shown at a desktop size, its first refresh answered.
    GeneralDashboardState& open()
    {
        body = std::make_unique<GeneralDashboardBody>(fleet(), LoopDetector::instance(), locale);
        body->resize(1100, 800);
        body->show();
        settle();
        EXPECT_TRUE(QTest::qWaitFor([this] { return body->state().fetchCount() > 0; }, 5000));
        EXPECT_TRUE(idle(body->state()));
        settle();
        return body->state();
    }
    void tap(const char* key)
    {
        QTest::mouseClick(findByKey<QAbstractButton>(body.get(), QString::fromLatin1(key)), Qt::LeftButton);
    }
    bool spinnerShown() const { return findByKey<BusySpinner>(body.get(), QStringLiteral("gd_spinner"))->isVisible(); }

    LocaleProvider locale;
    std::unique_ptr<GeneralDashboardBody> body;
};

std::vector<bool> slice(const std::vector<bool>& v, int from, int to)
{
    return std::vector<bool>(v.begin() + from, v.begin() + to);
}

// Four live loop polls with a flood on ether3 at `ratio` of its packets.
void flood(double ratio)
{
    static std::int64_t packets = 0;
    static std::int64_t broadcasts = 0;
    for (int i = 0; i < 2; ++i) {
        packets += 10'000;
        broadcasts += std::int64_t(10'000 * ratio);
        RouterRow row = RouterRow::object();
        row["name"] = "ether3";
        row["rx-packet"] = std::to_string(packets);
        row["rx-broadcast"] = std::to_string(broadcasts);
        LoopDetector::instance().poll({row});
    }
}

TEST_F(GeneralDashboard, FirstRefreshShowsTheDayWithItsGapsAndTheLiveCount)
{
    attach(true);
    GeneralDashboardState& st = open();
    EXPECT_FALSE(st.loading());
    ASSERT_EQ(st.userBuckets().size(), 24u);
    // The console was off from 02:00 to 05:00: those hours are gaps in both series; the current
    // and later hours never are.
    EXPECT_EQ(slice(st.userGaps(), 1, 6), (std::vector<bool>{false, true, true, true, false}));
    EXPECT_EQ(slice(st.dataGaps(), 2, 5), (std::vector<bool>{true, true, true}));
    EXPECT_EQ(slice(st.userGaps(), 15, 24), std::vector<bool>(9, false));
    // The live count raised into the current hour: at least the sessions' users.
    double live = 0;
    for (const ModemFleetStat& row : fleet().getStats())
        live += double(row.users);
    EXPECT_GT(live, 0);
    EXPECT_GE(st.userBuckets()[15], live);
    EXPECT_GT(st.periodStats().uniqueUsers, 0);
    // The cards read it: a legend under the charts, access points counted, and the history kept
    // under wlan3's MAC counted with wlan3.
    auto* users = findByKey<GdMetricCard>(body.get(), QStringLiteral("gd_users_card"));
    EXPECT_TRUE(users->legend()->isVisible());
    EXPECT_EQ(findByKey<QLabel>(body.get(), QStringLiteral("gd_data_detail"))->text(),
              QStringLiteral("Access Points counted: %1").arg(fleet().getStats().size()));
    EXPECT_EQ(users->chart()->data().values, st.userBuckets());
    EXPECT_EQ(users->axisLabels().size(), 5);
}

TEST_F(GeneralDashboard, CachedPeriodShowsAtOnceAndAStaleOneIsFetchedWithTheSpinner)
{
    attach(true);
    GeneralDashboardState& st = open();
    step(st, 3000 + 4 * 400 + 200);  // the prefetch of the other three periods
    ASSERT_EQ(st.snaps().size(), 4u);
    const std::int64_t weekAt = st.snaps().at(GdSlicer::week).fetchedAt.toMSecsSinceEpoch();
    step(st, weekAt + 60'000 - clock.nowMs());

    const int fetches = st.fetchCount();
    tap("gd_pill_week");
    // Fetched 60 s ago: shown at once, refreshed silently.
    EXPECT_EQ(st.slicer(), GdSlicer::week);
    EXPECT_EQ(st.userBuckets().size(), 7u);
    EXPECT_FALSE(st.loading());
    EXPECT_FALSE(spinnerShown());
    ASSERT_TRUE(idle(st));
    EXPECT_EQ(st.fetchCount(), fetches + 1);
    EXPECT_FALSE(st.loading());
    EXPECT_GT(st.snaps().at(GdSlicer::week).fetchedAt.toMSecsSinceEpoch(), weekAt);

    const std::int64_t monthAt = st.snaps().at(GdSlicer::month).fetchedAt.toMSecsSinceEpoch();
    step(st, monthAt + 120'000 - clock.nowMs());
    tap("gd_pill_month");
    // Fetched 120 s ago: the cards empty, the spinner, a fetch.
    EXPECT_TRUE(st.userBuckets().empty());
    EXPECT_EQ(st.userTrend(), std::vector<double>(4, 0.0));
    EXPECT_TRUE(st.loading());
    EXPECT_TRUE(spinnerShown());
    ASSERT_TRUE(idle(st));
    settle();
    EXPECT_FALSE(st.loading());
    EXPECT_FALSE(spinnerShown());
    EXPECT_EQ(st.userBuckets().size(), 4u);
    // 1–7 March: the first week of the month had no history.
    EXPECT_TRUE(st.userGaps()[0]);
}

TEST_F(GeneralDashboard, TwoQuickTapsApplyTheLastAndCacheBoth)
{
    attach(true);
    GeneralDashboardState& st = open();
    ASSERT_EQ(st.snaps().size(), 1u);
    tap("gd_pill_week");
    tap("gd_pill_year");
    EXPECT_EQ(st.slicer(), GdSlicer::year);
    ASSERT_TRUE(idle(st));
    settle();
    EXPECT_EQ(st.userBuckets().size(), 12u);
    EXPECT_FALSE(st.loading());
    EXPECT_TRUE(st.snaps().count(GdSlicer::week));
    EXPECT_TRUE(st.snaps().count(GdSlicer::year));
    EXPECT_EQ(st.snaps().at(GdSlicer::week).userBuckets.size(), 7u);
    // January had no history: a gap; the months after March have not come yet.
    EXPECT_TRUE(st.userGaps()[0]);
    EXPECT_FALSE(st.userGaps()[1]);
    EXPECT_FALSE(st.userGaps()[5]);
}

TEST_F(GeneralDashboard, EmptyHistoryRetriesFiveTimesThenPrefetchesOnce)
{
    attach(false);
    GeneralDashboardState& st = open();
    EXPECT_EQ(st.fetchCount(), 1);
    // Every elapsed hour is a gap before any history exists.
    EXPECT_EQ(slice(st.userGaps(), 0, 15), std::vector<bool>(15, true));
    step(st, 2000);
    EXPECT_EQ(st.fetchCount(), 6);  // five retries, 300 ms apart
    EXPECT_FALSE(st.prefetchStarted());
    step(st, 1500 + 3 * 400);
    EXPECT_TRUE(st.prefetchStarted());
    EXPECT_EQ(st.fetchCount(), 9);
    EXPECT_EQ(st.snaps().size(), 4u);
    step(st, 14'900 - (clock.nowMs() - startTime().toMSecsSinceEpoch()));
    EXPECT_EQ(st.fetchCount(), 9);  // once per lifetime; the next is the 15 s refresh
    step(st, 200);
    EXPECT_EQ(st.fetchCount(), 10);
}

TEST_F(GeneralDashboard, HiddenTabDoesNotRefreshAndRefreshesSilentlyWhenShown)
{
    attach(true);
    GeneralDashboardState& st = open();
    step(st, 5000);  // past the prefetch
    const int fetches = st.fetchCount();
    body->setActive(false);
    step(st, 31'000);
    fleet().forceRefreshAfterInit();
    settle();
    EXPECT_EQ(st.fetchCount(), fetches);

    bool spun = false;
    QObject::connect(&st, &GeneralDashboardState::changed, body.get(), [&] { spun = spun || st.loading(); });
    body->setActive(true);
    ASSERT_TRUE(idle(st));
    EXPECT_EQ(st.fetchCount(), fetches + 1);
    EXPECT_FALSE(spun);
    // Selected again, the fleet's revision refreshes with the spinner.
    fleet().forceRefreshAfterInit();
    EXPECT_TRUE(st.loading());
    ASSERT_TRUE(idle(st));
}

TEST_F(GeneralDashboard, LoopAlarmOpensWithTheDetectorsCurrentVerdict)
{
    attach(false);
    flood(0.6);
    ASSERT_EQ(LoopDetector::instance().lastStatus(), LoopStatus::critical);
    GeneralDashboardState& st = open();
    // An alarm already in force shows at once, with its culprit.
    EXPECT_TRUE(st.loopBannerShown());
    auto* banner = findByKey<QWidget>(body.get(), QStringLiteral("gd_loop_banner"));
    EXPECT_TRUE(banner->isVisible());
    EXPECT_TRUE(findByKey<QLabel>(body.get(), QStringLiteral("gd_loop_title"))->text().endsWith(QStringLiteral("BROADCAST STORM DETECTED")));
    EXPECT_EQ(findByKey<QLabel>(body.get(), QStringLiteral("gd_loop_chip"))->text(), QStringLiteral("ETHER 3  •  60 % broadcast"));

    QTest::mouseClick(findByKey<QAbstractButton>(body.get(), QStringLiteral("gd_loop_close")), Qt::LeftButton);
    EXPECT_FALSE(banner->isVisible());
    flood(0.3);  // a different level shows again
    EXPECT_EQ(st.loopStatus(), LoopStatus::warning);
    EXPECT_TRUE(banner->isVisible());
    EXPECT_TRUE(findByKey<QLabel>(body.get(), QStringLiteral("gd_loop_title"))->text().endsWith(QStringLiteral("NETWORK LOOP SUSPECTED")));
}

TEST_F(GeneralDashboard, ClosedWithAFetchPendingTouchesNothing)
{
    attach(true);
    body = std::make_unique<GeneralDashboardBody>(fleet(), LoopDetector::instance(), locale);
    body->show();
    ASSERT_TRUE(QTest::qWaitFor([this] { return body->state().pendingFetches() > 0; }, 5000));
    tap("gd_pill_year");
    body.reset();
    // The answers arrive for a state that is gone.
    settleDatabase();
    for (int i = 0; i < 80; ++i) {  // past the retries and the prefetch it would have run
        clock.advanceMs(50);
        settle();
    }
    settleDatabase();
    SUCCEED();
}

}  // namespace
}  // namespace kiv::test
