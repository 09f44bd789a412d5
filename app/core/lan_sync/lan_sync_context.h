#pragma once
// Where the sync engine reads and writes: a database, a preference store, the credential vault
// that keeps the router connection (none when none is registered) and the application-support
// folder. The process's own by default; a test builds one per device.

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace kiv {

class AppDatabase;
class Preferences;
class CredentialVault;

// The state signature reads the vault at most every 3 s.
struct LanSyncVaultDigestCache {
    QString digest;
    std::optional<std::int64_t> startedUs;
};

struct LanSyncContext {
    AppDatabase* database = nullptr;
    Preferences* preferences = nullptr;
    CredentialVault* vault = nullptr;
    QString appSupportFolder;
    std::shared_ptr<LanSyncVaultDigestCache> vaultDigestCache;

    // The locator's database, the process's preferences, the locator's credential vault when one
    // is registered, the application-support folder and the process-wide digest cache.
    static LanSyncContext process();
    // Another device's, with a digest cache of its own.
    static LanSyncContext of(AppDatabase& database, Preferences& preferences, CredentialVault* vault,
                             const QString& appSupportFolder);
};

}  // namespace kiv
