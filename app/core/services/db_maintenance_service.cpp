/*
 * Runs one cleanup pass over cards whose retention time is over, router first and database second.
 * The pass collects the candidates from the repository, sorts their names into one list per router
 * engine, lets the router's CPU load set the pace, and hands each list to the gateway. Rows are
 * deleted only for lists the gateway reported as gone, so a list that failed keeps its rows and
 * can be tried again by a later pass.
 */
#include "db_maintenance_service.h"

#include "core/config/preferences.h"
#include "core/di/service_locator.h"
#include "core/network/gateway_errors.h"
#include "core/network/router_gateway.h"
#include "core/observability/kiv_logger.h"
#include "core/repositories/local_data_repository.h"
#include "core/utils/state_error.h"

#include <QStringList>

#include <array>
#include <utility>

namespace kiv {

namespace {

void log(const QString& message, bool isError = false) { KivLogger::log(DbMaintenanceService::kTag, message, isError); }

const QString kUserManager = QStringLiteral("usermanager");
const QString kHotspot = QStringLiteral("hotspot");

}  // namespace

// The bounds are tested from the top down, so each branch implies the upper limit of the next: 76
// to 95 gives 5 names with 2000 ms between requests, 41 to 75 gives 10 with 500 ms, and 40 or less
// gives 50 with 50 ms.
std::optional<DbMaintenanceService::Tier> DbMaintenanceService::tierFor(int cpuLoad)
{
    if (cpuLoad >= 96)
        return std::nullopt;
    if (cpuLoad >= 76)
        return Tier{5, 2000};
    if (cpuLoad >= 41)
        return Tier{10, 500};
    return Tier{50, 50};
}

// A failed read, a missing value, text that is not a number and an exception all become 0, which
// tierFor maps to the fastest tier: an unknown load does not stop the pass. The gateway must not
// be null here; the caller has checked it.
QCoro::Task<int> DbMaintenanceService::cpuLoad()
{
    const std::shared_ptr<RouterGateway> gateway = m_gateway;
    try {
        const RowResult resources = co_await gateway->getSystemResources();
        if (!resources.ok || !resources.data)
            co_return 0;
        bool ok = false;
        const int value = rowText(*resources.data, "cpu-load").trimmed().toInt(&ok);
        co_return ok ? value : 0;
    } catch (...) {
        co_return 0;
    }
}

QCoro::Task<GcResult> DbMaintenanceService::purgeExpiredVouchersFromRouter()
{
    // This copy in the coroutine frame keeps the gateway alive across the waits below.
    const std::shared_ptr<RouterGateway> gateway = m_gateway;
    if (!gateway || !gateway->isConnected()) {
        log(QStringLiteral("GC skipped — router not connected"));
        co_return GcResult{};
    }
    const Preferences& prefs = Preferences::instance();
    const int usedDays = static_cast<int>(prefs.getInt(kUsedDaysKey).value_or(30));
    const int expiredDays = static_cast<int>(prefs.getInt(kExpiredDaysKey).value_or(7));
    // The pass is skipped only when both settings are below 1. With 0 and 7 it goes on and hands
    // both values to the repository as they are.
    if (usedDays < 1 && expiredDays < 1) {
        log(QStringLiteral("GC skipped — Manual mode enforced (Days set to 0)"));
        co_return GcResult{};
    }

    const std::shared_ptr<LocalDataRepository> repository = getIt().getShared<LocalDataRepository>();
    const std::vector<VoucherRecord> cards = co_await repository->getPurgeableVouchers(usedDays, expiredDays);
    if (cards.empty()) {
        log(QStringLiteral("GC: no purgeable vouchers found"));
        co_return GcResult{};
    }
    log(QStringLiteral("GC: %1 expired/used vouchers eligible for router cleanup").arg(cards.size()));

    // RouterOS 6 has no User Manager: its cards were made as hotspot users.
    const bool v6 = gateway->detectedVersion() == 6;
    QStringList userManager;
    QStringList hotspot;
    for (const VoucherRecord& card : cards) {
        // The version is tested first, so on version 6 the card's own engine does not matter. On
        // other versions a card naming neither engine joins no list: it is not removed, not
        // deleted and not counted as skipped.
        if (v6 || card.provisioningEngine == kHotspot)
            hotspot << card.username;
        else if (card.provisioningEngine == kUserManager)
            userManager << card.username;
    }

    const int cpu = co_await cpuLoad();
    const std::optional<Tier> tier = tierFor(cpu);
    if (!tier) {
        log(QStringLiteral("GC aborted: CPU critically overloaded (%1%).").arg(cpu));
        co_return GcResult{};
    }

    QStringList removed;
    int skipped = 0;
    const std::array<std::pair<QString, QStringList>, 2> engines{{{kUserManager, userManager}, {kHotspot, hotspot}}};
    for (const auto& [engine, names] : engines) {
        if (names.isEmpty())
            continue;
        log(QStringLiteral("GC: Bulk purging %1 users from %2 (Chunk: %3, Pause: %4ms)...")
                .arg(names.size())
                .arg(engine)
                .arg(tier->chunk)
                .arg(tier->pauseMs));
        QString error;
        // Each engine has its own try block, so a failure of the first list does not keep the
        // second from being purged.
        try {
            const EmptyResult r = co_await gateway->purgeUsersByUsernames(names, tier->chunk, engine, tier->pauseMs);
            // NAME_MISMATCH: none of them is on the router any more, which is what was wanted.
            if (r.ok || r.errorCode == GatewayErrors::kNameMismatch) {
                // A list counts as a whole: if 30 names of one engine fail and 12 of the other
                // succeed, 12 rows go to deletion and 30 are reported as skipped.
                removed << names;
                continue;
            }
            error = r.message && !r.message->isEmpty() ? *r.message : QStringLiteral("Gateway error during bulk purge");
        } catch (...) {
            error = exceptionText(std::current_exception());
        }
        log(QStringLiteral("GC: Failed to bulk purge %1: %2").arg(engine, error), true);
        skipped += static_cast<int>(names.size());
    }

    int deleted = 0;
    if (!removed.isEmpty())
        deleted = co_await repository->deleteRetentionPurgedVouchers(removed);
    log(QStringLiteral("GC complete: %1 removed from router, %2 deleted from Kiv vault, %3 skipped (retry next run).")
            .arg(removed.size())
            .arg(deleted)
            .arg(skipped));
    co_return GcResult{deleted};
}

}  // namespace kiv
