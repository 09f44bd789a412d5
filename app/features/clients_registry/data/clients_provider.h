#pragma once
// The shops registry's state holder: the shops and the whole shop ledger, kept live from the
// database, each shop's figures, the zones and the pending corrections (kept in the preference
// store), card returns, new shops and the promotion expense of free cards given to nobody.
//
// The lists are replaced, never changed in place: a list taken earlier keeps its contents. The
// figures of a new ledger are computed in one pass on a worker, and the ledger is shown with
// them once they are ready (a newer ledger drops an older one's pass). "Now" is kiv::clock().
//
// Every operation that changes something checks the active user's rights itself (callers check
// too, to grey out what the user may not use): a refusal is the text kNoPermission, returned by
// the operations that answer a text and thrown as StateError by the others, and changes nothing.
// Correction decisions, returns and zone removal are the owner's; a delegate's return or zone
// removal reaches these operations through the owner's approval.
//
// It registers itself in the service locator when no holder is registered (the first one stays)
// so that LAN sync and the approvals reach it, and unregisters on destruction if it is that one.

#include "core/domain/finance/expense.h"
#include "core/domain/shops/shop.h"
#include "core/domain/shops/shop_financials.h"
#include "core/domain/shops/shop_ledger.h"
#include "core/domain/shops/shop_transaction.h"
#include "core/models/card_inventory_summary.h"
#include "core/utils/list_view.h"
#include "features/accounts/data/approval_targets.h"
#include "features/clients_registry/data/free_cards_distribution.h"
#include "features/clients_registry/data/shop_ledger_positions.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kiv {

class FinancialProvider;
class IClientsRepository;
class Preferences;
class VoucherProvider;
class WatchedQueryBase;

class ClientsProvider : public QObject, public ClientsApprovalTarget {
    Q_OBJECT
public:
    static inline const QString kLocationsKey = QStringLiteral("kiv_custom_locations");
    static inline const QString kPendingShopAdjKey = QStringLiteral("kiv_pending_shop_adj");
    static inline const QString kNoLocation = QStringLiteral("No Location");
    static constexpr int kMaxZones = 5;

    static inline const QString kNoPermission = QStringLiteral("You do not have permission to perform this action.");
    static inline const QString kNotFinite = QStringLiteral("Amount must be a finite number.");
    static inline const QString kShopNotFound = QStringLiteral("Shop not found.");
    static inline const QString kTransactionNotFound = QStringLiteral("Transaction not found.");
    static inline const QString kNegativeReceived = QStringLiteral("Amount received cannot be negative.");
    static inline const QString kNotCurrentMonth =
        QStringLiteral("Only transactions from the current month can be adjusted.");
    static inline const QString kNoCardsToReturn =
        QStringLiteral("No cards of the selected types found in this shop's live inventory.");

    // Reads the pending shop corrections and the zones, then subscribes to the repository's
    // shops and ledger. `preferences`: none is the process-wide store.
    explicit ClientsProvider(std::shared_ptr<IClientsRepository> repository, Preferences* preferences = nullptr,
                             QObject* parent = nullptr);
    ~ClientsProvider() override;

    // Handed over by the root view; kept without notifying.
    void setVoucherProvider(VoucherProvider* provider);
    void setFinancialProvider(FinancialProvider* provider);
    // Ends the subscriptions; later deliveries change nothing.
    void dispose();

    // ---- shops, ledger and figures ----
    ListView<Shop> shops() const { return m_shops; }
    ListView<ShopTransaction> transactions() const { return transactionsOf(m_ledger); }
    // The figures of the same entries, in the same order (built with the list it came with).
    std::shared_ptr<const ShopLedgerIndex> transactionIndex() const { return indexOf(m_ledger); }
    // The zero record for a shop without ledger entries.
    ShopFinancials getShopFinancials(const QString& shopId);
    // Every shop's figures (computed first if needed), by the slots of the index they were
    // computed from: both immutable, so a worker may read them after this call.
    struct FiguresSnapshot {
        std::shared_ptr<const ShopLedgerIndex> index;
        std::shared_ptr<const std::vector<ShopFinancials>> figures;
    };
    FiguresSnapshot figuresSnapshot();
    // Sales less collections plus the listed shop's opening balance.
    double shopDue(const QString& shopId);
    // Face values met in the ledger (per-type names' digits and the older per-value keys), above
    // 0, ascending; found once per delivered ledger.
    std::vector<std::int64_t> availableCardTypes() const { return m_ledger->index().cardTypes(); }
    // The voucher holder's stock per card template; empty without one.
    std::vector<CardInventorySummary> getDetailedInventory() const;
    // The first template of that card type with a price above 0; 0 without one.
    double getProfilePrice(const QString& cardType) const;
    double getCardPrice() const { return 0.0; }
    // How many times the figures were computed (each costs a pass over the ledger): once per new
    // ledger, and again at a read in a new calendar year.
    int metricsComputations() const { return m_metricsComputations; }

