#pragma once
// What the phone's link strip and the link sheet's status line say for the client's state:
// the text, the icon's name and the colour. English in every language.

#include <QColor>
#include <QString>

namespace kiv {

class LanSyncClient;

struct LanSyncBannerView {
    QString text;
    QString icon;
    QColor colour;
};

// The strip at the top of every page.
LanSyncBannerView lanSyncStripView(const LanSyncClient& client);
// The sheet's status line (its icon is the title's).
LanSyncBannerView lanSyncSheetStatus(const LanSyncClient& client);
// Linked or syncing: the sheet offers "Sync Now" and shows the check mark.
bool lanSyncIsLinked(const LanSyncClient& client);

}  // namespace kiv
