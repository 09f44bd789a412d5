/*
 * Keeps the latest shops and ledger from two watched queries and answers reads from those shared,
 * immutable copies. A shop delivery replaces the list at once, while a ledger delivery goes
 * through adoptLedger(), which computes the figures on a worker and then swaps ledger, positions
 * and figures in one go. Reads of figures first pass through recomputeMetricsIfNeeded(), which
 * catches a change of year. The members are used on the holder's own thread; the worker sees just
 * the ledger and year it was given. The operations that write check the user's right before
 * anything else.
 */
#include "clients_provider.h"

#include "core/config/preferences.h"
#include "core/data/local/app_database.h"
#include "core/data/local/finance_database.h"
#include "core/data/local/watched_query.h"
#include "core/di/service_locator.h"
#include "core/domain/shops/card_face_value.h"
#include "core/observability/debug_log.h"
#include "core/repositories/i_clients_repository.h"
#include "core/repositories/i_financial_repository.h"
#include "core/security/rbac_session.h"
#include "core/utils/clock.h"
#include "core/utils/clock_id_source.h"
#include "core/utils/detach.h"
#include "core/utils/release_off_thread.h"
#include "core/utils/state_error.h"
#include "core/utils/worker_pool.h"
#include "features/cards/data/voucher_provider.h"
#include "features/clients_registry/utils/shop_financials_pass.h"
#include "features/financial_center/data/financial_provider.h"

#include <QCoro/QCoroFuture>
#include <QUuid>
#include <QtConcurrent>

#include <algorithm>
#include <array>
#include <cmath>

