#pragma once
// The calendar periods of the general dashboard and what it does with their buckets: the range
// and bucket edges of a slicer at a given local time, the live user count raised into the current
// bucket, and the mask of buckets that have fully elapsed without any recorded history.
//
// Day and week are fixed lengths (24 h and 7 × 24 h) from local midnight, cut into equal slices;
// month and year follow calendar edges. Across a daylight-saving change the day and week ranges
// stay whole multiples of 24 h, so they end an hour off the next calendar midnight.

#include "features/network_analytics/utils/gd_slicer.h"

#include <QDateTime>

#include <optional>
#include <vector>

namespace kiv {

struct GdPeriod {
    QDateTime start;
    QDateTime end;  // exclusive
    int bucketCount = 0;
    // Month and year: bucketCount + 1 edges; day and week: none (equal slices).
    std::optional<std::vector<QDateTime>> edges;
};

// 24, 7, 4 or 12.
int gdBucketCount(GdSlicer slicer);
// The period that holds `now` (local time).
GdPeriod gdPeriod(GdSlicer slicer, const QDateTime& now);
// The edges of a month or year period: the 1st, 8th, 15th, 22nd and the next month's 1st; or the
// twelve month starts and the next 1 January. None for day and week.
std::optional<std::vector<QDateTime>> gdCalendarEdges(GdSlicer slicer, const QDateTime& start, const QDateTime& end);

// The bucket that holds `now`, or -1 when `now` lies outside [start, end) or there is none.
int gdCurrentBucket(int bucketCount, const std::optional<std::vector<QDateTime>>& edges, const QDateTime& start,
                    const QDateTime& now, const QDateTime& end);
// Raises the current bucket of `users` to `liveUsers`; a live count never lowers a recorded peak.
void gdInjectLiveValues(int bucketCount, const std::optional<std::vector<QDateTime>>& edges, const QDateTime& start,
                        const QDateTime& now, const QDateTime& end, std::vector<double>& users, double liveUsers);
// True for every bucket that has ended by `now` and holds no recorded history; empty below two
// buckets. The current and future buckets are never gaps, nor is a bucket with a recorded zero.
std::vector<bool> gdGapMask(const std::vector<bool>& hasData, const QDateTime& start, const QDateTime& end,
                            const std::optional<std::vector<QDateTime>>& edges, const QDateTime& now);

}  // namespace kiv
