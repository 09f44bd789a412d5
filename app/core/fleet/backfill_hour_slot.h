#pragma once
// What the history backfill gathers for one access point and local hour: the GB that sessions
// not counted before spread into the hour, and the pieces of user sessions inside it, from which
// the hour's peak number of concurrent users follows.

#include <cstdint>
#include <vector>

namespace kiv {

struct BackfillHourSlot {
    double gb = 0.0;
    bool hasNewData = false;
    std::vector<std::int64_t> starts;  // epoch seconds, one per piece
    std::vector<std::int64_t> stops;   // same order

    // The most pieces open at once; a piece that ends in the second another begins does not
    // overlap it. 0 without pieces.
    int peakConcurrent() const;
};

}  // namespace kiv
