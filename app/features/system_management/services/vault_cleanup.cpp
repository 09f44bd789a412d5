/*
 * Removes a filtered set of cards from the router and from the local vault, in steps that pass on
 * one plan. The steps do not call one another, so their order is up to the caller: plan(),
 * purgeFromRouter(), deleteLocally() once the router step is ok, then removeEmptiedProfiles(). The
 * last one must follow the deletion, because it asks the database which profiles still have cards.
 * The router steps hold their own reference to the session while they wait.
 */
#include "vault_cleanup.h"

#include "core/data/local/app_database.h"
#include "core/data/local/vouchers_database.h"
#include "core/observability/debug_log.h"
#include "core/repositories/local_data_repository.h"
#include "core/services/mikrotik_api_service.h"

#include <QSet>

#include <exception>

namespace kiv {

namespace {

const QString kHotspot = QStringLiteral("hotspot");
const QString kUserManager = QStringLiteral("usermanager");
// cards.status of a card whose validity ran out (RouterOS removed it itself).
constexpr std::int64_t kExpired = 3;

QString withoutExceptionWord(QString text) { return text.remove(QStringLiteral("Exception: ")); }

// Goes through the cards once. The sets only answer whether a value was seen, while the lists keep
// the order of first appearance: batches B, A, B give B, A.
VaultCleanupPlan planOf(const std::vector<VoucherRecord>& cards)
{
    VaultCleanupPlan plan;
    plan.cards = int(cards.size());
    plan.usernames.reserve(qsizetype(cards.size()));
    QSet<QString> batches;
    QSet<QString> profiles;
    for (const VoucherRecord& card : cards) {
        plan.usernames << card.username;
        if (!batches.contains(card.batchId)) {
            batches.insert(card.batchId);
            plan.batchIds << card.batchId;
        }
        // Cards without a profile are left out here, so no empty name reaches the profile removal.
        if (!card.profileName.isEmpty() && !profiles.contains(card.profileName)) {
            profiles.insert(card.profileName);
            plan.profiles << card.profileName;
        }
        // The card is already in the user name and batch lists, so it skips the router but is
        // still deleted locally.
        if (card.status == kExpired || card.purgedFromRouter)
            continue;
        plan.routerAlreadyClean = false;
        // Cards of any other engine stay out of the router step (they are still deleted here).
        if (card.provisioningEngine == kHotspot)
            plan.hotspot << card.username;
        else if (card.provisioningEngine == kUserManager)
            plan.userManager << card.username;
    }
    return plan;
}

}  // namespace

VaultCleanup::VaultCleanup(std::shared_ptr<MikroTikApiService> session, std::shared_ptr<LocalDataRepository> repository)
    : m_session(std::move(session)), m_repository(std::move(repository))
{
}

// A missing session counts as disconnected, so code past this check may use the pointer.
bool VaultCleanup::isRouterConnected() const { return m_session && m_session->isConnected(); }

QCoro::Task<VaultCleanupPlan> VaultCleanup::plan(VoucherFilter filter) const
{
    // Grouping inside the callback means only the plan leaves the database thread, not the card
    // records.
    co_return co_await m_repository->database().run([filter = std::move(filter)](DbSession& s) {
        return planOf(VouchersDatabase::getVouchersByFilter(s, filter));
    });
}

QCoro::Task<VaultRouterStep> VaultCleanup::purgeFromRouter(VaultCleanupPlan plan, AppStrings strings) const
{
    const std::shared_ptr<MikroTikApiService> session = m_session;
    // Asked before the clean flag: an offline run reports "local only" even when the router had
    // nothing to remove. Both answers are ok and let the local deletion go on.
    if (!isRouterConnected())
        co_return VaultRouterStep{strings.cfgCLocalOnly(), true};
    if (plan.routerAlreadyClean)
        co_return VaultRouterStep{strings.cfgCRouterAlreadyClean(), true};

    QStringList failures;
    bool anySucceeded = false;
    // The pointers lead into the plan, which the coroutine holds by value, so they stay valid
    // across the waits.
    const std::pair<QString, QStringList*> groups[] = {{kHotspot, &plan.hotspot}, {kUserManager, &plan.userManager}};
    for (const auto& [engine, names] : groups) {
        if (names->isEmpty())
            continue;
        // The purge returns quietly while the link is down, which is no removal.
        const QString gone = QLatin1Char('[') + engine + QStringLiteral("] Router disconnected");
        if (!session->isConnected()) {
            failures << gone;
            continue;
        }
        try {
            co_await session->purgeUsersByUsernames(*names, kChunkSize, engine, kPauseMs);
            // Asked again because a link lost during the purge raises no error; without this check
            // the engine would count as purged.
            if (!session->isConnected()) {
                failures << gone;
                logLine(kTag, engine + QStringLiteral(" HARD FAIL: Router disconnected"));
                continue;
            }
            logLine(kTag, engine + QStringLiteral(" purge OK for ") + QString::number(names->size()) + QStringLiteral(" targets."));
            anySucceeded = true;
        } catch (const std::exception& e) {
            const QString error = QString::fromUtf8(e.what());
            // Neither a failure nor a success, so the result of the other engine decides the step.
            if (error.contains(QLatin1String("NAME_MISMATCH"))) {
                logLine(kTag, engine + QStringLiteral(": NAME_MISMATCH (cards on other engine) \u2014 skipping."));
                continue;
            }
            failures << QLatin1Char('[') + engine + QStringLiteral("] ") + withoutExceptionWord(error);
            logLine(kTag, engine + QStringLiteral(" HARD FAIL: ") + error);
        }
    }
    // One failed engine fails the whole step, even if the other was purged. With hotspot done and
    // usermanager cut off, the result is not ok and names only usermanager.
    if (!failures.isEmpty())
        co_return VaultRouterStep{strings.cfgCRouterSyncFailed(failures.join(QStringLiteral(" | "))), false};
    if (anySucceeded)
        co_return VaultRouterStep{strings.cfgCRouterSynced(), true};
    // Reached when nothing failed and nothing was purged: each engine asked answered
    // NAME_MISMATCH, or both name lists were empty.
    co_return VaultRouterStep{strings.cfgCRouterDelFailed(), false};
}

QCoro::Task<void> VaultCleanup::deleteLocally(VaultCleanupPlan plan) const
{
    co_await m_repository->database().transaction(
        [usernames = std::move(plan.usernames), batchIds = std::move(plan.batchIds)](DbSession& s) {
            VouchersDatabase::deleteVouchersByUsernames(s, usernames);
            // A plan from planOf() has no batch ids only when it has no cards, since the first
            // card adds its own.
            if (!batchIds.isEmpty())
                VouchersDatabase::cancelProvisioningJobsForBatches(s, batchIds);
            VouchersDatabase::cancelProvisioningJobsForUsernames(s, usernames);
        });
}

QCoro::Task<void> VaultCleanup::removeEmptiedProfiles(QStringList profiles) const
{
    const std::shared_ptr<MikroTikApiService> session = m_session;
    if (profiles.isEmpty() || !isRouterConnected())
        co_return;
    const QStringList remaining = co_await m_repository->getDistinctProfileNames(false);
    const QSet<QString> inUse(remaining.begin(), remaining.end());
    // The try block sits inside the loop, so an error with one profile is logged and the next is
    // still handled. If the usermanager call throws, the hotspot call for that profile is skipped.
    for (const QString& name : profiles) {
        const QString subject = QStringLiteral("Profile \"") + name + QLatin1Char('"');
        if (inUse.contains(name)) {
            logLine(kTag, subject + QStringLiteral(" still has card(s) \u2014 keeping on router."));
            continue;
        }
        try {
            logLine(kTag, subject + QStringLiteral(" is now empty \u2014 purging from router."));
            co_await session->deleteRouterProfile(name, kUserManager);
            co_await session->deleteRouterProfile(name, kHotspot);
            logLine(kTag, subject + QStringLiteral(" removed from router."));
        } catch (const std::exception& e) {
            logLine(kTag, subject + QStringLiteral(" cleanup error (non-fatal): ") + QString::fromUtf8(e.what()));
        }
    }
}

}  // namespace kiv
