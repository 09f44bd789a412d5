#pragma once
// One access point as a row of the comparison table: status pill, zone chip, address, name, MAC,
// IP, live users, data, uptime (with its pill), the health ring, the network's loop ring and
// three buttons (location, connected users, radio restart). It computes nothing about the fleet:
// the screen hands it every value and updates it in place on each refresh, so that the drill-down
// panel under the selected row keeps its state.

#include "core/domain/fleet/modem_fleet_stat.h"
#include "core/services/loop_detector.h"

#include <QColor>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QWidget>

#include <chrono>
#include <optional>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace kiv {

class ApDrillDownPanel;
class AppStrings;
class BusySpinner;
class ElidedLabel;
class PulsingDot;
class ReportPill;
class ReportRing;

struct SystemReportRowInputs {
    ModemFleetStat stat;
    int rowNumber = 1;
    std::optional<QString> selectedMac;
    int healthScore = 0;
    QColor healthColor;
    QString healthLabel;
    std::chrono::seconds uptime{0};
    QString uptimeText;
    bool hasRealZone = false;
    LoopStatus loopStatus = LoopStatus::clear;
    LoopSignal loopSignal;
    QSet<QString> restartingMacs;
    // The restart needs the right to act on the router (disabled without it).
    bool mayRestart = true;
};

class SystemReportTableRowWidget : public QWidget {
    Q_OBJECT
public:
    // The width weights of the cells, shared with the screen's column headers.
    static constexpr int kActionsWidth = 110;
    static constexpr int kLeadWidth = 28;

    explicit SystemReportTableRowWidget(QWidget* parent = nullptr);
    ~SystemReportTableRowWidget() override;

    void setInputs(const SystemReportRowInputs& inputs, const AppStrings& s, const QDateTime& now);
    const SystemReportRowInputs& inputs() const { return m_inputs; }
    bool isSelected() const;

    // The panel shown under the row (owned by the row); none removes it.
    void setDrillDown(ApDrillDownPanel* panel);
    ApDrillDownPanel* drillDown() const { return m_drillDown; }

    QWidget* rowArea() const { return m_row; }
    QToolButton* locationButton() const { return m_location; }
    QToolButton* usersButton() const { return m_users; }
    QToolButton* restartButton() const { return m_restart; }
    BusySpinner* restartRing() const { return m_restartRing; }
    ReportPill* statusPill() const { return m_status; }
    ReportPill* uptimePill() const { return m_uptimePill; }
    ReportRing* healthRing() const { return m_health; }
    ReportRing* loopRing() const { return m_loop; }
    QString zoneText() const;
    QString dataText() const;
    QString numberText() const;

signals:
    void doubleTapped();
    void locationClicked();
    void usersClicked();
    void restartClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();

    SystemReportRowInputs m_inputs;
    QWidget* m_row = nullptr;
    QVBoxLayout* m_column = nullptr;
    QLabel* m_number = nullptr;
    ReportPill* m_status = nullptr;
    ReportPill* m_zone = nullptr;
    QLabel* m_noZone = nullptr;
    QLabel* m_address = nullptr;
    ElidedLabel* m_name = nullptr;
    ElidedLabel* m_mac = nullptr;
    ElidedLabel* m_ip = nullptr;
    PulsingDot* m_liveDot = nullptr;
    QLabel* m_userCount = nullptr;
    QLabel* m_data = nullptr;
    ReportPill* m_uptimePill = nullptr;
    QLabel* m_uptimePlain = nullptr;
    ReportRing* m_health = nullptr;
    ReportRing* m_loop = nullptr;
    QToolButton* m_location = nullptr;
    QToolButton* m_users = nullptr;
    QToolButton* m_restart = nullptr;
    BusySpinner* m_restartRing = nullptr;
    ApDrillDownPanel* m_drillDown = nullptr;
};

}  // namespace kiv
