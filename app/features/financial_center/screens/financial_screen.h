#pragma once
// The financial centre (/financial_center): the rail, the finance header (Settings, Reports,
// Refresh), the balance carried into the month and the live closing balance, three tiers of key
// figures (year to date, the month, today) and the Add Income and Add Expense buttons (first on a
// phone, last elsewhere). It reads the money, shops, session and language holders it is given:
// any change of theirs recomputes the figures once per turn of the event loop and updates the
// tiles in place; a spinner stands in while the money holder's sources have not all answered.
// After the first frame, from Refresh and from F5 it runs the shared refresh.

#include "core/utils/latest_worker_job.h"
#include "features/financial_center/utils/dashboard_kpis.h"
#include "features/financial_center/utils/financial_ui_utils.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <array>
#include <functional>

class QAbstractButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace kiv {

class ApprovalService;
class ClientsProvider;
class FinancialActionButton;
class FinancialKpiTile;
class FinancialProvider;
class FinancialTierHeader;
class FinancialTileRow;
class GlassNavBar;
class LocaleProvider;
class Navigator;
class RbacProvider;
class UnifiedTopActionBar;

class FinancialScreen : public QWidget {
    Q_OBJECT
public:
    struct Services {
        FinancialProvider& finances;
        ClientsProvider& clients;
        RbacProvider& rbac;
        LocaleProvider& locale;
        ApprovalService& approvals;
        Navigator& navigator;
        // The LAN sync cycle of the shared refresh; none: no sync.
        FinancialUiUtils::Step syncNow;
        // The page that Reports pushes; none: Reports does nothing.
        std::function<QWidget*()> analyticsPage;
    };

    enum Tile {
        opening,
        closing,
        annualIncome,
        annualDues,
        annualExpenses,
        annualProfit,
        monthIncome,
        monthDues,
        monthExpenses,
        monthProfit,
        todayIncome,
        todayExpenses,
        tileCount
    };

    explicit FinancialScreen(Services services, QWidget* parent = nullptr);

    const DashboardKpis& kpis() const { return m_kpis; }
    // How many recomputes reached the tiles (one per turn of the event loop with changes at most).
    int recomputeCount() const { return m_recomputes; }
    // Whether figures are still to reach the tiles.
    bool isRecomputing() const { return m_recomputeQueued || m_kpiJob.isBusy(); }
    FinancialKpiTile* tile(Tile tile) const { return m_tiles[std::size_t(tile)]; }
    FinancialActionButton* addIncomeButton() const { return m_addIncome; }
    FinancialActionButton* addExpenseButton() const { return m_addExpense; }
    QAbstractButton* settingsButton() const { return m_settings; }
    QAbstractButton* reportsButton() const { return m_reports; }
    QAbstractButton* refreshButton() const { return m_refresh; }
    bool isShowingSpinner() const;
    // Whether the actions stand first (the phone form).
    bool actionsFirst() const { return m_actionsFirst; }
    int refreshesDone() const { return m_refreshesDone; }
    bool isRefreshing() const { return m_refreshing; }

    // The shared refresh (Refresh, F5, the first frame); a press while one runs is ignored.
    QCoro::Task<void> refresh();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildHeader();
    void buildBody();
    void applyTexts();
    void applyHeaderTexts();
    void scheduleRecompute();
    void recompute();
    void applyTiles();
    void updateActions();
    void relayout(bool force = false);
    QCoro::Task<void> openSettings();
    QCoro::Task<void> openAddIncome();
    QCoro::Task<void> openAddExpense();

    FinancialProvider& m_finances;
    ClientsProvider& m_clients;
    RbacProvider& m_rbac;
    LocaleProvider& m_locale;
    ApprovalService& m_approvals;
    Navigator& m_navigator;
    FinancialUiUtils::Step m_syncNow;
    std::function<QWidget*()> m_analyticsPage;

    DashboardKpis m_kpis;
    // The figures are computed on a worker; the newest request wins.
    LatestWorkerJob<DashboardKpis> m_kpiJob{this};
    bool m_recomputeQueued = false;
    int m_recomputes = 0;
    bool m_firstShown = false;
    bool m_refreshing = false;
    int m_refreshesDone = 0;
    // The layout form: phone preview, lying sideways, the mobile width class.
    struct Form {
        bool phone = false;
        bool landscape = false;
        bool mobile = false;
        bool operator==(const Form&) const = default;
    };
    Form m_form;
    bool m_formSet = false;
    bool m_actionsFirst = false;

    GlassNavBar* m_rail = nullptr;
    QVBoxLayout* m_column = nullptr;
    UnifiedTopActionBar* m_header = nullptr;
    QAbstractButton* m_settings = nullptr;
    QAbstractButton* m_reports = nullptr;
    QAbstractButton* m_refresh = nullptr;
    QStackedWidget* m_body = nullptr;
    QWidget* m_spinnerPage = nullptr;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_content = nullptr;
    QWidget* m_actions = nullptr;
    FinancialActionButton* m_addIncome = nullptr;
    FinancialActionButton* m_addExpense = nullptr;
    FinancialTileRow* m_anchorRow = nullptr;
    std::array<FinancialTierHeader*, 3> m_tierHeaders{};
    std::array<FinancialTileRow*, 3> m_tierRows{};
    std::array<FinancialKpiTile*, tileCount> m_tiles{};
};

}  // namespace kiv
