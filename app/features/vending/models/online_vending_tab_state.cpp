/*
 * Collects the page's data from two watched queries, two provider signals, a stock read and the
 * daemon, and keeps the latest of each in members. These arrivals meet in scheduleChanged(), which
 * merges them into one signal, while the engine's log signal is passed straight on. The actions
 * are coroutines on the same thread: they check permission and input first, and the sandbox test
 * and the generation then set a busy flag before their first wait. What has to outlast the state,
 * such as the repository or the production engine, is held in locals across the waits.
 */
#include "online_vending_tab_state.h"

#include "core/data/local/watched_query.h"
#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/preview/device_capabilities.h"
#include "core/repositories/local_data_repository.h"
#include "core/utils/clock.h"
#include "core/utils/dart_format.h"
#include "core/utils/detach.h"
#include "core/utils/state_error.h"
#include "features/accounts/data/rbac_provider.h"
#include "features/cards/data/voucher_provider.h"
#include "features/cards/services/production_engine_service.h"
#include "features/financial_center/data/financial_provider.h"
#include "features/vending/services/online_fulfillment_engine.h"
#include "features/vending/services/vending_api_daemon.h"

#include <QCoro/QCoroFuture>
#include <QDebug>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent>

namespace kiv {

namespace {

// Gives a text only inside a catch block, where an exception is current.
QString currentError() { return exceptionText(std::current_exception()); }

// The local day by the app's clock, the same source from which the watched sales digest takes its
// periods.
QDate today() { return clock().now().toLocalTime().date(); }

// Who ran the test and what it sold; never the PIN, the phone or the message.
QString sandboxSaleDetails(const OnlineFulfillmentResult& result)
{
    // A result may come without a card or without a parsed message; the part that is absent
    // becomes an empty text in the details.
    const QString profile = result.card ? result.card->profileName : QString();
    // The three texts go into one arg() call, which fills the places in a single pass: a reference
    // that itself contains "%2" stays as it is. Chained calls would replace it with the amount.
    return QStringLiteral("Sandbox payment test sold a card. Ref: %1. Amount: %2 YER. Profile: %3.")
        .arg(result.parsed ? result.parsed->ref : QString(),
             result.parsed ? DartFormat::doubleToString(result.parsed->amount) : QString(), profile);
}

}  // namespace

OnlineVendingTabState::OnlineVendingTabState(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services))
{
    auto* configs = m_services.repository->watchOnlinePackageConfigs(this);
    configs->onResult(this, [this](const std::vector<OnlinePackageConfigRecord>& rows) {
        m_configs = rows;
        scheduleChanged();
    });
    auto* sales = OnlineSalesDigest::watch(m_services.repository->database(), this);
    sales->onResult(this, [this](const OnlineSalesDigest& digest) {
        m_sales = digest;
        scheduleChanged();
    });
    m_queries = {configs, sales};
    // Signal to signal, past scheduleChanged(): new log lines do not cause a rebuild of the page's
    // data.
    connect(&m_services.engine, &OnlineFulfillmentEngine::onFulfillmentResult, this, &OnlineVendingTabState::logChanged);
    connect(&m_services.vouchers, &VoucherProvider::changed, this, &OnlineVendingTabState::scheduleChanged);
    connect(&m_services.finances, &FinancialProvider::changed, this, &OnlineVendingTabState::countIncomes);
    // The signal connected above reports later changes only, so the first count is asked for here.
    countIncomes();
    checkPermissions();
    // A constructor cannot wait. The counts stay empty until the read lands and schedules a change
    // of its own.
    detach(refreshStock());
}

OnlineVendingTabState::~OnlineVendingTabState() = default;

std::vector<CardTemplate> OnlineVendingTabState::templates() const { return m_services.vouchers.cardTemplates(); }

std::vector<OnlineInventoryRow> OnlineVendingTabState::inventoryRows() const
{
    // An index by template id spares a scan of the configurations for each template. The pointers
    // lead into m_configs and hold only as long as it is not assigned, which cannot happen during
    // this call. If two configurations named one template, emplace would keep the first.
    std::map<QString, const OnlinePackageConfigRecord*> byTemplate;
    for (const OnlinePackageConfigRecord& c : m_configs)
        byTemplate.emplace(c.templateId, &c);
    std::vector<OnlineInventoryRow> rows;
    for (const CardTemplate& t : templates()) {
        const auto found = byTemplate.find(t.id);
        // A template without a configuration still gets its row, made from a null pointer.
        rows.push_back(OnlineInventoryRow::of(t, found == byTemplate.end() ? nullptr : found->second, m_stock, m_sales));
    }
    return rows;
}

