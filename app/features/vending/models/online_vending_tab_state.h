#pragma once
// The state of the online vending page: the package configurations and the digest of the online
// sales (both watched, told to the page once per event-loop turn), the pool's stock counts (read
// at open, on refresh, after each sandbox test and each generation), whether the vending API
// listens, the online-selling incomes of the financial centre (counted on a worker), and the
// three actions that write: the sandbox test, the pricing save and the pool generation.
//
// The three actions are refused while a delegate is signed in (the no-permission text, nothing
// written). A sandbox test that sells a card leaves an audit row naming who ran it. Every step
// after a wait checks that the state still lives; the sale, the save and the run go on and are
// recorded even when the page was closed meanwhile.

#include "features/vending/models/online_inventory_model.h"
#include "features/vending/models/online_sales_digest.h"
#include "features/vending/utils/online_vending_rules.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace kiv {

class FinancialProvider;
class LocalDataRepository;
class LocaleProvider;
class OnlineFulfillmentEngine;
class ProductionEngineService;
class RbacProvider;
class VendingApiDaemon;
class VoucherProvider;
class WatchedQueryBase;
struct OnlineFulfillmentResult;

class OnlineVendingTabState : public QObject {
    Q_OBJECT
public:
    static inline const QString kSandboxSender = QStringLiteral("JAIB-WALLET");
    static inline const QString kSampleMessage =
        QStringLiteral("تم استلام مبلغ 95 ر.ي من 771234567 رقم الحوالة 9928172");
    static inline const QString kSandboxSaleAction = QStringLiteral("VENDING_SANDBOX_SALE");

    using ProductionFactory = std::function<std::shared_ptr<ProductionEngineService>()>;
    struct Services {
        std::shared_ptr<LocalDataRepository> repository;
        OnlineFulfillmentEngine& engine;
        VendingApiDaemon& daemon;
        FinancialProvider& finances;
        VoucherProvider& vouchers;
        RbacProvider& rbac;
        LocaleProvider& locale;
        // Made at the first generation and kept for the page's life.
        ProductionFactory production;
    };

    // What an action leaves for the page: a floating text (none when empty), green or red, and
    // whether its dialog closes.
    struct Outcome {
        QString text;
        bool success = false;
        bool done = false;
    };

    explicit OnlineVendingTabState(Services services, QObject* parent = nullptr);
    ~OnlineVendingTabState() override;

    const std::vector<OnlinePackageConfigRecord>& configs() const { return m_configs; }
    const OnlineSalesDigest& sales() const { return m_sales; }
    const std::map<QString, std::int64_t>& stockCounts() const { return m_stock; }
    bool serverRunning() const { return m_serverRunning; }
    const OnlineIncomeFigures& incomes() const { return m_incomes; }
    bool simulating() const { return m_simulating; }
    bool generating() const { return m_generating; }
    std::vector<CardTemplate> templates() const;
    // One row per card template, in the templates' order.
    std::vector<OnlineInventoryRow> inventoryRows() const;
    QStringList activityLogs() const;
    // No delegate signed in.
    bool mayWrite() const;

    QCoro::Task<void> refreshStock();
    void checkPermissions();
    // The stock, then the API's state.
    QCoro::Task<void> refresh();

    // None for a blank text.
    QCoro::Task<std::optional<Outcome>> simulateIncomingSms(QString text);
    QCoro::Task<Outcome> savePricing(CardTemplate cardTemplate, QString costText, QString thresholdText, double openingPrice,
                                     std::int64_t openingThreshold);
    QCoro::Task<Outcome> generate(CardTemplate cardTemplate, QString quantityText);

signals:
    // The page's data changed (at most once per event-loop turn).
    void changed();
    // A sandbox test or a generation started or ended.
    void busyChanged();
    // The engine reported a result: its activity log has new lines.
    void logChanged();

private:
    void scheduleChanged();
    void countIncomes();
    std::shared_ptr<ProductionEngineService> production();

    Services m_services;
    std::vector<WatchedQueryBase*> m_queries;
    std::vector<OnlinePackageConfigRecord> m_configs;
    OnlineSalesDigest m_sales;
    std::map<QString, std::int64_t> m_stock;
    OnlineIncomeFigures m_incomes;
    int m_incomeRun = 0;
    bool m_serverRunning = false;
    bool m_simulating = false;
    bool m_generating = false;
    bool m_changePending = false;
    std::shared_ptr<ProductionEngineService> m_production;
};

}  // namespace kiv
