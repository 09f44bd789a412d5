#pragma once
// What the system management hub computes: the eight live box values from the router figures,
// how the tiles and the module cards are arranged for a width, and which way each module card
// opens for the active user.

#include <QString>

#include <vector>

namespace kiv {

class AppStrings;

// The router figures the live band reads (the values the router holder relays to phones).
struct HubLiveFigures {
    bool connected = false;
    double cpuPct = 0;
    double ramPct = 0;
    qint64 uptimeSec = 0;
    int liveUsers = 0;
    int activeModems = 0;
    int totalModems = 0;
    double bandwidthMbps = 0;
    int dhcpActive = 0;
    int dhcpTotal = 0;
    int failedConn = 0;
};

struct HubLiveBoxes {
    QString cpu;
    QString dhcp;
    QString failedLogins;
    QString accessPoints;
    QString ram;
    QString throughput;
    QString uptime;
    QString liveUsers;
    double dhcpFraction = 0;
    double ramFraction = 0;
    bool dhcpAlert = false;
    bool ramAlert = false;
    bool uptimeStable = false;
};

HubLiveBoxes buildHubLiveBoxes(const HubLiveFigures& figures, const AppStrings& strings);

// One live tile as the band draws it, in the band's fixed order.
struct HubLiveTile {
    QString key;
    QString icon;
    QString label;
    QString value;
    QString caption;
    bool isLive = false;
    bool isWarning = false;
    bool showBar = false;
    double barValue = 0;
    bool barAlert = false;  // red instead of the tile's own bar colour
};

std::vector<HubLiveTile> hubLiveTiles(const HubLiveBoxes& boxes, const AppStrings& strings);

// How the eight tiles stand in the band's width.
struct HubTileArrangement {
    int columns = 8;
    int spacing = 10;
    int tileHeight = 90;
    bool compact = false;
    friend bool operator==(const HubTileArrangement&, const HubTileArrangement&) = default;
};

HubTileArrangement hubTileArrangement(double bandWidth, bool phone, bool phoneLandscape);

// How the module cards stand in the content width (right of the rail).
struct HubCardArrangement {
    // Wide: header and band stay put and only the card grid scrolls.
    bool onlyGridScrolls = false;
    int columns = 4;
    int spacing = 16;
    // Wide: cells 2.4 times as wide as high; else a fixed card height.
    double widthPerHeight = 0;
    int cardHeight = 0;
    friend bool operator==(const HubCardArrangement&, const HubCardArrangement&) = default;
};

HubCardArrangement hubCardArrangement(double contentWidth);
// The card height for a column width under the arrangement.
int hubCardHeight(const HubCardArrangement& arrangement, double columnWidth);

enum class HubModule { networkAnalytics, cardsHub, networkSettings, uad, ssh, backupCenter, onlineVending };

// The seven cards in their fixed order.
const std::vector<HubModule>& hubModules();

// Who taps a card.
struct HubViewer {
    bool owner = false;
    bool delegateSignedIn = false;
    bool canActCreateBackups = false;
    bool canActDeleteBackups = false;
};

struct HubCardOpen {
    enum class Kind {
        guardedRoute,  // the named route through the route guard
        directPage,    // the module's page, with no check at the card
        accessDenied,
    };
    Kind kind = Kind::accessDenied;
    QString route;  // guardedRoute only
    friend bool operator==(const HubCardOpen&, const HubCardOpen&) = default;
};

HubCardOpen hubCardOpen(HubModule module, const HubViewer& viewer);

struct HubCardText {
    QString key;
    QString icon;
    QString title;
    QString subtitle;
    QString badge;  // empty: none
};

HubCardText hubCardText(HubModule module, const AppStrings& strings, bool owner, bool previewDevice);

}  // namespace kiv
