#pragma once
// The layout rules of the shared tab strip: which of its three layouts a width and a tab count
// take, the strip's height, the least width of a tab on the scrolling track, and where the
// track scrolls to keep a tab in view.

#include <algorithm>
#include <cmath>

namespace kiv {

enum class SlicerLayout { wide, stacked, compactTrack };

// Narrow (a finite width under 560): stacked for at most four tabs, the scrolling track for more.
inline SlicerLayout slicerLayoutFor(double width, int tabCount)
{
    const bool narrow = std::isfinite(width) && width < 560;
    if (!narrow)
        return SlicerLayout::wide;
    return tabCount <= 4 ? SlicerLayout::stacked : SlicerLayout::compactTrack;
}

inline int slicerHeight(SlicerLayout layout, bool dense, bool hasStackedLabelSize)
{
    switch (layout) {
    case SlicerLayout::stacked:
        return dense ? (hasStackedLabelSize ? 54 : 44) : 60;
    case SlicerLayout::wide:
        return dense ? 42 : 54;
    case SlicerLayout::compactTrack:
        return dense ? 40 : 44;
    }
    return 54;
}

// Inner padding of the track on every side.
inline int slicerPadding(SlicerLayout layout) { return layout == SlicerLayout::wide ? 5 : 4; }

// (W − 10 − 6 × (n − 1)) / n, never below 0: the padding and border of the track, 6 between tabs.
inline double compactTrackMinTabWidth(double width, int tabCount)
{
    if (tabCount <= 0)
        return 0;
    return std::max(0.0, (width - 10 - 6.0 * (tabCount - 1)) / tabCount);
}

// The scroll offset that puts a tab (its start and width in track content coordinates) in the
// middle of a viewport of that width, clamped to the scroll range.
inline double revealOffset(double tabStart, double tabWidth, double viewportWidth, double maxOffset)
{
    const double centred = tabStart + tabWidth / 2 - viewportWidth / 2;
    return std::clamp(centred, 0.0, std::max(0.0, maxOffset));
}

}  // namespace kiv