QStringList OnlineVendingTabState::activityLogs() const { return m_services.engine.activityLogs(); }

bool OnlineVendingTabState::mayWrite() const { return !m_services.rbac.delegateUsername().has_value(); }

void OnlineVendingTabState::scheduleChanged()
{
    // Both watched queries, the stock and the incomes may land in one turn: one rebuild.
    if (m_changePending)
        return;
    m_changePending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the signal goes out, so that a change caused by one of its slots is
        // scheduled for the next turn. Cleared afterwards, such a change would find the flag still
        // set and be lost.
        m_changePending = false;
        emit changed();
    });
}

void OnlineVendingTabState::countIncomes()
{
    // A pass over every income of the ledger: on a worker, the latest request wins.
    const int run = ++m_incomeRun;
    // The list, its stamps and the day are taken here, on the state's own thread; the worker sees
    // only these and never reaches into the provider.
    ListView<ManualIncome> incomes = m_services.finances.manualIncomes();
    std::shared_ptr<const std::vector<LocalStamp>> stamps = m_services.finances.manualIncomeStamps();
    const QDate day = today();
    QPointer<OnlineVendingTabState> self = this;
    // The values come in as parameters, not as captures: parameters are copied into the
    // coroutine's frame, while the closure is a temporary that is gone once this statement ends,
    // before the worker has answered.
    detach([](QPointer<OnlineVendingTabState> self, int run, ListView<ManualIncome> incomes,
              std::shared_ptr<const std::vector<LocalStamp>> stamps, QDate day) -> QCoro::Task<void> {
        const OnlineIncomeFigures figures = co_await QtConcurrent::run(
            [incomes, stamps, day] { return OnlineVendingRules::incomeFigures(*incomes, *stamps, day); });
        // With runs 4 and 5 under way m_incomeRun is 5, so the result of run 4 is dropped even
        // when it lands last.
        if (!self || run != self->m_incomeRun)
            co_return;
        self->m_incomes = figures;
        self->scheduleChanged();
    }(self, run, std::move(incomes), std::move(stamps), day));
}

QCoro::Task<void> OnlineVendingTabState::refreshStock()
{
    QPointer<OnlineVendingTabState> self = this;
    // Its own share keeps the repository alive through the wait, even if the state and its
    // services are destroyed meanwhile.
    std::shared_ptr<LocalDataRepository> repository = m_services.repository;
    try {
        std::map<QString, std::int64_t> counts = co_await repository->getOnlineStockCounts();
        if (!self)
            co_return;
        m_stock = std::move(counts);
        scheduleChanged();
    } catch (...) {
        // The previous counts stay.
    }
}

// Takes the daemon's running flag as it is at this moment. Nothing here listens to the daemon, so
// a later start or stop appears only after the next call.
void OnlineVendingTabState::checkPermissions()
{
    m_serverRunning = m_services.daemon.isRunning();
    scheduleChanged();
}

QCoro::Task<void> OnlineVendingTabState::refresh()
{
    QPointer<OnlineVendingTabState> self = this;
    co_await refreshStock();
    // The state may have been deleted during the stock read; only a living one goes on to the
    // daemon.
    if (self)
        checkPermissions();
}

QCoro::Task<std::optional<OnlineVendingTabState::Outcome>> OnlineVendingTabState::simulateIncomingSms(QString text)
{
    const AppStrings s = AppStrings::of(m_services.locale);
    // Asked before the text is looked at: a delegate gets the refusal even for a blank message.
    if (!mayWrite())
        co_return Outcome{s.aprNoPermission()};
    text = text.trimmed();
    // A second test during a running one is dropped without a text, just like a blank message.
    if (text.isEmpty() || m_simulating)
        co_return std::nullopt;
    // Set before the first wait. As calls come on one thread, no other call can slip in between
    // the check above and this line.
    m_simulating = true;
    emit busyChanged();
    QPointer<OnlineVendingTabState> self = this;
    OnlineFulfillmentEngine& engine = m_services.engine;  // process-wide
    // The repository and the actor's name are taken before the wait, because the audit row is
    // written after it, when m_services may no longer exist.
    std::shared_ptr<LocalDataRepository> repository = m_services.repository;
    const QString actor = m_services.rbac.actorName();
    std::optional<Outcome> outcome;
    try {
        const OnlineFulfillmentResult result = co_await engine.processIncomingPaymentSms(text, kSandboxSender);
        if (result.status == FulfillmentStatus::success) {
            // The audit write has its own try: the card is sold by now, so a failed write is only
            // logged and must not turn the outcome into an error.
            try {
                co_await repository->insertAuditLog(kSandboxSaleAction, sandboxSaleDetails(result), actor);
            } catch (...) {
                qWarning().noquote() << "[ONLINE VENDING] Sandbox sale audit write failed:" << currentError();
            }
        }
        outcome = Outcome{result.message, result.status == FulfillmentStatus::success};
    } catch (...) {
        outcome = Outcome{s.ovSbError(currentError())};
    }
    // The busy flag stays set during this read, so the test ends for the page only once the counts
    // have been asked for again. refreshStock() swallows its own failures, so the flag is cleared
    // afterwards in any case.
    if (self)
        co_await self->refreshStock();
    // Asked a second time, since the stock read was another wait in which the page could close.
    if (self) {
        self->m_simulating = false;
        emit self->busyChanged();
    }
    co_return outcome;
}

