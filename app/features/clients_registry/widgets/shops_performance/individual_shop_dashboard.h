#pragma once
// One shop's dashboard, shown by the Shops Performance tab in place of its leaderboard: a header
// (back, the initial, the name and the shop's details), the shop's monthly performance matrix,
// its Trend and Sales by Card Type for the current year and, outside the phone layout, its
// ledger. The card types offered are those of the registry when the dashboard opened: a type
// first sold meanwhile is offered once the dashboard is opened again.
//
// A notification of the registry marks it stale; it is drawn again once per turn of the event
// loop while shown (the ledger keeps its month), its figures and entries computed on a worker
// over the registry's lists as they were (a result overtaken by a newer request is dropped).

#include "core/domain/finance/monthly_performance_matrix.h"
#include "core/domain/shops/shop.h"
#include "core/domain/shops/shop_transaction.h"
#include "core/utils/latest_worker_job.h"
#include "features/clients_registry/utils/report_dashboard.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

class QLabel;
class QToolButton;

namespace kiv {

class ClientsProvider;
class ShownRefresh;
class StepsInTurns;
class DashboardCharts;
class LocaleProvider;
class MonthlyPerformanceMatrixWidget;
class UnifiedTransactionLedger;

class IndividualShopDashboard : public QWidget {
    Q_OBJECT
public:
    IndividualShopDashboard(ClientsProvider& clients, LocaleProvider& locale, Shop shop, bool phone, bool phoneLandscape,
                            std::function<void()> back, QWidget* parent = nullptr);

    QCoro::Task<void> chooseCardTypes();

    // The avatar's letter: the trimmed name's first character in upper case, "?" without one.
    static QString initialOf(const QString& name);
    // "ID: <serial> • <zone> • <address>", then the owner and phone; joined on one line when
    // `oneLine`.
    static QStringList detailLines(const Shop& shop, bool oneLine);

    // ---- what is shown, for tests ----
    const Shop& shop() const { return m_shop; }
    // How many computed figures reached the matrix, the charts and the ledger.
    int refreshCount() const { return m_shown; }
    const std::vector<std::int64_t>& cardTypes() const { return m_cardTypes; }
    // Made in the turn after the matrix shows.
    DashboardCharts* charts() const { return m_charts; }
    MonthlyPerformanceMatrixWidget* matrix() const { return m_matrix; }
    UnifiedTransactionLedger* ledger() const { return m_ledger; }
    QToolButton* backButton() const { return m_back; }
    QString initialText() const;
    QStringList detailTexts() const;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();

    // The matrix, the charts' figures and the shop's own entries of one refresh.
    struct Figures {
        MonthlyPerformanceMatrix matrix;
        DashboardFigures dashboard;
        std::vector<ShopTransaction> own;
    };

    ClientsProvider& m_clients;
    LocaleProvider& m_locale;
    Shop m_shop;
    bool m_phone;
    std::vector<std::int64_t> m_cardTypes;
    ShownRefresh* m_refresh;
    StepsInTurns* m_showing;
    LatestWorkerJob<Figures> m_figuresJob{this};
    int m_shown = 0;

    QToolButton* m_back;
    QLabel* m_avatar;
    QLabel* m_name;
    std::vector<QLabel*> m_details;
    MonthlyPerformanceMatrixWidget* m_matrix;
    DashboardCharts* m_charts = nullptr;  // made in the page's second turn
    UnifiedTransactionLedger* m_ledger = nullptr;
};

}  // namespace kiv
