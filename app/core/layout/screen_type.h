#pragma once
// The width classes of the layout: below 600 logical pixels mobile, below 1,024 tablet, else
// desktop. Widgets ask with their view's width and re-lay out only when the class changes.

namespace kiv {

enum class ScreenType { mobile, tablet, desktop };

inline ScreenType screenTypeOf(double width)
{
    if (width < 600)
        return ScreenType::mobile;
    if (width < 1024)
        return ScreenType::tablet;
    return ScreenType::desktop;
}

}  // namespace kiv