QCoro::Task<OnlineVendingTabState::Outcome> OnlineVendingTabState::savePricing(CardTemplate t, QString costText, QString thresholdText,
                                                                               double openingPrice, std::int64_t openingThreshold)
{
    const AppStrings s = AppStrings::of(m_services.locale);
    if (!mayWrite())
        co_return Outcome{s.aprNoPermission()};
    const double cost = OnlineVendingRules::readSellingCost(costText, openingPrice);
    const std::int64_t threshold = OnlineVendingRules::readThreshold(thresholdText, openingThreshold);
    if (!OnlineVendingRules::isValidSellingCost(cost))
        co_return Outcome{s.ovEdWholeNumber()};
    std::shared_ptr<LocalDataRepository> repository = m_services.repository;
    // Read from the database instead of m_configs, so the collision check works on the stored rows
    // and not on the last watched result. From here on no member is used, which is why this
    // coroutine needs no QPointer.
    const std::vector<OnlinePackageConfigRecord> configs = co_await repository->getOnlinePackageConfigs();
    if (OnlineVendingRules::priceCollides(configs, t.id, cost))
        co_return Outcome{s.ovEdCollision()};
    OnlinePackageConfigsCompanion row = OnlinePackageConfigsCompanion::insert(t.id, t.cardName);
    // One typed cost becomes both prices, and saving also switches online selling on for this
    // template.
    row.posPrice = cost;
    row.onlinePrice = cost;
    row.lowStockThreshold = threshold;
    row.isOnlineEnabled = true;
    row.updatedAt = clock().now();
    // m_configs is left alone: the watched query delivers the new row. A failed write is not
    // caught here and reaches the caller as an exception.
    co_await repository->upsertOnlinePackageConfig(std::move(row));
    // An empty text with done set: the dialog closes and no message floats up.
    co_return Outcome{{}, true, true};
}

std::shared_ptr<ProductionEngineService> OnlineVendingTabState::production()
{
    // Built on first use and then reused. If there is no factory, or it returns null, nothing is
    // kept and the next call tries again.
    if (!m_production && m_services.production)
        m_production = m_services.production();
    return m_production;
}

QCoro::Task<OnlineVendingTabState::Outcome> OnlineVendingTabState::generate(CardTemplate t, QString quantityText)
{
    const AppStrings s = AppStrings::of(m_services.locale);
    if (!mayWrite())
        co_return Outcome{s.aprNoPermission()};
    // The empty outcome means no text and no closing, so a second request leaves the dialog of the
    // first as it is.
    if (m_generating)
        co_return Outcome{};
    const std::optional<int> quantity = OnlineVendingRules::readQuantity(quantityText);
    if (!quantity)
        co_return Outcome{s.ovGdInvalidQty()};
    // Held for the run's length: the page may close meanwhile.
    std::shared_ptr<ProductionEngineService> engine = production();
    if (!engine)
        co_return Outcome{s.ovGdFailed(ProductionEngineService::kPreviewRefusal)};
    m_generating = true;
    emit busyChanged();
    QPointer<OnlineVendingTabState> self = this;
    Outcome outcome;
    try {
        co_await engine->executeOnlineProductionRun(t, *quantity);
        // The stock is read again before the outcome is handed back, so the dialog closes after
        // the new counts were requested and answered.
        if (self)
            co_await self->refreshStock();
        outcome = Outcome{s.ovGdSuccess(*quantity, t.cardName), true, true};
    } catch (...) {
        // done stays false, which keeps the dialog open for another try.
        outcome = Outcome{s.ovGdFailed(currentError())};
    }
    // Reached after success and failure alike, because the catch above lets nothing through.
    if (self) {
        self->m_generating = false;
        emit self->busyChanged();
    }
    co_return outcome;
}

}  // namespace kiv
