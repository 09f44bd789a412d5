#pragma once
// A per-card sales desk: the cards in two tabs (Available Stock, and the Transaction History of
// every other card), four summary figures over all cards, a search that also takes a pasted
// login address, a status and a blueprint filter, and the Sell and Distribute Free dialogs that
// go through the inventory controller. Filters and search live only while the screen is shown.
// The screen follows the card holder and the controller: either notifying redraws it.

#include "core/domain/cards/voucher.h"
#include "core/layout/screen_type.h"
#include "features/cards/utils/card_sales_desk_rules.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QTableView;
class QVBoxLayout;

namespace kiv {

class InventoryController;
class LocaleProvider;
class Navigator;
class CardDeskDelegate;
class CardDeskModel;
class SummaryChip;
class VoucherProvider;

class ClientRegistryScreen : public QWidget {
    Q_OBJECT
public:
    // Where the cards come from; the controller's list unless given.
    using CardSource = std::function<std::vector<Voucher>()>;

    ClientRegistryScreen(VoucherProvider& vouchers, InventoryController& inventory, LocaleProvider& locale,
                         Navigator& navigator, CardSource cards = {}, QWidget* parent = nullptr);

    // ---- state for the tests ----
    const DeskFilters& filters() const { return m_filters; }
    int currentTab() const;
    DeskSummary summary() const { return m_summary; }
    // The cards each tab lists now, and the tables that show them.
    const std::vector<Voucher>& availableRows() const { return m_available; }
    const std::vector<Voucher>& historyRows() const { return m_history; }
    QTableView* availableView() const { return m_availableView; }
    QTableView* historyView() const { return m_historyView; }

    // ---- what the controls do ----
    void setStatusFilter(std::optional<VoucherStatus> status);
    void setBlueprintFilter(std::optional<QString> blueprintId);
    void resetFilters();
    void setTab(int tab);
    QCoro::Task<void> sell(Voucher card);
    QCoro::Task<void> distributeFree(Voucher card);

    // The arrangement follows the width, so the desk never asks its window for the wide
    // arrangement's width: a phone-sized window (a device preview's screen) keeps its size and
    // the desk takes the phone arrangement in it.
    QSize minimumSizeHint() const override;

    // The text of a status in the desk's lists and badges.
    static QString statusLabel(VoucherStatus status, const class AppStrings& strings);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildHeader(QVBoxLayout* column);
    void buildSummary(QVBoxLayout* column);
    void buildFilters(QVBoxLayout* column);
    void buildTabs(QVBoxLayout* column);
    QWidget* buildTable(QTableView*& view, CardDeskModel*& model, QLabel*& empty, QStackedWidget*& stack,
                        const QString& key, bool availableTab);
    void applyTexts();
    void searchChanged(const QString& text);
    void refresh();
    void refreshChips();
    void refreshBlueprintList();
    void fillTable(QTableView* view, CardDeskModel* model, QStackedWidget* stack, const std::vector<Voucher>& cards);
    void rowAction(const QString& cardId, const QString& action);
    void relayout();

    VoucherProvider& m_vouchers;
    InventoryController& m_inventory;
    LocaleProvider& m_locale;
    CardSource m_cards;
    DeskFilters m_filters;
    DeskSummary m_summary;
    std::vector<Voucher> m_available;
    std::vector<Voucher> m_history;
    std::optional<ScreenType> m_layoutClass;

    QVBoxLayout* m_content;
    QLabel* m_title;
    QLabel* m_subtitle;
    QWidget* m_summaryBar;
    QGridLayout* m_summaryGrid;
    std::vector<SummaryChip*> m_chips;
    QGridLayout* m_filterGrid;
    QLineEdit* m_search;
    QLabel* m_statusLabel;
    QComboBox* m_status;
    QLabel* m_blueprintLabel;
    QComboBox* m_blueprint;
    QPushButton* m_reset;
    QTabBar* m_tabs;
    QStackedWidget* m_pages;
    QTableView* m_availableView;
    CardDeskModel* m_availableModel;
    CardDeskDelegate* m_availableDelegate;
    QLabel* m_availableEmpty;
    QStackedWidget* m_availableStack;
    QTableView* m_historyView;
    CardDeskModel* m_historyModel;
    QLabel* m_historyEmpty;
    QStackedWidget* m_historyStack;
};

}  // namespace kiv
