#pragma once
// The card holder's own statements on the database thread: the start-up job close, the sync
// figures per profile and the status upkeep against the router. Every statement addresses the
// default tenant and names the table it changes. Name lists are bound in slices (500 names for
// activation, 900 for expiry) to stay below SQLite's limit of bound values.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>

namespace kiv {

class DbSession;

struct ProfileSyncFigures {
    bool hasSynced = false;
    std::int64_t synced = 0;
    std::int64_t unsynced = 0;
};

class VoucherStockQueries {
public:
    static constexpr int kActivationSlice = 500;
    static constexpr int kExpirySlice = 900;
    // A waiting job younger than this is left alone at start-up.
    static constexpr std::int64_t kStartupJobAgeSeconds = 600;

    // Waiting "batch_add_vouchers" jobs created before `nowSeconds` - 600 whose batch is already
    // on the router (it has cards and none of them waits for the router) become done with
    // payload "{}". Answers the jobs closed.
    static int closeFinishedBatchJobs(DbSession& s, std::int64_t nowSeconds);

    // profile name → sync figures, without the online vending pool.
    static std::map<QString, ProfileSyncFigures> syncFigures(DbSession& s);

    // Sets the status code of the cards with this user name; answers the rows changed.
    static int setStatus(DbSession& s, const QString& username, std::int64_t code);

    // The names that belong to cards in status 0 or 1, in slices of 500.
    static QStringList activatableNames(DbSession& s, const QStringList& names);
    // Status 0 or 1 → 2 for these names, in slices of 500; answers the rows changed.
    static int activate(DbSession& s, const QStringList& names);
    // Any status but 2 → 2 for these names, in slices of 500; answers the rows changed.
    static int activateSeen(DbSession& s, const QStringList& names);

    struct ActivatedCard {
        QString username;
        QString provisioningEngine;
    };
    // Cards in status 2 not yet removed from the router.
    static std::vector<ActivatedCard> activatedOnRouter(DbSession& s);
    // Status 2 → 3, removed from the router, last_synced_at = `at`, in slices of 900; answers
    // the rows changed.
    static int markExpired(DbSession& s, const QStringList& names, const QDateTime& at);
};

}  // namespace kiv
