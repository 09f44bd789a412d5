#pragma once
// The General Dashboard tab of the shops' reports: the monthly performance matrix of every shop
// (or of the zones picked with "Locations"), the year's Trend with its collection rate, and the
// Sales by Card Type in money or cards with a card filter, for the current calendar year. It
// reads the registry and changes nothing.
//
// A notification of the registry marks the figures stale; they are computed again once per turn
// of the event loop, and only while the tab is shown, on a worker over the registry's lists as
// they were (a result overtaken by a newer request is dropped). The zone and card-type lists are replaced,
// and their selection reset to everything, only when the registry's list changed; the user's
// narrowed selection survives every other change.

#include "core/domain/finance/monthly_performance_matrix.h"
#include "core/utils/latest_worker_job.h"
#include "features/clients_registry/utils/report_dashboard.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QStringList>
#include <QWidget>

class QPushButton;
class QScrollArea;

namespace kiv {

class ClientsProvider;
class ShownRefresh;
class StepsInTurns;
class DashboardCharts;
class LocaleProvider;
class MonthlyPerformanceMatrixWidget;

class ClientsGeneralDashboardTab : public QWidget {
    Q_OBJECT
public:
    ClientsGeneralDashboardTab(ClientsProvider& clients, LocaleProvider& locale, bool phone, QWidget* parent = nullptr);

    // The filter dialogs: Done replaces the selection.
    QCoro::Task<void> chooseLocations();
    QCoro::Task<void> chooseCardTypes();

    // ---- what is shown, for tests ----
    // How many computed figures reached the matrix and the charts.
    int refreshCount() const { return m_shown; }
    const QStringList& zones() const { return m_zones; }
    const QSet<QString>& selectedLocations() const { return m_selectedLocations; }
    const std::vector<std::int64_t>& cardTypes() const { return m_cardTypes; }
    DashboardCharts* charts() const { return m_charts; }
    MonthlyPerformanceMatrixWidget* matrix() const { return m_matrix; }
    QPushButton* locationsButton() const { return m_locations; }
    bool isPhoneLayout() const { return m_phone; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyTexts();
    void refresh();
    void redraw();

    // The matrix and the charts' figures of one refresh.
    struct Figures {
        MonthlyPerformanceMatrix matrix;
        DashboardFigures dashboard;
    };

    ClientsProvider& m_clients;
    LocaleProvider& m_locale;
    bool m_phone;
    ShownRefresh* m_refresh;
    StepsInTurns* m_showing;
    LatestWorkerJob<Figures> m_figuresJob{this};
    int m_shown = 0;

    QStringList m_zones;
    QSet<QString> m_selectedLocations;
    std::vector<std::int64_t> m_cardTypes;

    QScrollArea* m_scroll;
    MonthlyPerformanceMatrixWidget* m_matrix;
    QPushButton* m_locations;
    DashboardCharts* m_charts;
};

}  // namespace kiv
