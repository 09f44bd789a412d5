#pragma once
// The registry settings' returns tab: takes cards back from a shop into the warehouse stock,
// either scanned one by one or as a quantity per card type (the shop's lowest-numbered cards
// first). A confirmation shows what changes and whether amounts are included; the return then
// goes through the approval guard (the owner's runs at once, a permitted user files a request).
// Either return button makes the tab busy from its press until the outcome, so one return runs
// at a time. A refusal of the store or of the holder shows in red in the tab and keeps the shop
// and the quantities. The shop's inventory is one watched query of the selected shop.

#include "core/data/local/voucher_inventory.h"
#include "core/domain/shops/shop.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QBoxLayout;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QValidator;

namespace kiv {

class AppDatabase;
class ApprovalService;
class ClientsProvider;
class CodeSource;
class LocaleProvider;
class RbacProvider;
template <typename T>
class WatchedQuery;

// A card handed over by the scanner: its id, type and stored price.
struct ReturnScannedCard {
    std::int64_t id = 0;
    QString cardType;
    double price = 0.0;
};

class ReturnCardsTab : public QWidget {
    Q_OBJECT
public:
    using CodeSourceFactory = std::function<CodeSource*(QWidget* dialog)>;

    // `scannerCodes`: where the card scanner's codes come from; none: the barcode reader that types.
    ReturnCardsTab(ClientsProvider& clients, RbacProvider& rbac, LocaleProvider& locale, ApprovalService& approvals,
                   AppDatabase& database, CodeSourceFactory scannerCodes = {}, QWidget* parent = nullptr);
    ~ReturnCardsTab() override;

    bool isViewOnly() const;
    bool isBusy() const { return m_busy; }
    bool isManualMode() const { return m_manual; }
    const std::optional<Shop>& selectedShop() const { return m_selectedShop; }
    QString errorText() const;
    QComboBox* shopField() const { return m_shopField; }
    QPushButton* manualChip() const { return m_manualChip; }
    QPushButton* scanChip() const { return m_scanChip; }
    QPushButton* confirmManualButton() const { return m_confirmManual; }
    QPushButton* scanButton() const { return m_scan; }
    QLineEdit* quantityField(const QString& cardType) const;
    // The row's "Max <count>" line; empty when hidden.
    QString quantityError(const QString& cardType) const;
    // The inventory watches made so far (one per selected shop).
    int inventoryWatches() const { return m_watches; }
    bool hasInventory() const;

    void selectShop(const QString& shopId);
    void setManualMode(bool manual);
    // "Confirm Manual Return".
    void submitManual();
    // "Scan Return Cards": the scanner in return mode for the selected shop.
    void openScanner();
    // The scanner's confirmed cards, in cart order.
    void returnScannedCards(std::vector<ReturnScannedCard> cards);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct QuantityRow {
        QString cardType;
        QLineEdit* field = nullptr;
        QLabel* label = nullptr;
        QWidget* row = nullptr;
        QLabel* tile = nullptr;
        QLabel* error = nullptr;
        QLabel* chip = nullptr;
        int gridRow = -1;  // where it sits in the grid; -1: not placed yet
    };

    void rebuild();
    void applyTexts();
    void refreshShops();
    // The shop field shows the selected shop (the list stays).
    void showSelectedShop();
    void watchSelectedShop();
    void onInventory(const ShopHoldings& inventory);
    // Puts the shown rows aside, emptied and hidden, for the next shop's inventory to take up.
    void clearFields();
    QuantityRow takeRow(const QString& cardType);
    QuantityRow makeRow(const QString& cardType);
    void setError(const QString& text);
    void setBusy(bool busy);
    std::vector<std::pair<QString, QString>> fieldTexts() const;
    QCoro::Task<void> runManual();
    QCoro::Task<void> runScanned(std::vector<ReturnScannedCard> cards);
    QCoro::Task<void> scanAndReturn();

    ClientsProvider& m_clients;
    RbacProvider& m_rbac;
    LocaleProvider& m_locale;
    ApprovalService& m_approvals;
    AppDatabase& m_database;
    CodeSourceFactory m_scannerCodes;

    std::optional<Shop> m_selectedShop;
    bool m_manual = false;
    bool m_busy = false;
    QString m_error;
    std::vector<QuantityRow> m_rows;
    // Rows of earlier shops, kept so a shop switch reuses them instead of building new widgets.
    std::vector<QuantityRow> m_spareRows;
    // The shop list the drop-down was last filled from.
    std::shared_ptr<const std::vector<Shop>> m_listedShops;
    const QValidator* m_digits;
    WatchedQuery<ShopHoldings>* m_watch = nullptr;
    QString m_watchShopId;
    int m_watches = 0;
    bool m_filling = false;

    QStackedWidget* m_access;
    QLabel* m_viewOnly;
    QLabel* m_title;
    QLabel* m_info;
    QLabel* m_shopLabel;
    QBoxLayout* m_selector;
    QComboBox* m_shopField;
    QPushButton* m_scanChip;
    QPushButton* m_manualChip;
    QStackedWidget* m_modes;
    QLabel* m_scanHeading;
    QLabel* m_scanText;
    QLabel* m_scanError;
    QPushButton* m_scan;
    QStackedWidget* m_manualState;
    QLabel* m_selectFirst;
    QLabel* m_hint;
    QWidget* m_rowsHost;  // holds the grid of quantity rows
    QGridLayout* m_grid;
    QLabel* m_total;
    QLabel* m_manualError;
    QPushButton* m_confirmManual;
    QLabel* m_noCards;
};

}  // namespace kiv
