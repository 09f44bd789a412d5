/*
 * Works out which stretch of local time a slicer covers and relates moments and per-bucket data to
 * it. gdPeriod fixes start, end, bucket count and calendar edges; callers hand those values back
 * as separate arguments to the other functions, which keep no state. gdCurrentBucket and gdGapMask
 * both let hasEdgesFor choose between calendar edges and equal slices, and gdInjectLiveValues
 * writes to the bucket gdCurrentBucket finds.
 */
#include "dashboard_periods.h"

#include <algorithm>
#include <cstdint>

namespace kiv {

namespace {

constexpr std::int64_t kDaySeconds = 86'400;

QDateTime localMidnight(const QDate& date)
{
    return QDateTime(date, QTime(0, 0));
}

// An edge list of the wrong length is ignored and the caller falls back to equal slices. The match
// with bucketCount + 1 is what keeps the index i + 1 in range in gdGapMask.
bool hasEdgesFor(const std::optional<std::vector<QDateTime>>& edges, int bucketCount)
{
    return edges && int(edges->size()) == bucketCount + 1;
}

}  // namespace

int gdBucketCount(GdSlicer slicer)
{
    switch (slicer) {
    case GdSlicer::day:
        return 24;
    case GdSlicer::week:
        return 7;
    case GdSlicer::month:
        return 4;
    case GdSlicer::year:
        return 12;
    }
    // Reached for a value outside the enum; gdCurrentBucket answers -1 for a count of 0.
    return 0;
}

GdPeriod gdPeriod(GdSlicer slicer, const QDateTime& now)
{
    const QDateTime local = now.toLocalTime();
    const QDate today = local.date();
    GdPeriod p;
    p.bucketCount = gdBucketCount(slicer);
    switch (slicer) {
    case GdSlicer::day:
        p.start = localMidnight(today);
        p.end = p.start.addSecs(kDaySeconds);
        break;
    case GdSlicer::week: {
        // Sunday starts the week: Qt counts Monday 1 … Sunday 7.
        const int sinceSunday = today.dayOfWeek() % 7;
        // On a Wednesday sinceSunday is 3, so the start lies 259,200 seconds before today's
        // midnight; on a Sunday it is 0.
        p.start = localMidnight(today).addSecs(-sinceSunday * kDaySeconds);
        p.end = p.start.addSecs(7 * kDaySeconds);
        break;
    }
    case GdSlicer::month:
        p.start = localMidnight(QDate(today.year(), today.month(), 1));
        // Stepping from the 1st lets addMonths roll December into January of the next year.
        p.end = localMidnight(QDate(today.year(), today.month(), 1).addMonths(1));
        break;
    case GdSlicer::year:
        p.start = localMidnight(QDate(today.year(), 1, 1));
        p.end = localMidnight(QDate(today.year() + 1, 1, 1));
        break;
    }
    p.edges = gdCalendarEdges(slicer, p.start, p.end);
    return p;
}

std::optional<std::vector<QDateTime>> gdCalendarEdges(GdSlicer slicer, const QDateTime& start, const QDateTime& end)
{
    const QDate first = start.toLocalTime().date();
    switch (slicer) {
    case GdSlicer::month:
        // The last bucket runs from the 22nd to `end`, so it takes 7 days in a 28-day month and 10
        // in a 31-day one.
        return std::vector<QDateTime>{localMidnight(QDate(first.year(), first.month(), 1)),
                                      localMidnight(QDate(first.year(), first.month(), 8)),
                                      localMidnight(QDate(first.year(), first.month(), 15)),
                                      localMidnight(QDate(first.year(), first.month(), 22)), end};
    case GdSlicer::year: {
        std::vector<QDateTime> edges;
        for (int month = 1; month <= 12; ++month)
            edges.push_back(localMidnight(QDate(first.year(), month, 1)));
        // Twelve month starts plus `end` make the 13 edges that hasEdgesFor expects for 12
        // buckets.
        edges.push_back(end);
        return edges;
    }
    case GdSlicer::day:
    case GdSlicer::week:
        break;
    }
    return std::nullopt;
}

int gdCurrentBucket(int bucketCount, const std::optional<std::vector<QDateTime>>& edges, const QDateTime& start,
                    const QDateTime& now, const QDateTime& end)
{
    const std::int64_t s = start.toSecsSinceEpoch();
    const std::int64_t e = end.toSecsSinceEpoch();
    const std::int64_t n = now.toSecsSinceEpoch();
    // Rejecting s >= e here also keeps the division below from dividing by zero.
    if (bucketCount <= 0 || s >= e || n < s || n >= e)
        return -1;
    if (hasEdgesFor(edges, bucketCount)) {
        // Compares with the inner edges alone, as the range check has settled the outer two. On
        // the 10th of a month, edge 1 (the 8th) has passed and edge 2 (the 15th) has not, which
        // gives bucket 1.
        for (int i = 1; i <= bucketCount - 1; ++i)
            if (n < (*edges)[std::size_t(i)].toSecsSinceEpoch())
                return i - 1;
        return bucketCount - 1;
    }
    // Multiplies before dividing, or the integer quotient would be 0. At 13:30 with 24 buckets: 24
    // * 48,600 / 86,400 gives 13.
    return int(std::clamp<std::int64_t>(bucketCount * (n - s) / (e - s), 0, bucketCount - 1));
}

void gdInjectLiveValues(int bucketCount, const std::optional<std::vector<QDateTime>>& edges, const QDateTime& start,
                        const QDateTime& now, const QDateTime& end, std::vector<double>& users, double liveUsers)
{
    const int b = gdCurrentBucket(bucketCount, edges, start, now, end);
    // `users` may hold fewer entries than the period has buckets; the live count is then dropped.
    if (b < 0 || b >= int(users.size()))
        return;
    if (liveUsers > users[std::size_t(b)])
        users[std::size_t(b)] = liveUsers;
}

std::vector<bool> gdGapMask(const std::vector<bool>& hasData, const QDateTime& start, const QDateTime& end,
                            const std::optional<std::vector<QDateTime>>& edges, const QDateTime& now)
{
    const int count = int(hasData.size());
    if (count < 2)
        return {};
    const std::int64_t s = start.toMSecsSinceEpoch();
    const std::int64_t e = end.toMSecsSinceEpoch();
    const std::int64_t n = now.toMSecsSinceEpoch();
    const bool withEdges = hasEdgesFor(edges, count);
    std::vector<bool> mask(std::size_t(count), false);
    for (int i = 0; i < count; ++i) {
        // A bucket ends where the next one starts, so a moment exactly on that border counts it as
        // elapsed. Bucket 0 of a 24-bucket day ends 3,600,000 ms after the start.
        const std::int64_t bucketEnd = withEdges ? (*edges)[std::size_t(i) + 1].toMSecsSinceEpoch()
                                                 : s + (e - s) * (i + 1) / count;
        mask[std::size_t(i)] = !hasData[std::size_t(i)] && n >= bucketEnd;
    }
    return mask;
}

}  // namespace kiv
