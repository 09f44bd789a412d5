#pragma once
// The Risk & Alerts tab of the shops' reports: how many shops fall in each collection-ratio
// bracket, which shops stopped trading, and the shop performance table, with an export of every
// shop's all-time figures. It reads the shops registry and changes nothing.
//
// A notification of the registry marks the figures stale; they are computed again once per turn
// of the event loop, and only while the tab is shown (a hidden tab catches up when shown). The
// zones and card types offered by the table are replaced only when their text changed.

#include "core/utils/latest_worker_job.h"
#include "features/clients_registry/utils/risk_classification_engine.h"
#include "features/clients_registry/widgets/risk_alerts/risk_performance_table.h"
#include "services/export_table.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <array>

class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;

namespace kiv {

class ClientsProvider;
class ShownRefresh;
class InactivityAlertsPanel;
class LocaleProvider;
class ResponsiveGrid;
class RiskSectionHeader;
class RiskSummaryCard;

class ClientsRiskAlertsTab : public QWidget {
    Q_OBJECT
public:
    ClientsRiskAlertsTab(ClientsProvider& clients, LocaleProvider& locale, QWidget* parent = nullptr);
    ~ClientsRiskAlertsTab() override;

    // The export menu's choice: both row lists are the texts of the last refresh's rows. A
    // failure shows a red message for 5 s; success shows nothing.
    QCoro::Task<void> exportAs(ExportFormat format);

    // ---- what is shown, for tests ----
    // How many refreshes were shown (each one's figures are made on a worker).
    int refreshCount() const { return m_shown; }
    const QStringList& zones() const { return m_zones; }
    const std::vector<std::int64_t>& cardTypes() const { return m_cardTypes; }
    // The 13 texts of each row of the last refresh (made when asked: a refresh only keeps the rows).
    ExportRows exportRows() const;
    // Total Shops, then 95%+ … Below 70% (the cards and the alerts are made in the first turns
    // after the tab shows).
    RiskSummaryCard* summaryCard(int i) const { return m_cards[std::size_t(i)]; }
    ResponsiveGrid* summaryGrid() const { return m_grid; }
    InactivityAlertsPanel* inactivityPanel() const { return m_panel; }
    RiskPerformanceTable* table() const { return m_table; }
    QPushButton* exportButton() const { return m_export; }
    QMenu* exportMenu() const { return m_exportMenu; }
    bool isPhoneLayout() const { return m_phone; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // One refresh's figures, made on a worker.
    struct Figures {
        std::size_t shopCount = 0;
        std::array<std::size_t, 5> bracketCounts{};
        InactivityBuckets buckets;
        std::vector<ShopRiskExportRow> exportRows;
        std::optional<RiskPerformanceTable::MadeRows> rows;
        std::shared_ptr<const ShopLedgerIndex> index;
        std::shared_ptr<const ShopRiskMetricsList> metrics;
        int year = 0;
    };

    void applyTexts();
    void refresh();
    void relayout();

    ClientsProvider& m_clients;
    LocaleProvider& m_locale;
    ShownRefresh* m_refresh;
    bool m_phone = false;

    QStringList m_zones;
    std::vector<std::int64_t> m_cardTypes;
    std::vector<ShopRiskExportRow> m_exportRows;
    QString m_settled;  // "Settled" in the language of the last refresh

    QScrollArea* m_scroll;
    QWidget* m_header;
    QLabel* m_title;
    QLabel* m_subtitle;
    RiskSectionHeader* m_distribution;
    RiskSectionHeader* m_inactive;
    RiskSectionHeader* m_performance;
    ResponsiveGrid* m_grid;
    std::array<RiskSummaryCard*, 6> m_cards{};  // made in the page's first turns, like the alerts
    InactivityAlertsPanel* m_panel = nullptr;  // made once the cards have shown
    QPushButton* m_export;
    QMenu* m_exportMenu;
    QAction* m_excel;
    QAction* m_csv;
    RiskPerformanceTable* m_table = nullptr;  // made once the cards and alerts have shown
    int m_shown = 0;
    // Last member: gone first, so no result arrives at a half-destroyed tab.
    LatestWorkerJob<Figures> m_figuresJob{this};
};

}  // namespace kiv
