#pragma once
// A list of dated entries (each with `id` and `date`) and the LocalStamp of each, both shared and
// never changed once made: a holder takes a new one by swapping two pointers, however long the
// history. Made where the rows are read, off the UI thread.

#include "core/utils/list_view.h"
#include "core/utils/local_stamp.h"

#include <memory>
#include <utility>
#include <vector>

namespace kiv {

template <typename T>
struct StampedList {
    ListView<T> items = std::make_shared<const std::vector<T>>();
    std::shared_ptr<const std::vector<LocalStamp>> stamps = std::make_shared<const std::vector<LocalStamp>>();

    // `fresh` with its stamps, taken over from `previous` where an entry of the same id and
    // instant stands at the same place (give or take the one added or removed before it): reading
    // a local time's fields is the costly part of tens of thousands of entries, and a list read
    // after one write differs from the one before it in one place.
    static StampedList of(std::vector<T> fresh, const StampedList& previous)
    {
        const std::vector<T>& before = *previous.items;
        const std::vector<LocalStamp>& beforeStamps = *previous.stamps;
        std::vector<LocalStamp> stamps;
        stamps.reserve(fresh.size());
        std::size_t j = 0;
        auto same = [&](std::size_t at, const T& item) {
            return at < before.size() && before[at].id == item.id && before[at].date == item.date;
        };
        for (const T& item : fresh) {
            if (same(j, item)) {
                stamps.push_back(beforeStamps[j++]);
            } else if (same(j + 1, item)) {
                // The one before it went.
                j += 1;
                stamps.push_back(beforeStamps[j++]);
            } else {
                // New (or moved): read afresh; the previous list keeps its place.
                stamps.push_back(LocalStamp::of(item.date));
            }
        }
        return {std::make_shared<const std::vector<T>>(std::move(fresh)),
                std::make_shared<const std::vector<LocalStamp>>(std::move(stamps))};
    }
};

}  // namespace kiv
