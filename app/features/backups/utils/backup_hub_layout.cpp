/*
 * Derives the whole arrangement from its four inputs and keeps no state; `wide` is settled first
 * because the compact header depends on it, and the selector in turn depends on the header.
 */
#include "backup_hub_layout.h"

namespace kiv {

BackupHubLayout backupHubLayout(double contentWidth, bool phone, bool phoneLandscape, ScreenType screen)
{
    BackupHubLayout layout;
    layout.wide = contentWidth >= kBackupHubWideWidth;
    layout.phone = phone;
    layout.compactHeader = !layout.wide && phoneLandscape && screen != ScreenType::mobile;
    layout.slicerInHeader = layout.compactHeader;
    layout.headerStacked = screen == ScreenType::mobile;
    layout.showSubtitles = !phoneLandscape;
    layout.tabMargin = phoneLandscape ? 8 : 16;
    // On a phone the slicer sits in the header or above the panel, never both.
    if (!phone)
        layout.selector = BackupHubSelector::tabBar;
    else
        layout.selector = layout.compactHeader ? BackupHubSelector::none : BackupHubSelector::slicer;
    layout.swipeable = !phone;
    return layout;
}

}  // namespace kiv
