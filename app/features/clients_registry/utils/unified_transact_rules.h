#pragma once
// The rules of the sale and collection dialog, without widgets: the expected revenue of the
// quantities typed, a scan applied to the quantities, the checks before cards are chosen, the
// ledger entry with its metadata, the texts of the outcome and the invoice's payload.

#include "core/domain/shops/scanned_cart_item.h"
#include "core/domain/shops/shop.h"
#include "core/models/card_inventory_summary.h"
#include "features/clients_registry/services/invoice_payload.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

namespace kiv {

class AppStrings;
struct AtomicSaleArgs;

// Card type → quantity, in the card types' order.
using SaleQuantities = std::vector<std::pair<QString, std::int64_t>>;
// Card type → scanned card ids, in scan order.
using ScannedIds = QHash<QString, std::vector<std::int64_t>>;

// What one confirmation will do, once its checks passed.
struct SalePlan {
    bool collectionAlone = false;
    SaleQuantities quantities;  // empty for a collection alone
    double expectedRevenue = 0.0;
    double amountCollected = 0.0;
};

enum class SaleRefusal {
    notFinite,    // "Amount must be a finite number."
    nothingToDo,  // no card and no amount
    negative,     // an amount below 0 with cards
};

class UnifiedTransactRules {
public:
    // A quantity field's text as an integer; 0 when it reads as none.
    static std::int64_t quantityOf(const QString& text);
    // Σ quantity × unit price over the card types in order (`texts` one per type).
    static double expectedRevenue(const std::vector<CardInventorySummary>& types, const QStringList& texts);

    // After a scan: every card type the cart names gets its count; the others keep their text.
    // The scanned ids are replaced by the cart's.
    struct ScanApplied {
        QStringList texts;
        ScannedIds scanned;
    };
    static ScanApplied applyScan(const std::vector<CardInventorySummary>& types, const QStringList& texts,
                                 const std::vector<ScannedCartItem>& cart);

    // The amount field's text: blanks ignored, "1,000" and letters read 0, "inf", "nan" and a
    // number too large for a double read non-finite.
    static double amountCollected(const QString& text);

    // The checks of a confirmation in their order.
    static std::variant<SalePlan, SaleRefusal> plan(const std::vector<CardInventorySummary>& types, const QStringList& texts,
                                                    const QString& amountText);

    // The database write: the entry's id and date given, cost of goods 0, metadata with
    // "kivCounts" only when cards are sold.
    static AtomicSaleArgs saleRecord(const SalePlan& plan, const Shop& shop, const QString& transactionId,
                                     const QDateTime& date, std::vector<std::int64_t> voucherIds);

    // "5× Gold | 2× Silver" (empty for a collection alone).
    static QString cardSummary(const SaleQuantities& quantities);
    // The three lines of the confirmation message.
    static QString confirmationText(const AppStrings& s, const QString& shopName, const SalePlan& plan);
    // The delegated-action log's details.
    static QString delegatedDetails(const QString& shopName, const SalePlan& plan);
    // "⚠️ Insufficient cards "Gold". Requested: 5, Available: 3."
    static QString insufficientText(const AppStrings& s, const QString& cardType, std::int64_t requested, std::int64_t found);
    static QString refusalText(const AppStrings& s, SaleRefusal refusal);

    // The invoice: one line per card type sold, at its unit price; none for a collection alone.
    static InvoicePayload invoicePayload(const SalePlan& plan, const std::vector<CardInventorySummary>& types,
                                         const Shop& shop, const QString& issuerName, const QDateTime& date);
};

}  // namespace kiv
