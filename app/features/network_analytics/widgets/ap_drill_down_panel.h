#pragma once
// The history strip under the expanded row of the access-point comparison: the access point's
// data volume and peak users over the last 24 hours, 7 days, 30 days and this year, as bars
// scaled to the largest period. It reads the history once, when created, and keeps it while its
// row stays expanded; a failed read ends in the no-history text.

#include "core/domain/fleet/modem_fleet_stat.h"
#include "features/network_analytics/utils/ap_drill_down_history.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace kiv {

class AppDatabase;
class BusySpinner;
class LocaleProvider;
class ModemFleetService;

class ApDrillDownPanel : public QWidget {
    Q_OBJECT
public:
    // Without a database the panel shows the no-history text at once.
    ApDrillDownPanel(ModemFleetStat stat, AppDatabase* database, ModemFleetService& fleet, LocaleProvider& locale,
                     QWidget* parent = nullptr);
    ~ApDrillDownPanel() override;

    bool isLoading() const { return m_loading; }
    const std::optional<std::vector<ApDrillDownHistory::PeriodRow>>& rows() const { return m_rows; }
    // The texts of the grid's lines ("Last 24 Hours", "2.00 GB", "7 usr"), for tests.
    QStringList lineTexts() const;
    int loads() const { return m_loads; }

signals:
    void loaded();

private:
    QCoro::Task<void> load(QPointer<AppDatabase> database);
    void finish(std::optional<std::vector<ApDrillDownHistory::PeriodRow>> rows);
    void showRows();

    ModemFleetStat m_stat;
    ModemFleetService& m_fleet;
    LocaleProvider& m_locale;
    bool m_loading = true;
    int m_loads = 0;
    std::optional<std::vector<ApDrillDownHistory::PeriodRow>> m_rows;

    QLabel* m_title = nullptr;
    QWidget* m_loadingLine = nullptr;
    QLabel* m_noHistory = nullptr;
    QWidget* m_grid = nullptr;
    QVBoxLayout* m_gridLayout = nullptr;
    QStringList m_lineTexts;
};

}  // namespace kiv
