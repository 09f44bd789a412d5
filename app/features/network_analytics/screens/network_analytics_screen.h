#pragma once
// The network analytics screen (/network_dashboard): the rail, a header, the global live bar of
// eight router figures and three tabs kept alive (General Dashboard, Accesspoints Activity, Users
// Activity) that change only through the strip or the jump from tab 1 to a user on tab 2. It owns
// only its tabs; the figures come from the router holder and the tabs load their own data.
// Every settled tab change, and the first frame, resume the router's monitoring. After the first
// frame it attaches the database to the fleet and, 300 ms later if still shown, makes the fleet's
// listeners reload.

#include "features/network_analytics/utils/network_live_bar.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace kiv {

class AppDatabase;
class GlassNavBar;
class KivTabControllerSlicer;
class LiveMetricCompactScope;
class LiveMetricTile;
class LiveMetricsBanner;
class LocaleProvider;
class LoopDetector;
class MikroTikApiService;
class ModemFleetService;
class Navigator;
class NetworkOpsJumpTarget;
class RouterConfigProvider;
class WakeableDelay;

class NetworkAnalyticsScreen : public QWidget {
    Q_OBJECT
public:
    // Opens the users activity tab with a user name as its search.
    using UserJump = std::function<void(const QString& username)>;

    struct Services {
        RouterConfigProvider& router;
        ModemFleetService& fleet;
        LoopDetector& loops;
        LocaleProvider& locale;
        Navigator& navigator;
        // Each may be missing (not registered): the screen then skips what needs it.
        MikroTikApiService* monitoring = nullptr;
        AppDatabase* database = nullptr;
        NetworkOpsJumpTarget* jumpTarget = nullptr;
    };
    // The bodies of tabs 1 and 2; tab 1 gets the user jump.
    struct Bodies {
        std::function<QWidget*(UserJump jump)> systemReports;
        std::function<QWidget*()> networkOperations;
    };

    NetworkAnalyticsScreen(Services services, Bodies bodies, int initialTab = 0, QWidget* parent = nullptr);
    ~NetworkAnalyticsScreen() override;

    int currentTab() const;
    int activeIndex() const { return m_activeIndex; }
    QWidget* tabBody(int index) const;
    class GeneralDashboardBody* dashboard() const { return m_dashboard; }
    const LiveBarArrangement& liveBarArrangement() const { return m_arrangement; }
    LiveMetricTile* tile(int index) const { return m_tiles.at(std::size_t(index)); }
    // What the user jump does (also handed to tab 1).
    void jumpToUser(const QString& username);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildHeader();
    void buildLiveBar();
    void applyTexts();
    void updateTiles();
    void relayout(bool force = false);
    void onTabChanged();
    void afterFirstFrame();

    RouterConfigProvider& m_router;
    ModemFleetService& m_fleet;
    LoopDetector& m_loops;
    LocaleProvider& m_locale;
    MikroTikApiService* m_monitoring;
    QPointer<AppDatabase> m_database;
    QPointer<NetworkOpsJumpTarget> m_jumpTarget;

    int m_activeIndex = 0;
    bool m_firstShown = false;
    // The wait before the fleet's reload; the screen's end cuts it short.
    std::shared_ptr<WakeableDelay> m_reloadWait;

    GlassNavBar* m_rail = nullptr;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_header = nullptr;
    QHBoxLayout* m_headerRow = nullptr;
    QLabel* m_headerIcon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    LiveMetricsBanner* m_band = nullptr;
    QVBoxLayout* m_bandSlot = nullptr;
    LiveMetricCompactScope* m_compactScope = nullptr;
    QWidget* m_regularScope = nullptr;
    QScrollArea* m_tilesScroll = nullptr;
    QWidget* m_tilesRow = nullptr;
    std::vector<LiveMetricTile*> m_tiles;
    QWidget* m_stripGap = nullptr;
    KivTabControllerSlicer* m_strip = nullptr;
    QStackedWidget* m_pages = nullptr;
    class GeneralDashboardBody* m_dashboard = nullptr;

    LiveBarArrangement m_arrangement;
    std::optional<std::pair<LiveBarArrangement, int>> m_placed;  // arrangement and header form
};

}  // namespace kiv