namespace kiv {

namespace {

const QString kTag = QStringLiteral("ClientsProvider");

}  // namespace

// The shops and ledger start as empty objects, not null, so reads made before the first delivery
// can dereference them. Subscribing comes last, once the members are in place.
ClientsProvider::ClientsProvider(std::shared_ptr<IClientsRepository> repository, Preferences* preferences, QObject* parent)
    : QObject(parent),
      m_repository(std::move(repository)),
      m_preferences(preferences),
      m_shops(std::make_shared<const std::vector<Shop>>()),
      m_ledger(std::make_shared<const ShopLedger>())
{
    if (!getIt().isRegistered<ClientsProvider>())
        // The locator shares the holder without owning it: the root view owns it.
        getIt().registerSingleton<ClientsProvider>(std::shared_ptr<ClientsProvider>(this, [](ClientsProvider*) {}));
    initializeData();
}

ClientsProvider::~ClientsProvider()
{
    if (getIt().isRegistered<ClientsProvider>() && getIt().getShared<ClientsProvider>().get() == this)
        getIt().unregister<ClientsProvider>();
}

// Both providers are kept in a QPointer, which turns null when the object is destroyed, so one
// null check covers a provider never set and one already gone.
void ClientsProvider::setVoucherProvider(VoucherProvider* provider) { m_voucherProvider = provider; }

void ClientsProvider::setFinancialProvider(FinancialProvider* provider) { m_financialProvider = provider; }

Preferences& ClientsProvider::preferences() const { return m_preferences ? *m_preferences : Preferences::instance(); }

// When a coroutine calls this, the exception is kept in its task and reaches the caller at the
// co_await, not at the call itself.
void ClientsProvider::requireRight(bool allowed)
{
    if (!allowed)
        throw StateError(kNoPermission);
}

void ClientsProvider::initializeData()
{
    // The corrections are read before subscribing because each delivered shop list passes through
    // applyPendingAdjustmentsToShops().
    loadPendingShopAdjustments();
    loadCustomLocations();

    auto* shops = m_repository->watchAllShops(this);
    shops->onResult(this, [this](const std::vector<Shop>& items) {
        if (m_disposed)
            return;
        m_shops = std::make_shared<const std::vector<Shop>>(applyPendingAdjustmentsToShops(items));
        Q_EMIT changed();
    });
    auto* transactions = m_repository->watchTransactions(this);
    transactions->onResult(this, [this](const SharedShopLedger& ledger) {
        // The same ledger again: the read found nothing new.
        if (m_disposed || !ledger || ledger == m_ledger)
            return;
        // The task runs on its own after this callback returns. It takes the ledger by value, so
        // it does not depend on the callback's reference staying valid.
        detach(adoptLedger(ledger));
    });
    // The two queries have different types, so both are cast to their common base to share one
    // loop.
    for (WatchedQueryBase* query : {static_cast<WatchedQueryBase*>(shops), static_cast<WatchedQueryBase*>(transactions)}) {
        // The last lists stay.
        connect(query, &WatchedQueryBase::failed, this,
                [](const QString& error) { logLine(kTag, QStringLiteral("Watched list failed: ") + error); });
        m_subscriptions.push_back(query);
    }
}

void ClientsProvider::dispose()
{
    // The flag is set first so that a worker pass still under way finds it on return and leaves
    // the members alone. Clearing the list afterwards makes a second call harmless, as no deleted
    // pointer remains in it.
    m_disposed = true;
    for (WatchedQueryBase* query : m_subscriptions)
        delete query;
    m_subscriptions.clear();
}

// ---- figures ----

QCoro::Task<void> ClientsProvider::adoptLedger(SharedShopLedger ledger)
{
    // Numbers the passes so that the latest delivery wins. If ledger A takes 1 and B takes 2 while
    // A is still computing, A finds 1 != 2 when it resumes and stops, even if B has already
    // finished.
    const std::uint64_t generation = ++m_ledgerGeneration;
    // Read once and used for both the pass and m_figuresYear, so the figures carry the year they
    // were computed for even if the year turns meanwhile.
    const int year = clock().now().date().year();
    // The holder may be destroyed during the await. This pointer must be tested before any member
    // is read, which is why it stands first in the condition below.
    QPointer<ClientsProvider> self = this;
    // The pass over every shop runs on a worker over the immutable ledger; the holder shows the
    // ledger it has until the figures of the new one are ready, so both always match.
    using Found = std::pair<std::shared_ptr<const std::vector<ShopFinancials>>, std::shared_ptr<const ShopLedgerPositions>>;
    // The lambda captures its own share of the ledger and not the holder, so the data outlives the
    // pass whatever happens to the holder.
    Found found = co_await QtConcurrent::run(&workerPool(), [ledger, year] {
        return Found{std::make_shared<const std::vector<ShopFinancials>>(shopFinancialsOf(ledger->index(), year)),
                     std::make_shared<const ShopLedgerPositions>(*ledger)};
    });
    // A newer ledger arrived meanwhile: its own pass follows, this one is dropped.
    if (!self || m_disposed || generation != m_ledgerGeneration)
        co_return;
    // Counted after the check, so a dropped pass does not show in the number.
    ++m_metricsComputations;
    // The ledger is copied here because it is moved into adoptFigures() below. Nothing awaits
    // between this swap and changed(), so code on this thread cannot see the new ledger with old
    // figures.
    releaseOffThread(std::exchange(m_ledger, ledger));
    releaseOffThread(std::exchange(m_positions, std::move(found.second)));
    adoptFigures(std::move(ledger), std::move(found.first), year);
    Q_EMIT changed();
}

// The three fields belong together: figuresOf() finds a slot in the index of m_figuresLedger and
// reads that slot from m_figures, so replacing one alone would give a shop another's figures.
void ClientsProvider::adoptFigures(SharedShopLedger ledger, std::shared_ptr<const std::vector<ShopFinancials>> figures, int year)
{
    // The ledger these figures were computed from may be the last hold of an older one.
    releaseOffThread(std::exchange(m_figuresLedger, std::move(ledger)));
    releaseOffThread(std::exchange(m_figures, std::move(figures)));
    m_figuresYear = year;
}

void ClientsProvider::recomputeMetricsIfNeeded()
{
    // Only a new calendar year since the last pass needs one here (the clock moved on).
    const int year = clock().now().date().year();
    // Both hold after adoptLedger(). They fail at a read before the first delivery, when the year
    // is still 0, and at the first read in January after a pass made in December.
    if (year == m_figuresYear && m_figuresLedger == m_ledger)
        return;
    ++m_metricsComputations;
    // This pass runs on the calling thread and holds up the read until it is done. It emits no
    // changed(), as the caller gets the new figures directly.
    adoptFigures(m_ledger, std::make_shared<const std::vector<ShopFinancials>>(shopFinancialsOf(m_ledger->index(), year)), year);
}

// The pointer leads into the current m_figures and is good only until the figures are next
// replaced, so do not keep it across an await or another call that may recompute.
const ShopFinancials* ClientsProvider::figuresOf(const QString& shopId)
{
    recomputeMetricsIfNeeded();
    const int shop = m_figuresLedger->index().shopIndex(shopId);
    return shop < 0 ? nullptr : &(*m_figures)[std::size_t(shop)];
}

ShopFinancials ClientsProvider::getShopFinancials(const QString& shopId)
{
    const ShopFinancials* figures = figuresOf(shopId);
    return figures ? *figures : ShopFinancials{};
}

ClientsProvider::FiguresSnapshot ClientsProvider::figuresSnapshot()
{
    recomputeMetricsIfNeeded();
    return {indexOf(m_figuresLedger), m_figures};
}

// With sales of 500, collections of 300 and an opening balance of 50 the due is 250. A listed shop
// without ledger entries owes its opening balance, a shop found in the ledger alone gives 200
// here, and an unknown id gives 0. Collections above sales can make it negative.
double ClientsProvider::shopDue(const QString& shopId)
{
    double due = 0.0;
    if (const ShopFinancials* figures = figuresOf(shopId))
        due = figures->totalSales - figures->totalCollected;
    if (const std::optional<Shop> shop = findShop(shopId))
        due += shop->openingBalance;
    return due;
}

std::vector<CardInventorySummary> ClientsProvider::getDetailedInventory() const
{
    return m_voucherProvider ? m_voucherProvider->getDetailedInventory() : std::vector<CardInventorySummary>{};
}

double ClientsProvider::getProfilePrice(const QString& cardType) const
{
    for (const CardInventorySummary& summary : getDetailedInventory())
        if (summary.cardType == cardType && summary.price > 0)
            return summary.price;
    return 0.0;
}

// Searches the list from the start and returns a copy, which stays valid when a later delivery
// replaces m_shops.
std::optional<Shop> ClientsProvider::findShop(const QString& shopId) const
{
    for (const Shop& shop : *m_shops)
        if (shop.id == shopId)
            return shop;
    return std::nullopt;
}

std::optional<ShopTransaction> ClientsProvider::findTransaction(const QString& transactionId) const
{
    for (const ShopTransaction& t : m_ledger->transactions())
        if (t.id == transactionId)
            return t;
    return std::nullopt;
}

// ---- new shops and free cards ----

QCoro::Task<void> ClientsProvider::addShop(QString address, QString location, QString name, double openingBalance,
                                           QString ownerName, QString ownerPhone)
{
    requireRight(RbacSession::canAct(SystemPermission::canAddShops));
    // An overflowing or "nan" balance would poison every figure of the shop.
    if (!std::isfinite(openingBalance))
        throw StateError(kNotFinite);
    // The shop is built first because the row below takes its id from it.
    const Shop shop({.name = name,
                     .address = address,
                     .location = location,
                     .ownerName = ownerName,
                     .ownerPhone = ownerPhone,
                     .openingBalance = openingBalance});
    ShopsCompanion row = ShopsCompanion::insert(shop.id, shop.name);
    row.address = std::optional<QString>(shop.address);
    row.location = shop.location;
    row.ownerName = std::optional<QString>(shop.ownerName);
    row.ownerPhone = std::optional<QString>(shop.ownerPhone);
    row.openingBalance = shop.openingBalance;
    // The temporary database object lives until the whole expression ends, so it is still there
    // when the awaited write completes.
    co_await FinanceDatabase(getIt().get<AppDatabase>()).createShopWithOpeningBalance(std::move(row));
}

QCoro::Task<void> ClientsProvider::recordPromoExpense(KivCounts cardCounts, QDateTime distributedAt, double value,
                                                      QString recipient)
{
    requireRight(RbacSession::canAct(SystemPermission::canSellCards));
    // A zero, negative or NaN value fails this test and books nothing.
    if (value > 0) {
        const Expense expense = promoExpense(cardCounts, distributedAt, value, recipient);
        // The expense stays saved if the holder is destroyed during the write; only the signal is
        // skipped. A save that throws leaves before both the log line and the signal.
        QPointer<ClientsProvider> self = this;
        co_await getIt().get<IFinancialRepository>().saveExpense(expense, QStringLiteral("SYSTEM_AUTO"));
        logLine(kTag, QStringLiteral("✅ Promo Expense written to Financial Ledger"));
        if (!self)
            co_return;
    }
    Q_EMIT changed();
}

// For 3 cards of type A and 2 of type B given to "walk-in" the note reads "Free Distribution to
// walk-in — 3× A, 2× B". Without counts it ends after the dash.
Expense ClientsProvider::promoExpense(const KivCounts& cardCounts, const QDateTime& distributedAt, double value,
                                      const QString& recipient)
{
    QStringList parts;
    for (const auto& [type, count] : cardCounts)
        parts << QString::number(count) + QStringLiteral("× ") + type;
    return Expense{QStringLiteral("PROMO_ANON_") + QString::number(ClockIdSource::instance().nextUs()), distributedAt,
                   ExpenseType::promotion, value,
                   QStringLiteral("Free Distribution to ") + recipient + QStringLiteral(" — ") + parts.join(QStringLiteral(", "))};
}

void ClientsProvider::notifyFinancialProvider()
{
    if (m_financialProvider)
        m_financialProvider->notifyLedgerWritten();
}

}  // namespace kiv
