#pragma once
// Where the thumb of a segmented toggle stands, from -1 (the start edge) to +1 (the end edge),
// as a position on the left-to-right axis: 2i/(n-1)-1, centred with fewer than two options,
// mirrored right to left (where the first segment is on the right).

namespace kiv {

constexpr double toggleThumbPosition(int selectedIndex, int options, bool rightToLeft)
{
    if (options < 2)
        return 0.0;
    const double start = 2.0 * selectedIndex / (options - 1) - 1.0;
    return rightToLeft ? -start : start;
}

}  // namespace kiv
