#pragma once
// The second tab of the network analytics screen: every access point of the fleet in one paged
// table (ten rows a page) with search, the AP view slicer (all, active, looped), the zone slicer,
// sorting by header, the three-year workbook export, and per row the drill-down, the connected
// users, the location and the radio restart. It rebuilds every 15 s while its tab shows and on
// each loop verdict; the rows are kept by their key and updated in place, so an open drill-down
// survives refreshes. Everything it computes comes from SystemReportsTable.

#include "core/domain/fleet/modem_fleet_stat.h"
#include "core/services/loop_detector.h"
#include "features/network_analytics/utils/system_reports_table.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace kiv {

class AppDatabase;
class ClientsProvider;
class ClockTicker;
class LocaleProvider;
class ModemFleetService;
class RbacProvider;
class RouterGateway;
class SystemReportTableRowWidget;
class VoucherProvider;

class SystemReportsBody : public QWidget {
    Q_OBJECT
public:
    using UserJump = std::function<void(const QString& username)>;
    struct Services {
        ModemFleetService& fleet;
        LoopDetector& loops;
        ClientsProvider& clients;
        VoucherProvider& vouchers;
        LocaleProvider& locale;
        RbacProvider& rbac;
        // The router session's current gateway; none while no session is registered.
        std::function<std::shared_ptr<RouterGateway>()> gateway;
        AppDatabase* database = nullptr;
    };
    static constexpr std::chrono::seconds kRefresh{15};

    SystemReportsBody(UserJump jump, Services services, QWidget* parent = nullptr);
    ~SystemReportsBody() override;

    bool isReady() const { return m_ready; }
    int rebuilds() const { return m_rebuilds; }
    SystemReportsTable::Sort sort() const { return m_sort; }
    int view() const { return m_view; }
    QString zone() const { return m_zone; }
    int requestedPage() const { return m_page; }
    const SystemReportsTable::Page& shownPage() const { return m_shown; }
    const std::vector<ModemFleetStat>& pageRows() const { return m_pageRows; }
    std::vector<SystemReportTableRowWidget*> rowWidgets() const;
    SystemReportTableRowWidget* rowWidget(const QString& key) const { return m_rows.value(key); }
    std::optional<QString> selectedMac() const;
    QSet<QString> restarting() const { return m_restarting; }
    QString emptyText() const;
    QString footerText() const;
    QStringList pageButtonTexts() const;
    bool showsError() const;

    // Scrolls the page until the widget (a row, its drill-down) shows.
    void scrollTo(QWidget* widget);

    QLineEdit* searchField() const { return m_search; }
    QPushButton* exportButton() const { return m_export; }
    QComboBox* zoneSlicer() const { return m_zoneBox; }
    QToolButton* headerButton(int column) const;
    class ApViewSlicer* viewSlicer() const { return m_viewSlicer; }
    QToolButton* pageButton(int index) const;

    // The restart of one access point (its row's button): asks, checks the right and the router,
    // runs and reports.
    QCoro::Task<void> restartAp(ModemFleetStat stat);
    QCoro::Task<void> exportExcel();

public slots:
    // Whether its tab is the one showing.
    void setActive(bool active);
    void rebuild();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildControlBar(QVBoxLayout* column, QWidget* page);
    void buildTableCard(QVBoxLayout* column, QWidget* page);
    void buildErrorPanel();
    void applyTexts();
    void rebuildTable();
    void syncZones();
    void placePageButtons(int index, int pages);
    void updateHeaders();
    void updateViewButtons();
    void fitTable();
    void relayout();
    bool phoneUi() const;
    void onHeaderClicked(int key);
    void setView(int view);
    void setPage(int page);
    void toggleSelection(const ModemFleetStat& stat);
    void openUsers(const ModemFleetStat& stat);
    void openLocation(const ModemFleetStat& stat);
    QColor healthColour(int score) const;

    UserJump m_jump;
    Services m_s;
    std::unique_ptr<ClockTicker> m_refresh;

    // The table's state, kept while the user switches tabs.
    bool m_visible = true;
    bool m_ready = false;
    bool m_firstShown = false;
    QString m_searchText;
    SystemReportsTable::Sort m_sort;
    int m_page = 0;
    QString m_zone = SystemReportsTable::kAllZones;
    LoopStatus m_loopStatus = LoopStatus::clear;
    LoopSignal m_loopSignal;
    int m_view = SystemReportsTable::allAps;
    std::optional<ModemFleetStat> m_selected;
    QSet<QString> m_restarting;
    int m_rebuilds = 0;
    SystemReportsTable::Page m_shown;
    std::vector<ModemFleetStat> m_pageRows;
    QStringList m_zones;

    QStackedWidget* m_stack = nullptr;
    QWidget* m_content = nullptr;
    QWidget* m_controlBar = nullptr;
    QHBoxLayout* m_barRow = nullptr;
    QLabel* m_barIcon = nullptr;
    QHBoxLayout* m_cardHead = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QLabel* m_live = nullptr;
    QLineEdit* m_search = nullptr;
    QPushButton* m_export = nullptr;
    QScrollArea* m_scroll = nullptr;
    QLabel* m_cardTitle = nullptr;
    QLabel* m_sortHint = nullptr;
    class ApViewSlicer* m_viewSlicer = nullptr;
    QWidget* m_zoneSlicer = nullptr;
    QLabel* m_zoneLabel = nullptr;
    QComboBox* m_zoneBox = nullptr;
    std::vector<class ReportPill*> m_legend;
    QScrollArea* m_wide = nullptr;
    QWidget* m_table = nullptr;
    std::vector<QToolButton*> m_headers;  // one per column, null for "#" ... see headerButton
    std::vector<int> m_headerKeys;
    QVBoxLayout* m_rowsLayout = nullptr;
    QHash<QString, SystemReportTableRowWidget*> m_rows;
    QLabel* m_empty = nullptr;
    QLabel* m_footer = nullptr;
    QWidget* m_pager = nullptr;
    QHBoxLayout* m_pagerLayout = nullptr;
    std::vector<QToolButton*> m_pageButtons;
    QLabel* m_errorText = nullptr;
    QLabel* m_errorTitle = nullptr;
    QPushButton* m_retry = nullptr;
    std::optional<int> m_placedForm;  // 0 desktop, 1 narrow window, 2 phone preview
};

}  // namespace kiv
