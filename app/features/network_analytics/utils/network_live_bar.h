#pragma once
// The global live bar of the network analytics screen: its eight tiles from the router holder's
// figures, and how they stand in the width the bar gets.

#include "features/system_management/utils/system_hub_rules.h"

#include <QString>

#include <vector>

namespace kiv {

class AppStrings;

// What a tile's accent or bar colour means; the view maps it to a theme role.
enum class LiveTileTone { users, accessPoints, cpu, memory, network, throughput, uptime, alert };

struct LiveBarTile {
    QString key;
    QString icon;
    LiveTileTone accent = LiveTileTone::users;
    QString value;
    QString label;
    QString caption;
    bool isLive = false;
    bool isWarning = false;
    bool showBar = false;
    double barValue = 0;
    LiveTileTone barTone = LiveTileTone::memory;
};

// The eight tiles in their fixed order; `figures` are the router holder's (the same ones the
// system hub's band reads).
std::vector<LiveBarTile> networkLiveBarTiles(const HubLiveFigures& figures, const AppStrings& strings);

struct LiveBarArrangement {
    bool scrolls = false;  // one horizontally scrolling row of fixed-width tiles
    int tileWidth = 0;     // 0: the tiles share the width equally
    int gap = 10;
    bool compact = false;
    int tileHeight = 90;
    friend bool operator==(const LiveBarArrangement&, const LiveBarArrangement&) = default;
};

LiveBarArrangement liveBarArrangement(double width, bool phoneLayout, bool phoneLandscape);

// The height of a tile: 90 regular, 70 compact, 46 as the one-row form of a phone lying sideways.
int liveMetricTileHeight(bool compact, bool phoneLandscape);

}  // namespace kiv
