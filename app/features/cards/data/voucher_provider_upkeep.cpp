// The card holder's status upkeep against the router: activation from live sessions, the
// network stock step of a refresh, expiry from the router's user lists, and single-card
// statuses set by the shops registry.

#include "voucher_provider.h"

#include "core/data/local/app_database.h"
#include "core/di/service_locator.h"
#include "core/network/router_gateway.h"
#include "core/observability/debug_log.h"
#include "core/repositories/local_data_repository.h"
#include "core/services/mikrotik_api_service.h"
#include "core/utils/clock.h"
#include "core/utils/state_error.h"

#include <QPointer>
#include <QSet>

namespace kiv {

namespace {

// Works only inside a catch block, because std::current_exception() is null once no exception is
// being handled.
QString providerUpkeepCurrentError() { return exceptionText(std::current_exception()); }

// The "name" of every row of a read that succeeded with a list; none for any other answer, so
// that a failed read, or a success without a list, never counts as an empty router.
std::optional<QSet<QString>> namesOf(const RowsResult& result)
{
    if (!result.ok || !result.data)
        return std::nullopt;
    QSet<QString> names;
    for (const RouterRow& row : *result.data) {
        // Rows without a name are dropped, so a list made up only of such rows gives an empty set,
        // which the expiry step treats like an empty router.
        const QString name = rowText(row, "name");
        if (!name.isEmpty())
            names.insert(name);
    }
    return names;
}

}  // namespace

// The connection is checked only at this moment and may drop during a caller's later awaits.
// Callers therefore still look at the result of each read. The shared pointer keeps the gateway
// object itself alive across those awaits.
std::shared_ptr<RouterGateway> VoucherProvider::connectedGateway()
{
    if (!getIt().isRegistered<MikroTikApiService>())
        return nullptr;
    std::shared_ptr<RouterGateway> gateway = getIt().get<MikroTikApiService>().gateway();
    return gateway && gateway->isConnected() ? gateway : nullptr;
}

// Static, with both arguments taken by value, so that the coroutine never touches `this`: the
// holder may be destroyed while the read is running, and the repository stays alive until it ends.
QCoro::Task<void> VoucherProvider::rereadStockAndNotify(QPointer<VoucherProvider> self, std::shared_ptr<LocalDataRepository> repo)
{
    StockAggregate counts = co_await repo->getInventoryAggregates();
    if (!self)
        co_return;
    // The counts are stored before the signal, so that a directly connected slot calling the stock
    // getters already sees the new figures. The sync figures stay as they are, since a status
    // change does not touch sync_pending.
    self->m_statusCounts = std::move(counts);
    Q_EMIT self->changed();
}

// Sets the status whatever the card's present one is, and rereads the stock even when no card has
// this user name. A failure ends in the log, so the caller cannot tell it from success.
QCoro::Task<void> VoucherProvider::updateVoucherStatus(QString username, VoucherStatus status)
{
    // Taken before the first co_await: afterwards the holder may be gone, and only the guarded
    // pointer can tell.
    QPointer<VoucherProvider> self(this);
    try {
        std::shared_ptr<LocalDataRepository> repo = repository();
        const std::int64_t code = voucherStatusCode(status);
        co_await repo->database().run([username, code](DbSession& s) { VoucherStockQueries::setStatus(s, username, code); });
        co_await rereadStockAndNotify(self, repo);
    } catch (...) {
        if (self)
            logLine(kTag, QStringLiteral("updateVoucherStatus failed: ") + providerUpkeepCurrentError());
    }
}

QCoro::Task<void> VoucherProvider::markSessionsActivated(QStringList usernames)
{
    // Empty names and repeats are dropped while the order of first appearance is kept: "a", "",
    // "a", "b" becomes "a", "b".
    QStringList names;
    QSet<QString> seen;
    for (const QString& name : std::as_const(usernames))
        if (!name.isEmpty() && !seen.contains(name)) {
            seen.insert(name);
            names << name;
        }
    if (names.isEmpty())
        co_return;
    QPointer<VoucherProvider> self(this);
    try {
        std::shared_ptr<LocalDataRepository> repo = repository();
        // Reading first lets a call whose cards are all activated already end without a write, a
        // stock read or a signal.
        const QStringList found =
            co_await repo->database().run([names](DbSession& s) { return VoucherStockQueries::activatableNames(s, names); });
        if (found.isEmpty())
            co_return;
        // The update repeats the condition on status 0 or 1, so a card that got another status
        // between the two database runs, say 3, keeps it.
        co_await repo->database().run([found](DbSession& s) { VoucherStockQueries::activate(s, found); });
        co_await rereadStockAndNotify(self, repo);
    } catch (...) {
        if (self)
            logLine(kTag, QStringLiteral("markSessionsActivated failed: ") + providerUpkeepCurrentError());
    }
}

// Unlike markSessionsActivated() this moves cards of any status but 2, so an expired card (3) or a
// promotional one (4) seen in a live session becomes activated too. It emits no signal itself and
// lets exceptions through.
QCoro::Task<void> VoucherProvider::syncNetworkInventory()
{
    std::shared_ptr<RouterGateway> gateway = connectedGateway();
    if (!gateway)
        co_return;
    QPointer<VoucherProvider> self(this);
    const RowsResult sessions = co_await gateway->getActiveSessions();
    if (!sessions.ok || !sessions.data)
        co_return;
    QStringList names;
    QSet<QString> seen;
    for (const RouterRow& row : *sessions.data) {
        // The "user" field wins when a row has both; "username" is read only when "user" is
        // absent. A row with neither says nothing about a card and is skipped.
        QString name;
        if (row.contains("user"))
            name = rowText(row, "user");
        else if (row.contains("username"))
            name = rowText(row, "username");
        else
            continue;
        if (!seen.contains(name)) {
            seen.insert(name);
            names << name;
        }
    }
    // The holder must be checked here, since repository() below is a member call and the session
    // read may have outlasted the object.
    if (names.isEmpty() || !self)
        co_return;
    std::shared_ptr<LocalDataRepository> repo = repository();
    const int changed = co_await repo->database().run([names](DbSession& s) { return VoucherStockQueries::activateSeen(s, names); });
    // With no row changed the counts in memory still fit, so the aggregate read is spared.
    if (changed > 0) {
        StockAggregate counts = co_await repo->getInventoryAggregates();
        if (self)
            m_statusCounts = std::move(counts);
    }
}

// Expires activated cards by absence: a card whose user name is missing from the router list of
// its engine goes to status 3. Since absence is the only evidence, a list that could not be read
// must never be used for the comparison.
QCoro::Task<void> VoucherProvider::detectAndMarkExpiredVouchers()
{
    std::shared_ptr<RouterGateway> gateway = connectedGateway();
    if (!gateway) {
        logLine(kTag, QStringLiteral("detectAndMarkExpiredVouchers: router offline — skipped."));
        co_return;
    }
    QPointer<VoucherProvider> self(this);
    try {
        const std::optional<QSet<QString>> userManager = namesOf(co_await gateway->getUserManagerUsers());
        const std::optional<QSet<QString>> hotspot = namesOf(co_await gateway->getHotspotUsers());
        // Stops only when neither list holds a name. If one read failed and the other gave names,
        // the run goes on and judges just the cards of the list that was read.
        if ((!userManager || userManager->isEmpty()) && (!hotspot || hotspot->isEmpty())) {
            logLine(kTag, QStringLiteral("detectAndMarkExpiredVouchers: empty router lists — skipping to avoid false positives."));
            co_return;
        }
        std::shared_ptr<LocalDataRepository> repo = repository();
        const auto cards = co_await repo->database().run([](DbSession& s) { return VoucherStockQueries::activatedOnRouter(s); });
        // With version 6 every card is compared with the hotspot list, whatever engine is stored
        // with it. For other versions the stored engine decides, and anything but "hotspot" means
        // the user manager list.
        const bool v6 = gateway->detectedVersion() == 6;
        QStringList expired;
        for (const auto& card : cards) {
            const bool onHotspot = v6 || card.provisioningEngine == QStringLiteral("hotspot");
            const std::optional<QSet<QString>>& list = onHotspot ? hotspot : userManager;
            // A null list leaves its cards alone. With a hotspot list of "k1" and "k2", an
            // activated hotspot card "k7" is collected and "k1" is not.
            if (list && !list->contains(card.username))
                expired << card.username;
        }
        if (expired.isEmpty())
            co_return;
        // Read once, so that every slice of the update stores the same time.
        const QDateTime at = clock().now();
        // May be lower than the number of names collected, because the update again demands status
        // 2 and passes over cards that changed since they were read.
        const int marked =
            co_await repo->database().run([expired, at](DbSession& s) { return VoucherStockQueries::markExpired(s, expired, at); });
        logLine(kTag, QStringLiteral("detectAndMarkExpiredVouchers: ") + QString::number(marked) +
                          QStringLiteral(" vouchers marked expired."));
        // The database work is complete by now; only the refresh of the figures in memory needs
        // the holder to exist still.
        if (self)
            co_await refreshInventoryFromDb();
    } catch (...) {
        if (self)
            logLine(kTag, QStringLiteral("detectAndMarkExpiredVouchers failed: ") + providerUpkeepCurrentError());
    }
}

}  // namespace kiv
