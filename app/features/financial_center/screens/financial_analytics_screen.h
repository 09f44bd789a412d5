#pragma once
// The financial analytics of the money holder's year, pushed by the financial centre's Reports:
// the rail, a header (back, "Reports & Analytics", Refresh and the "Fiscal Year" badge; one row
// with the tab strip when a phone lies sideways, else the strip below) and three tabs: general
// performance, analysis and ratios, detailed transactions. Each tab is made when first shown. Any
// change of the money holder reads the year's ledger and rows once per turn of the event loop and
// hands them to the tab shown, which updates in place; a hidden tab takes the newest read when it
// is shown again. The ledger, the general matrix and the rows are
// read on a worker from the holder's lists of that moment; a read overtaken by a later one is
// dropped. The shops' names
// are read without following them. After the first frame, and from Refresh, it runs the shared
// refresh.

#include "core/domain/finance/analytics_row.h"
#include "core/domain/finance/annual_ledger_row.h"
#include "features/financial_center/utils/detailed_transactions.h"
#include "features/financial_center/utils/financial_ui_utils.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace kiv {

class AnalysisRatiosTab;
class ClientsProvider;
class DetailedTransactionsTab;
class FinancialProvider;
class GeneralPerformanceTab;
struct GeneralPerformanceMatrix;
class GlassNavBar;
class KivTabControllerSlicer;
class LocaleProvider;
class Navigator;

class FinancialAnalyticsScreen : public QWidget {
    Q_OBJECT
public:
    struct Services {
        FinancialProvider& finances;
        ClientsProvider& clients;
        LocaleProvider& locale;
        Navigator& navigator;
        // The LAN sync cycle of the shared refresh; none: no sync.
        FinancialUiUtils::Step syncNow;
    };
    explicit FinancialAnalyticsScreen(Services services, QWidget* parent = nullptr);

    int selectedYear() const { return m_year; }
    const std::vector<AnnualLedgerRow>& ledger() const { return m_ledger; }
    const std::vector<AnalyticsRow>& rows() const { return *m_rows; }
    int recomputeCount() const { return m_recomputes; }
    // Reads of the year taken from the worker (a dropped one does not count).
    int readsDelivered() const { return m_readsDelivered; }
    int refreshesDone() const { return m_refreshesDone; }

    int currentTab() const;
    void showTab(int index);
    GeneralPerformanceTab* generalTab() const { return m_general; }
    AnalysisRatiosTab* ratiosTab() const { return m_ratios; }
    DetailedTransactionsTab* detailedTab() const { return m_detailed; }
    QLabel* badge() const { return m_badge; }
    QLabel* title() const { return m_title; }
    QAbstractButton* backButton() const { return m_back; }
    QAbstractButton* refreshButton() const { return m_refresh; }
    KivTabControllerSlicer* strip() const { return m_strip; }
    bool isSingleRowHeader() const { return m_singleRow; }

    QCoro::Task<void> refresh();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyTexts();
    void scheduleRecompute();
    void recompute();
    void ensurePage(int index);
    QCoro::Task<void> readYear();
    // `prepared`: the detailed list's month as the worker split it out, if it asked for one.
    void handOut(std::optional<PreparedMonth> prepared);
    // Hands tab `index` the newest read if it is made and has not had it yet.
    void bringUpToDate(int index);
    void relayout();
    void applyForm(bool singleRow, bool compact);

    FinancialProvider& m_finances;
    ClientsProvider& m_clients;
    LocaleProvider& m_locale;
    Navigator& m_navigator;
    FinancialUiUtils::Step m_syncNow;
    int m_year;

    std::vector<AnnualLedgerRow> m_ledger;
    std::shared_ptr<const std::vector<AnalyticsRow>> m_rows = std::make_shared<const std::vector<AnalyticsRow>>();
    std::shared_ptr<const std::vector<int>> m_months = std::make_shared<const std::vector<int>>();
    std::shared_ptr<const GeneralPerformanceMatrix> m_matrix;
    QString m_matrixLanguage;
    // The tabs made that have not had the newest read (they were hidden when it came).
    std::array<bool, 3> m_stale{};
    std::optional<PreparedMonth> m_preparedForDetailed;
    int m_readsAsked = 0;
    int m_readsDelivered = 0;
    bool m_recomputeQueued = false;
    int m_recomputes = 0;
    bool m_firstShown = false;
    bool m_refreshing = false;
    int m_refreshesDone = 0;
    bool m_singleRow = false;
    bool m_formSet = false;
    bool m_compact = false;

    GlassNavBar* m_rail = nullptr;
    QWidget* m_header = nullptr;
    QVBoxLayout* m_headerColumn = nullptr;
    QHBoxLayout* m_titleRow = nullptr;
    QAbstractButton* m_back = nullptr;
    QLabel* m_title = nullptr;
    QAbstractButton* m_refresh = nullptr;
    QLabel* m_badge = nullptr;
    KivTabControllerSlicer* m_strip = nullptr;
    QStackedWidget* m_pages = nullptr;
    std::array<QWidget*, 3> m_holders{};
    GeneralPerformanceTab* m_general = nullptr;
    AnalysisRatiosTab* m_ratios = nullptr;
    DetailedTransactionsTab* m_detailed = nullptr;
};

}  // namespace kiv
