// The dashboard's period figures read in one pass give what the summary and the total give read
// apart, over the seeded business: on clock hours, and from a start inside an hour (read apart).

#include "analytics_fixture.h"

#include "core/data/local/analytics_database.h"

namespace kiv::test {
namespace {

class PeriodFigures : public AnalyticsFixture<> {};

TEST_F(PeriodFigures, OnePassGivesTheSummaryAndTheTotalReadApart)
{
    attach(true);
    AnalyticsDatabase analytics(database());
    const QDateTime now = clock.now();
    std::vector<std::pair<QDateTime, QDateTime>> ranges;
    for (GdSlicer slicer : kGdSlicers) {
        const GdPeriod p = gdPeriod(slicer, now);
        ranges.emplace_back(p.start, p.end);
    }
    ranges.emplace_back(now.addDays(-40).addSecs(1800), now);  // hours from the start are not clock hours
    for (const auto& [from, to] : ranges) {
        SCOPED_TRACE(from.toString(Qt::ISODate).toStdString());
        const ApPeriodFigures together = sync(analytics.getPeriodFigures(from, to));
        EXPECT_EQ(together.summary, sync(analytics.getApPeriodSummary(from, to)));
        EXPECT_EQ(together.totalGb, sync(analytics.getFleetTotalDataGb(from, to)));
        EXPECT_GT(together.totalGb, 0);
        EXPECT_FALSE(together.summary.empty());
    }
}

}  // namespace
}  // namespace kiv::test
