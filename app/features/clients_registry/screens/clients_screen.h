#pragma once
// The shops registry on /clients_registry: the rail, a top bar (Settings, Reports, Free Cards,
// Add Shop and today's collections), the cards inventory panel and the shop management section:
// a search by name or owner (300 ms after the last key) with a zone filter, and the registered
// shops table with each shop's figures, its Transact button and the cards it holds. It writes
// nothing itself: the holder and the watched queries bring every change, wherever it was made.
//
// Transact runs a stock check first (one at a time; presses during one are ignored) and hands
// the card types in stock to the sale dialog. The sale, free cards and settings dialogs are the
// hooks their screens fill.

#include "core/data/local/voucher_inventory.h"
#include "core/domain/shops/shop.h"
#include "core/models/card_inventory_summary.h"
#include "features/clients_registry/services/transact_stock_check.h"

#include <QCoro/QCoroTask>
#include <QFont>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

class QBoxLayout;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QTimer;
class QVBoxLayout;

namespace kiv {

class AppDatabase;
class ClientsProvider;
class GlassNavBar;
class GlobalInventoryStreamCell;
class LocaleProvider;
class Navigator;
class PremiumResponsiveTable;
class RbacProvider;
class SettingsProvider;
class ShopDetailsDelegate;
class ShopInventoryStreamCell;
class ShopTableModel;
class TransactButtonDelegate;
class UnifiedTopActionBar;
template <typename T>
class WatchedQuery;

// What the screen opens that other screens build.
struct ClientsScreenHooks {
    // The sale and collection dialog for the shop, with the card types in stock.
    std::function<void(QWidget* parent, const Shop& shop, std::vector<CardInventorySummary> cardTypes)> openSaleDialog;
    // The free cards dialog, with every card template's stock.
    std::function<void(QWidget* parent, std::vector<CardInventorySummary> cardTypes)> openFreeCardsDialog;
    // The registry settings dialog.
    std::function<void(QWidget* parent)> openSettingsDialog;
};

struct ClientsScreenServices {
    ClientsProvider& clients;
    RbacProvider& rbac;
    const SettingsProvider& settings;
    LocaleProvider& locale;
    Navigator& navigator;
    AppDatabase& database;
    // Cards in stock for the stock check; none: the database's.
    CardPicker pick;
};

class ClientsScreen : public QWidget {
    Q_OBJECT
public:
    ClientsScreen(ClientsScreenServices services, ClientsScreenHooks hooks, QWidget* parent = nullptr);
    ~ClientsScreen() override;

    // Runs the stock check for the shop and opens the sale dialog (the row's Transact button).
    void openUnifiedTransactDialog(const QString& shopId);
    bool isOpening() const { return m_opening; }

    ShopTableModel& model() const { return *m_model; }
    PremiumResponsiveTable* table() const { return m_table; }
    GlobalInventoryStreamCell* inventoryPanel() const { return m_panel; }
    TransactButtonDelegate* transactDelegate() const { return m_transact; }
    QLineEdit* searchField() const { return m_search; }
    QComboBox* zoneField() const { return m_zone; }
    UnifiedTopActionBar* header() const { return m_header; }
    // The search text the list is filtered by (the field's text 300 ms after the last key).
    const QString& searchText() const { return m_searchText; }
    const std::optional<QString>& selectedZone() const { return m_selectedZone; }
    bool isPhoneForm() const { return m_phoneForm; }
    // The pill's amount as shown.
    QString todaysCollectionsText() const;
    int refreshCount() const { return m_refreshes; }
    // How many times the shops' card holdings arrived and were shown.
    int holdingsDeliveries() const { return m_holdingsDeliveries; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildHeader();
    QWidget* buildTodayPill();
    QWidget* buildSearchCard();
    void applyTexts();
    void relayout(bool force);
    // Refreshes the rows on the next turn of the event loop, once however often it is asked.
    void scheduleRefresh();
    void refreshRows();
    // Whether the selected zone was dropped.
    bool refreshZones();
    void refreshTodayPill();
    void fitColumns();
    void openAnonymousFreeCardsDialog();
    void openAddShopDialog();
    void showSettingsDialog();
    QCoro::Task<void> preflightAndOpenTransact(Shop shop);

    ClientsProvider& m_clients;
    RbacProvider& m_rbac;
    const SettingsProvider& m_settings;
    LocaleProvider& m_locale;
    Navigator& m_navigator;
    AppDatabase& m_database;
    CardPicker m_pick;
    ClientsScreenHooks m_hooks;

    QString m_searchText;
    std::optional<QString> m_selectedZone;
    bool m_refreshQueued = false;
    bool m_holdingsArrived = false;
    // The measured width of each shop's pills line, by shop id, for m_lineWidthsFont.
    struct LineWidth {
        std::vector<std::pair<QString, std::int64_t>> pills;
        int width = -1;
    };
    QHash<QString, LineWidth> m_lineWidths;
    QFont m_lineWidthsFont;
    bool m_opening = false;
    bool m_narrow = false;
    bool m_phoneForm = false;
    bool m_laidOut = false;
    int m_refreshes = 0;
    int m_holdingsDeliveries = 0;

    GlassNavBar* m_rail = nullptr;
    QVBoxLayout* m_column = nullptr;
    QVBoxLayout* m_bodyColumn = nullptr;
    UnifiedTopActionBar* m_header = nullptr;
    QLabel* m_todayDate = nullptr;
    QLabel* m_todayLabel = nullptr;
    QLabel* m_todayAmount = nullptr;
    QLabel* m_inventoryTitle = nullptr;
    QLabel* m_shopsTitle = nullptr;
    GlobalInventoryStreamCell* m_panel = nullptr;
    QFrame* m_searchCard = nullptr;
    QBoxLayout* m_searchRow = nullptr;
    QFrame* m_searchDivider = nullptr;
    QLineEdit* m_search = nullptr;
    QComboBox* m_zone = nullptr;
    QTimer* m_searchTimer = nullptr;
    ShopTableModel* m_model = nullptr;
    PremiumResponsiveTable* m_table = nullptr;
    ShopDetailsDelegate* m_details = nullptr;
    TransactButtonDelegate* m_transact = nullptr;
    ShopInventoryStreamCell* m_pills = nullptr;
    WatchedQuery<ShopHoldingsByShop>* m_shopInventories = nullptr;
};

}  // namespace kiv