    // A new shop (new UUID); it shows through the watched shops list. Needs canAddShops; a
    // non-finite opening balance is refused with kNotFinite (StateError), nothing stored.
    QCoro::Task<void> addShop(QString address, QString location, QString name, double openingBalance,
                              QString ownerName, QString ownerPhone);
    // Books the value of free cards given to nobody in particular as a promotion expense, then
    // notifies (also when there was nothing to book). Needs canSellCards.
    QCoro::Task<void> recordPromoExpense(KivCounts cardCounts, QDateTime distributedAt, double value, QString recipient);
    // That expense: "PROMO_ANON_<µs>", category promotion, its note names the recipient and cards.
    static Expense promoExpense(const KivCounts& cardCounts, const QDateTime& distributedAt, double value,
                                const QString& recipient);

    // ---- free cards ----
    // Gives the request's cards away as it stood at the press: the scanned cards of each type
    // first, then the lowest available ones outside the online vending pool; all of it (cards,
    // the shop's promotion entry or the shop-less expense, audit) in one transaction, so that a
    // refusal stores nothing. Needs canSellCards (refused as `failed` with kNoPermission).
    QCoro::Task<FreeCardsOutcome> distributeFreeCards(FreeCardsRequest request);

    // ---- zones ----
    // "No Location" first, then the zones in stored order.
    QStringList availableLocations() const;
    const QStringList& customLocations() const { return m_customLocations; }
    // At most kMaxZones; blank and duplicate texts are ignored. Needs canManageZones. A failed
    // preference write throws and keeps the zones as they were.
    void addCustomLocation(const QString& zone);
    // Removes the first equal zone (none: nothing) and stores the list. The owner's.
    QCoro::Task<void> removeCustomLocation(QString zone) override;
    // The clean-slate reset (which removes the preferences itself): the in-memory zones only.
    void clearCustomLocations();
    // Reads both preferences again (LAN sync or another process wrote them).
    QCoro::Task<void> reloadFromPrefs();

    // ---- shop-details corrections ----
    std::vector<Shop> pendingShopAdjustments() const;
    // Files or replaces the shop's proposal (members "name", "address", "ownerName",
    // "ownerPhone", "location"). Needs canRequestAdjustments. The error text, or none.
    QCoro::Task<std::optional<QString>> submitShopInfoAdjustment(nlohmann::ordered_json proposal, QString shopId);
    // The owner's: saves the corrected shop row, then drops the proposal. One decision per shop
    // at a time: a second one while the first is written does nothing.
    QCoro::Task<void> approveShopInfoAdjustment(QString shopId);
    QCoro::Task<void> rejectShopInfoAdjustment(QString shopId);

    // ---- ledger corrections ----
    // Dated in the current calendar month.
    bool isAdjustable(const ShopTransaction& transaction) const;
    std::vector<ShopTransaction> getAdjustableTransactions(const QString& shopId) const;
    // The entry's total after the proposed counts; never below 0.
    static double calculateAdjustedTotal(const ShopTransaction& transaction, const std::optional<CardCounts>& proposedCardCounts,
                                         const std::optional<KivCounts>& proposedKivCounts);
    // Needs canRequestAdjustments. The error text, or none.
    QCoro::Task<std::optional<QString>> submitAdjustmentRequest(QString transactionId, std::optional<CardCounts> proposedCardCounts,
                                                               double proposedAmountReceived,
                                                               std::optional<KivCounts> proposedKivCounts,
                                                               double proposedTotal);
    // The owner's. Decided on the proposal this holder shows: written only while the stored
    // entry still waits with that proposal (checked in the write's transaction), so a second
    // decision from a copy that has not caught up yet, or on a proposal filed anew meanwhile,
    // writes nothing.
    QCoro::Task<void> approveAdjustment(QString transactionId);
    QCoro::Task<void> rejectAdjustment(QString transactionId);
    // The waiting entries, newest first; kept with each delivered ledger.
    std::vector<ShopTransaction> pendingAdjustments() const;
    int pendingAdjustmentsCount() const;

