#pragma once
// How the backup hub is arranged for its size: both panels side by side from 1,100 logical pixels
// of content width (the width beside the navigation rail), else one panel at a time under a tab
// bar, or under the slicer on a phone preview (inside the header in a phone's landscape view of
// 600 or more, where the header is compact).

#include "core/layout/screen_type.h"

namespace kiv {

enum class BackupHubSelector { tabBar, slicer, none };

struct BackupHubLayout {
    bool wide = false;
    bool phone = false;
    bool compactHeader = false;    // one header row holding the slicer; no subtitles
    BackupHubSelector selector = BackupHubSelector::tabBar;  // above the tab view (narrow only)
    bool slicerInHeader = false;
    bool headerStacked = false;    // the Drive button under the titles (mobile width)
    bool swipeable = true;         // the tab view follows swipes
    bool showSubtitles = true;
    int tabMargin = 16;

    bool operator==(const BackupHubLayout&) const = default;
};

inline constexpr double kBackupHubWideWidth = 1100;

// `contentWidth`: the width beside the rail; `phone` and `phoneLandscape` as the preview gives
// them (never true in the normal window); `screen` from the view's width.
BackupHubLayout backupHubLayout(double contentWidth, bool phone, bool phoneLandscape, ScreenType screen);

}  // namespace kiv
