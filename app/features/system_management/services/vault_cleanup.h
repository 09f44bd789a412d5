#pragma once
// The manual vault cleanup of the router cleaner: the matching cards read again and grouped on
// the database thread, their users removed from the router engine by engine, then the cards
// deleted and their queued router jobs cancelled in one transaction, and the router profiles
// that no card uses any more removed from the router.
//
// The router step counts only while the session's own link holds: a link that is gone before
// the first router call leaves the run to the local vault alone; one that drops once the router
// has been asked fails the step, because the local rows are then the only record of the cards
// that may still be on the router.

#include "core/data/local/voucher_inventory.h"
#include "core/locale/app_strings.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>

namespace kiv {

class LocalDataRepository;
class MikroTikApiService;

struct VaultCleanupPlan {
    int cards = 0;
    // Every card is expired or already off the router: the router is not asked.
    bool routerAlreadyClean = true;
    // The user names to remove from each engine (cards neither expired nor purged).
    QStringList hotspot;
    QStringList userManager;
    // Every card's user name in list order, and the distinct batch ids and non-empty profiles.
    QStringList usernames;
    QStringList batchIds;
    QStringList profiles;
};

struct VaultRouterStep {
    QString suffix;
    bool ok = false;
};

class VaultCleanup {
public:
    static inline const QString kTag = QStringLiteral("VAULT_CLEANUP");
    static constexpr int kChunkSize = 50;
    static constexpr int kPauseMs = 50;

    VaultCleanup(std::shared_ptr<MikroTikApiService> session, std::shared_ptr<LocalDataRepository> repository);

    bool isRouterConnected() const;
    // The cards of the filter (at most 999,999), grouped where they are read.
    QCoro::Task<VaultCleanupPlan> plan(VoucherFilter filter) const;
    QCoro::Task<VaultRouterStep> purgeFromRouter(VaultCleanupPlan plan, AppStrings strings) const;
    // The cards and the queued jobs of their batches and names, together or not at all.
    QCoro::Task<void> deleteLocally(VaultCleanupPlan plan) const;
    // While connected: each profile that no remaining card uses (the online pool's included)
    // leaves both engines; errors are logged.
    QCoro::Task<void> removeEmptiedProfiles(QStringList profiles) const;

private:
    std::shared_ptr<MikroTikApiService> m_session;
    std::shared_ptr<LocalDataRepository> m_repository;
};

}  // namespace kiv
