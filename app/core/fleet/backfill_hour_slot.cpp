/*
 * Sweeps over the start and stop seconds in time order to find an hour's peak.
 */
#include "backfill_hour_slot.h"

#include <algorithm>
#include <utility>

namespace kiv {

int BackfillHourSlot::peakConcurrent() const
{
    std::vector<std::pair<std::int64_t, int>> events;
    events.reserve(starts.size() + stops.size());
    for (std::int64_t s : starts)
        events.emplace_back(s, +1);
    for (std::int64_t s : stops)
        events.emplace_back(s, -1);
    // At equal seconds the ends come first.
    std::sort(events.begin(), events.end());
    // Pieces 0-10 and 10-20 sort to (0,+1), (10,-1), (10,+1), (20,-1), so the peak is 1.
    int open = 0;
    int peak = 0;
    for (const auto& [second, step] : events) {
        open += step;
        peak = std::max(peak, open);
    }
    return peak;
}

}  // namespace kiv