    // ---- decisions under way ----
    // Whether the active user decides corrections (the owner): the others' entries wait.
    static bool canDecideAdjustments();
    // Whether a decision on the entry is being written now (the queue greys its buttons).
    bool isDecidingTransaction(const QString& transactionId) const;
    bool isDecidingShop(const QString& shopId) const;
    // The error of the entry's last decision when its write failed; cleared when it is decided
    // again. A decision's own outcome is otherwise silent.
    QString transactionDecisionError(const QString& transactionId) const;
    QString shopDecisionError(const QString& shopId) const;

    // ---- card returns ----
    // (amount-received change, total change) of a return of cards worth `value` with amounts
    // included: the value first pays off the shop's due, the rest is refunded in cash.
    std::pair<double, double> previewReturnAmounts(const QString& shopId, double value);
    static std::pair<double, double> returnAmounts(bool includeAmounts, double due, double value);
    // The owner's. The cards named one by one go back to stock; the value and the per-type counts
    // booked are those of the cards' own rows, read in the same transaction. Throws what stopped
    // it (nothing is then stored).
    QCoro::Task<void> processReturnCards(ScannedCardReturn cardReturn) override;
    // The owner's. Picks the shop's cards per type. The refusal text, or none when recorded.
    QCoro::Task<std::optional<QString>> processManualReturnCards(ManualCardReturn cardReturn) override;

signals:
    void changed();

private:
    void initializeData();
    // Computes the figures of a delivered ledger on a worker, then shows both.
    QCoro::Task<void> adoptLedger(SharedShopLedger ledger);
    void adoptFigures(SharedShopLedger ledger, std::shared_ptr<const std::vector<ShopFinancials>> figures, int year);
    void recomputeMetricsIfNeeded();
    // The shop's figures (computed first if needed); none for a shop without ledger entries.
    const ShopFinancials* figuresOf(const QString& shopId);
    void loadPendingShopAdjustments();
    void loadCustomLocations();
    // Writes the list; throws when the store refuses it.
    void saveCustomLocations(const QStringList& zones);
    void savePendingShopAdjustments(const nlohmann::ordered_json& proposals);
    std::vector<Shop> applyPendingAdjustmentsToShops(const std::vector<Shop>& shops) const;
    // A copy of the current shops with the one of that id replaced.
    void replaceShop(const QString& shopId, const std::function<Shop(const Shop&)>& change);
    std::optional<Shop> findShop(const QString& shopId) const;
    std::optional<ShopTransaction> findTransaction(const QString& transactionId) const;
    void notifyFinancialProvider();
    // Runs a decision on the entry of that key unless one runs already: marks it deciding
    // (notifying), keeps the error of a failed write (and throws it on), then clears the mark.
    QCoro::Task<void> decide(QString key, std::function<QCoro::Task<void>()> write);
    QCoro::Task<void> applyShopApproval(QString shopId);
    void applyShopRejection(const QString& shopId);
    QCoro::Task<void> writeTransactionDecision(ShopTransaction shown, ShopTransaction decided);
    Preferences& preferences() const;
    // Throws StateError(kNoPermission) unless allowed.
    static void requireRight(bool allowed);

    QPointer<VoucherProvider> m_voucherProvider;
    QPointer<FinancialProvider> m_financialProvider;
    std::shared_ptr<IClientsRepository> m_repository;
    Preferences* m_preferences = nullptr;
    std::vector<WatchedQueryBase*> m_subscriptions;
    bool m_disposed = false;

    QStringList m_customLocations;
    ListView<Shop> m_shops;
    SharedShopLedger m_ledger;
    std::uint64_t m_ledgerGeneration = 0;
    // Per shop of m_figuresLedger's index, in its order, for m_figuresYear.
    SharedShopLedger m_figuresLedger = std::make_shared<const ShopLedger>();
    std::shared_ptr<const std::vector<ShopFinancials>> m_figures = std::make_shared<const std::vector<ShopFinancials>>();
    // Where m_ledger's waiting entries and each shop's entries stand, found with the ledger.
    std::shared_ptr<const ShopLedgerPositions> m_positions = std::make_shared<const ShopLedgerPositions>();
    int m_figuresYear = 0;
    int m_metricsComputations = 0;
    // Shop id → proposal, in filing order.
    nlohmann::ordered_json m_pendingShopAdj = nlohmann::ordered_json::object();
    // Decisions being written and the errors of failed ones, by "shop:<id>" / "tx:<id>".
    QSet<QString> m_deciding;
    QHash<QString, QString> m_decisionErrors;
};

}  // namespace kiv
