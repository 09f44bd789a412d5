#pragma once
// The sync engine between the PC and the phones on the local network, shared by the PC's LAN
// sync server and the phone client:
// - what is synced: 19 tables, 22 preferences and the ten router-connection entries of the vault;
// - the full snapshot the PC hands out, and its apply on a phone (which replaces the phone's
//   synced state and gives it a fresh baseline);
// - the phone's delta since that baseline, and its apply on the PC, where a card changes only if
//   it is still as the phone last saw it (compare-and-set);
// - the rescue delta of a phone without a baseline, the baseline file and the state signature.
//
// Every operation works on a LanSyncContext, the process's own by default, so one test can drive
// a PC and a phone side by side. Database work runs as whole jobs on the database thread, and
// the JSON texts and row comparisons are made there too. A refused snapshot or delta throws
// LanSyncFormatError ("Sync rejected: …") before anything is written.

#include "lan_sync_baseline.h"
#include "lan_sync_context.h"
#include "sync_pref_type.h"
#include "sync_table_spec.h"

#include "core/config/preferences.h"
#include "core/contracts/synced_state_reload_step.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kiv {

class DbSession;

class LanSyncProtocol {
public:
    using Json = nlohmann::ordered_json;

    LanSyncProtocol() = delete;

    // ---- what is synced ----
    // In this order: snapshot rows are inserted and delta rows upserted and patched in it,
    // deletions run in reverse.
    static const std::vector<SyncTableSpec>& syncedTables();
    static const SyncTableSpec* tableSpec(const std::string& tableName);
    static const std::vector<SyncedPref>& syncedPrefs();
    static const std::vector<QString>& vaultKeys();

    // True while a snapshot or a phone delta is being applied; the LAN sync server ignores
    // table updates meanwhile.
    static bool isApplyingSync() { return s_applyDepth > 0; }

    // ---- full snapshot (PC → phone) ----
    static QCoro::Task<Json> exportFullSnapshot(std::int64_t revision,
                                                LanSyncContext context = LanSyncContext::process());
    // The same snapshot as its text, the bytes CompactJsonWriter writes for exportFullSnapshot's
    // value, written on the database thread straight from the rows. The text stands between
    // `before` and `after`: a reply that holds the snapshot as a member writes its other members
    // there, and the long text is never copied to add them.
    static QCoro::Task<std::string> exportFullSnapshotText(std::int64_t revision,
                                                           LanSyncContext context = LanSyncContext::process(),
                                                           std::string before = {}, std::string after = {});
    // Replaces the phone's synced state with the snapshot's; answers the new baseline.
    static QCoro::Task<LanSyncBaseline> applyFullSnapshotToPhone(std::shared_ptr<const Json> snapshot,
                                                                 LanSyncContext context = LanSyncContext::process());
    // Makes the registered state holders read the synced state again; never fails.
    static QCoro::Task<void> reloadAllProviders();

    // ---- baseline and deltas ----
    static QCoro::Task<LanSyncBaseline> captureCurrentBaseline(LanSyncContext context = LanSyncContext::process());
    // The phone's changes since the baseline; none when nothing changed.
    static QCoro::Task<std::optional<Json>> computePhoneDelta(std::shared_ptr<const LanSyncBaseline> baseline,
                                                              LanSyncContext context = LanSyncContext::process());
    static QCoro::Task<void> applyPhoneDeltaToPc(Json delta, LanSyncContext context = LanSyncContext::process());
    // What only a phone without a baseline has, compared with the PC's snapshot; none when
    // nothing.
    static QCoro::Task<std::optional<Json>> computeUnbaselinedRescueDelta(
        std::shared_ptr<const Json> snapshot, LanSyncContext context = LanSyncContext::process());

    // ---- baseline file and state signature ----
    static constexpr const char* baselineFileName = "lan_sync_baseline_v1.json";
    // Never fails: a failure is logged.
    static QCoro::Task<void> saveBaselineToDisk(std::shared_ptr<const LanSyncBaseline> baseline,
                                                std::int64_t syncedRevision,
                                                LanSyncContext context = LanSyncContext::process());
    // A text that changes with the synced state; only compared for equality.
    static QCoro::Task<QString> computeLocalStateSignature(LanSyncContext context = LanSyncContext::process());

    // ---- building blocks ----
    // A value as text: a string as it stands, null as "null", anything else as its compact JSON.
    static std::string textForm(const Json& value);
    // The row's key text: the key columns' text forms joined by "|".
    static std::string pkKeyForRow(const SyncTableSpec& spec, const Json& row);
    // The stored value, null when absent; a value of another kind fails the read.
    static Json readPrefValue(const Preferences& prefs, const SyncedPref& pref);
    static Json readSyncedPrefs(const Preferences& prefs);
    // Writes every synced preference that the object names, in one write: null removes it, a
    // value of the wrong kind is ignored. Other members are ignored.
    static void writePrefValues(Preferences& prefs, const Json& values);
    // Key → text or null; a key whose read failed is left out, so it is neither sent nor
    // compared (null would travel as "delete").
    static QCoro::Task<Json> readVaultMap(LanSyncContext context);
    // Writes the vault keys the map names (a non-empty text) or deletes them (null, empty), as
    // one unit; a failed write is logged and leaves them as they were. Drops the cached vault
    // digest. A value neither text nor null is refused ("Sync rejected: bad vault value for …").
    static QCoro::Task<void> writeVaultMap(LanSyncContext context, Json values);
    static QCoro::Task<QString> computeVaultDigest(LanSyncContext context);
    // 1 for true or a non-zero number, else 0.
    static int asSqliteBoolInt(const Json& value);

    // The PC's checks of a phone delta, before anything is written.
    static void validatePhoneDelta(DbSession& s, const Json& delta);
    // One card change by compare-and-set; a change that cannot be made is audited as a
    // reassignment or a conflict.
    static void applyVoucherChange(DbSession& s, std::int64_t id, const std::optional<std::string>& baselineShop,
                                   std::optional<std::int64_t> baselineStatus,
                                   const std::optional<std::string>& wantedShop, std::int64_t wantedStatus,
                                   std::int64_t nowSeconds);

    // The reload steps in order, each with the text printed before its error; empty until the
    // app's start-up hands in the holders' steps.
    using ReloadStep = SyncedStateReloadStep;
    static std::vector<ReloadStep>& reloadSteps();

private:
    friend class ApplyingSyncGuard;
    static inline int s_applyDepth = 0;

    static QCoro::Task<void> ensureLazyAnalyticsTables(AppDatabase& db);
    static void checkVaultValues(const Json& values);
};

}  // namespace kiv
