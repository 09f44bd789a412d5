#pragma once
// Sells cards to a shop and collects its money in one confirmation: a quantity per card type
// (or the cards scanned from the printed sheets, used before stock), the amount collected now,
// and what stays unpaid as the shop's debt. The write is one transaction; after it the dialog
// closes, says what was recorded, logs a delegate's sale, and has the invoice made and shared.
// The rules live in UnifiedTransactRules and resolveVoucherIds.

#include "core/domain/shops/shop.h"
#include "core/models/card_inventory_summary.h"
#include "features/clients_registry/screens/card_scanner_dialog.h"
#include "features/clients_registry/services/transact_stock_check.h"
#include "features/clients_registry/utils/unified_transact_rules.h"

#include <QCoro/QCoroTask>
#include <QDialog>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kiv {

class AppDatabase;
class LocaleProvider;
class RbacProvider;
struct AtomicSaleArgs;

struct UnifiedTransactServices {
    AppDatabase& database;
    RbacProvider& rbac;
    LocaleProvider& locale;
    // Makes the invoice and answers its file (InvoiceService::generateAndShare).
    std::function<QCoro::Task<std::optional<QString>>(InvoicePayload)> invoice;
    // Free cards of a type; none: the database's.
    CardPicker pick{};
    // The one-transaction write; none: FinanceDatabase::atomicSaleRecord.
    std::function<QCoro::Task<void>(AtomicSaleArgs)> record{};
    // The card scanner; none: showCardScannerDialog over the database.
    std::function<QCoro::Task<std::optional<std::vector<ScannedCartItem>>>(QWidget* parent, Shop shop)> scan{};
};

class UnifiedTransactDialog : public QDialog {
    Q_OBJECT
public:
    UnifiedTransactDialog(UnifiedTransactServices services, Shop shop, std::vector<CardInventorySummary> cardTypes,
                          QWidget* parent = nullptr);
    ~UnifiedTransactDialog() override;

    // "Confirm Sale": ignored while a confirmation runs or without card types.
    void confirm();
    // The scanner's cart, as its "Use" hands it over.
    void applyScan(const std::vector<ScannedCartItem>& cart);

    bool isBusy() const { return m_busy; }
    double expectedRevenue() const { return m_revenue; }
    const ScannedIds& scannedIds() const { return m_scanned; }
    QLineEdit* quantityField(const QString& cardType) const;
    QLineEdit* amountField() const { return m_amount; }
    // The live stock of a card type.
    std::int64_t liveStock(const QString& cardType) const;
    int inventoryDeliveries() const { return m_deliveries; }

private:
    QCoro::Task<void> processSale();
    QCoro::Task<void> runSale();
    QCoro::Task<void> scanCards();
    void recalc();
    void refreshRows();
    void applyTexts();
    QStringList quantityTexts() const;

    struct Row {
        QLabel* name;
        QLabel* stock;
        QLineEdit* quantity;
        QLabel* total;
    };

    UnifiedTransactServices m_services;
    Shop m_shop;
    std::vector<CardInventorySummary> m_types;
    std::vector<Row> m_rows;
    std::vector<std::int64_t> m_stock;
    ScannedIds m_scanned;
    double m_revenue = 0.0;
    bool m_busy = false;
    bool m_phone = false;
    int m_deliveries = 0;

    QLabel* m_banner = nullptr;
    QPushButton* m_scan;
    QLabel* m_headType;
    QLabel* m_headStock;
    QLabel* m_headQuantity;
    QLabel* m_headTotal;
    QLabel* m_empty = nullptr;
    QLabel* m_revenueLabel;
    QLabel* m_revenueValue;
    QLabel* m_amountLabel;
    QLineEdit* m_amount;
    QLabel* m_amountHelper;
    QPushButton* m_cancel;
    QPushButton* m_confirm;
};

// Opens the dialog for the shop with the card types in stock; ends when it closes.
QCoro::Task<void> showUnifiedTransactDialog(QWidget* parent, UnifiedTransactServices services, Shop shop,
                                            std::vector<CardInventorySummary> cardTypes);

}  // namespace kiv
