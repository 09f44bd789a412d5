#pragma once
// Column widths of a table that is at least as wide as its panel: each column keeps its
// minimum, and the width left over is shared in proportion to the minimums. When the
// minimums do not fit, they are the widths (the table scrolls sideways).

#include <numeric>
#include <vector>

namespace kiv {

inline std::vector<int> fitColumns(int available, const std::vector<int>& minimums)
{
    const int total = std::accumulate(minimums.begin(), minimums.end(), 0);
    if (total <= 0 || available <= total)
        return minimums;
    std::vector<int> widths;
    widths.reserve(minimums.size());
    int given = 0;
    for (std::size_t i = 0; i < minimums.size(); ++i) {
        // The last column takes the rounding left over, so the sum is exact.
        const int width = i + 1 == minimums.size()
                              ? available - given
                              : minimums[i] + int(double(available - total) * minimums[i] / total);
        widths.push_back(width);
        given += width;
    }
    return widths;
}

}  // namespace kiv
