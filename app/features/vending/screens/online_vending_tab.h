#pragma once
// The online vending page under its header: the metrics row, the income strip, the inventory
// table with its pricing and generation dialogs, and the live sales feed beside (or, on a mobile
// width, above) the SMS sandbox, in one scrolling column. It shows its state's figures and
// hands the three writing actions to it; F5 and the refresh button read the stock and the API's
// state again.

#include "features/vending/models/online_vending_tab_state.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <array>
#include <optional>

class QBoxLayout;
class QScrollArea;
class QVBoxLayout;

namespace kiv {

class LocaleProvider;
class OnlineGenerationDialog;
class OnlineIncomeStrip;
class OnlineInventoryModel;
class OnlineInventorySection;
class OnlineMetricCard;
class OnlinePricingDialog;
class OnlineSalesFeed;
class OnlineSalesFeedModel;
class OnlineSmsSandbox;
class ResponsiveGrid;

class OnlineVendingTab : public QWidget {
    Q_OBJECT
public:
    OnlineVendingTab(OnlineVendingTabState::Services services, QWidget* parent = nullptr);
    ~OnlineVendingTab() override;

    OnlineVendingTabState& state() const { return *m_state; }
    OnlineInventoryModel& inventory() const { return *m_inventory; }
    OnlineSalesFeedModel& feed() const { return *m_feed; }
    OnlineInventorySection* inventorySection() const { return m_inventorySection; }
    OnlineSalesFeed* feedSection() const { return m_feedSection; }
    OnlineSmsSandbox* sandbox() const { return m_sandbox; }
    OnlineIncomeStrip* incomeStrip() const { return m_strip; }
    OnlineMetricCard* metricCard(int index) const { return m_metrics[std::size_t(index)]; }
    // The feed and the sandbox stand one under the other.
    bool stacked() const { return m_mobile; }

    // The actions, as their buttons run them.
    QCoro::Task<void> simulateIncomingSms();
    QCoro::Task<void> editPricing(QString templateId);
    QCoro::Task<void> showGlobalGenerationDialog();
    QCoro::Task<void> refresh();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void applyTexts();
    void relayout(bool force = false);

    LocaleProvider& m_locale;
    OnlineVendingTabState* m_state;
    OnlineInventoryModel* m_inventory;
    OnlineSalesFeedModel* m_feed;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_column = nullptr;
    ResponsiveGrid* m_metricGrid = nullptr;
    std::array<OnlineMetricCard*, 4> m_metrics{};
    OnlineIncomeStrip* m_strip = nullptr;
    OnlineInventorySection* m_inventorySection = nullptr;
    QBoxLayout* m_bottom = nullptr;
    OnlineSalesFeed* m_feedSection = nullptr;
    OnlineSmsSandbox* m_sandbox = nullptr;
    bool m_mobile = false;
    bool m_laidOut = false;
};

}  // namespace kiv
