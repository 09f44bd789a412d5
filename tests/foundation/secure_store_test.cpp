/*
 * Checks how secrets are kept and what callers see when reading or writing them fails, from the
 * file store up to the SecureStorageService and CredentialVault facades. The facades are given no
 * store: they work on the shared SecureStore instance, here a memory store, so tests preset
 * entries and switch failures on through memoryStore() and then look at the raw entries. File
 * stores are made directly on a path. Each asynchronous call goes through sync, which hands back
 * its result or throws its error.
 */
#include "core/config/preferences.h"
#include "core/security/credential_vault.h"
#include "core/security/file_secure_store.h"
#include "core/security/memory_secure_store.h"
#include "core/security/secure_storage_service.h"
#include "support/test_environment.h"
#include "support/test_helpers.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

using namespace kiv;
using kiv::test::LogCapture;
using kiv::test::sync;

namespace {
// The mask drops the file type and keeps the permission bits. If stat fails, the zeroed struct
// gives 0, which matches none of the expected modes.
int modeOf(const QString& path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return int(st.st_mode & 0777);
}

// The cast is unchecked, so it holds only while the shared instance is a MemorySecureStore.
MemorySecureStore& memoryStore() { return static_cast<MemorySecureStore&>(SecureStore::instance()); }
}  // namespace

TEST(SecureStore, NotSetAndCouldNotReadAreDifferentAnswers)
{
    const QString path = kiv::test::PerTestEnvironment::home() + QStringLiteral("/secure/store.json");
    FileSecureStore file(path);
    // No file exists yet, and that counts as "not set", not as a failed read.
    EXPECT_EQ(sync(file.read(QStringLiteral("k"))).status, SecureRead::Status::NotSet);
    sync(file.write(QStringLiteral("k"), QStringLiteral("v")));
    EXPECT_EQ(sync(file.read(QStringLiteral("k"))).value, QStringLiteral("v"));
    // In a batch, nullopt removes the entry: this one call adds "a" and deletes "k".
    sync(file.writeAll({{QStringLiteral("a"), QStringLiteral("1")}, {QStringLiteral("k"), std::nullopt}}));
    EXPECT_EQ(sync(file.read(QStringLiteral("a"))).value, QStringLiteral("1"));
    EXPECT_EQ(sync(file.read(QStringLiteral("k"))).status, SecureRead::Status::NotSet);
    // Only the owner may read the secrets or enter their folder, and this must still hold after
    // the file has been rewritten.
    EXPECT_EQ(modeOf(path), 0600);
    EXPECT_EQ(modeOf(QFileInfo(path).absolutePath()), 0700);

    // A corrupt file is a failed read, never an empty store; and writing must not wipe it.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{not json");
    f.close();
    EXPECT_EQ(sync(file.read(QStringLiteral("k"))).status, SecureRead::Status::Failed);
    EXPECT_THROW(sync(file.write(QStringLiteral("other"), QStringLiteral("x"))), SecureStoreError);
    EXPECT_THROW(sync(file.writeAll({{QStringLiteral("other"), QStringLiteral("x")}})), SecureStoreError);

    // The facades pass a failed read on instead of reporting "no owner password".
    memoryStore().values().insert(SecureStorageService::kOwnerPwHash, QStringLiteral("h"));
    // The hash is in the store at this point, so an answer of "not set" would be wrong, and the
    // facade has to throw.
    memoryStore().failReads(true);
    SecureStorageService service;
    EXPECT_THROW(sync(service.loadOwnerPasswordCredentials()), SecureStoreError);
    EXPECT_THROW(sync(CredentialVault().readRouterCredentials()), SecureStoreError);
}

TEST(SecureStorageService, SmtpSaveWithoutPasswordKeepsTheStoredOne)
{
    SecureStorageService service;
    sync(service.saveSmtpConfig("a@b.c", "Kiv", "smtp.host", QStringLiteral("secret"), "587", "starttls", "user"));
    // A password of nullopt means "leave it alone", while the other fields are replaced. The host
    // therefore changes to smtp2.host and the password stays "secret".
    sync(service.saveSmtpConfig("a@b.c", "Kiv", "smtp2.host", std::nullopt, "465", "ssl", "user"));
    const SmtpConfig c = sync(service.loadSmtpConfig());
    EXPECT_EQ(c.host, QStringLiteral("smtp2.host"));
    EXPECT_EQ(c.password, QStringLiteral("secret"));
    sync(service.clearSmtpConfig());
    EXPECT_FALSE(sync(service.loadSmtpConfig()).host.has_value());
}

TEST(SecureStorageService, LegacySmsTokenMovesOnlyAfterASuccessfulWrite)
{
    Preferences& prefs = Preferences::instance();
    // The spaces around the token are deliberate: it has to come back trimmed and be stored
    // trimmed.
    prefs.setString(SecureStorageService::kLegacySmsAuthTokenPreference, QStringLiteral(" tok123 "));
    SecureStorageService service;

    memoryStore().failWrites(true);
    // The move fails but the load does not: the caller still gets the token, and the preference
    // stays because it is the only copy.
    EXPECT_EQ(sync(service.loadSmsAuthToken()), QStringLiteral("tok123"));
    EXPECT_TRUE(prefs.containsKey(SecureStorageService::kLegacySmsAuthTokenPreference));

    memoryStore().failWrites(false);
    EXPECT_EQ(sync(service.loadSmsAuthToken()), QStringLiteral("tok123"));
    EXPECT_FALSE(prefs.containsKey(SecureStorageService::kLegacySmsAuthTokenPreference));
    EXPECT_EQ(memoryStore().values().value(SecureStorageService::kSmsAuthToken), QStringLiteral("tok123"));
    EXPECT_EQ(sync(service.loadSmsAuthToken()), QStringLiteral("tok123"));

    // A plaintext copy that reappears beside the vault's token is dropped; the vault's token wins.
    prefs.setString(SecureStorageService::kLegacySmsAuthTokenPreference, QStringLiteral("stale"));
    EXPECT_EQ(sync(service.loadSmsAuthToken()), QStringLiteral("tok123"));
    EXPECT_FALSE(prefs.containsKey(SecureStorageService::kLegacySmsAuthTokenPreference));
}

TEST(SecureStorageService, SmsTokenOfTheOldSecureEntryMovesToItsOwnEntry)
{
    Preferences& prefs = Preferences::instance();
    prefs.setString(SecureStorageService::kLegacySmsAuthTokenPreference, QStringLiteral("older"));
    // The two old places hold different tokens, so the results below show which one wins: tok456
    // from the secure entry, not "older" from the preferences.
    memoryStore().values()[SecureStorageService::kLegacySmsAuthTokenEntry] = QStringLiteral("tok456");
    SecureStorageService service;

    // A failed write keeps both old copies; the secure one is the token in use.
    memoryStore().failWrites(true);
    EXPECT_EQ(sync(service.loadSmsAuthToken()), QStringLiteral("tok456"));
    EXPECT_TRUE(memoryStore().values().contains(SecureStorageService::kLegacySmsAuthTokenEntry));
    EXPECT_TRUE(prefs.containsKey(SecureStorageService::kLegacySmsAuthTokenPreference));

    memoryStore().failWrites(false);
    EXPECT_EQ(sync(service.loadSmsAuthToken()), QStringLiteral("tok456"));
    // The entry name is spelled out instead of taken from a constant, so a change of the name
    // under which tokens are stored shows up here.
    EXPECT_EQ(memoryStore().values().value(QStringLiteral("net.kiv.twilio_auth_token")), QStringLiteral("tok456"));
    EXPECT_FALSE(memoryStore().values().contains(SecureStorageService::kLegacySmsAuthTokenEntry));
    EXPECT_FALSE(prefs.containsKey(SecureStorageService::kLegacySmsAuthTokenPreference));
}

TEST(CredentialVault, StoreDerivesSslFromThePort)
{
    CredentialVault vault;
    // With no ssl value the port decides: 443 stores "true" and 8728 stores "false". A given value
    // beats the port, so 443 with false stores "false".
    const struct {
        int port;
        std::optional<bool> ssl;
        const char* stored;
    } cases[] = {{443, std::nullopt, "true"}, {8728, std::nullopt, "false"}, {443, false, "false"}, {8729, true, "true"}};
    for (const auto& c : cases) {
        sync(vault.storeRouterCredentials("10.0.0.1", "pw", c.port, c.ssl, "admin"));
        EXPECT_EQ(memoryStore().values().value(CredentialVault::kUseSsl).toStdString(), c.stored) << c.port;
    }
    // The loop overwrites the same entries each time, so the last case, port 8729, is what remains
    // to be read.
    const auto read = sync(vault.readRouterCredentials());
    EXPECT_EQ(read.value("port"), QStringLiteral("8729"));
    EXPECT_EQ(read.value("host"), QStringLiteral("10.0.0.1"));
}

TEST(CredentialVault, EmptyStoreReadsFiveMissingValues)
{
    const auto read = sync(CredentialVault().readRouterCredentials());
    // All five names are present even when nothing is stored. A missing value shows as nullopt
    // under its name, not as an absent key.
    EXPECT_EQ(read.keys(), (QStringList{"host", "password", "port", "useSsl", "username"}));
    for (const auto& v : read)
        EXPECT_FALSE(v.has_value());
}

TEST(CredentialVault, PromoteMatrix)
{
    // The first four columns are the pending values, the last three the current entries expected
    // afterwards. The port "abc" is no number, so ssl picks the default: "false" gives 8728, and
    // with no ssl either the result is 443 with "true". In the fourth row "yes" does not count as
    // true, which gives "false" and 8728. A missing user becomes "admin". An empty or missing host
    // stops the promotion, and the old entries stay.
    const struct {
        std::optional<QString> host, port, ssl, user;
        bool promoted;
        const char *port_, *ssl_, *user_;
    } cases[] = {
        {"10.0.0.2", "abc", "false", std::nullopt, true, "8728", "false", "admin"},
        {"10.0.0.2", "abc", std::nullopt, "ops", true, "443", "true", "ops"},
        {"10.0.0.2", "8729", "true", "ops", true, "8729", "true", "ops"},
        {"10.0.0.2", std::nullopt, "yes", "ops", true, "8728", "false", "ops"},
        {"", "8728", "false", "ops", false, "1", "x", "old"},
        {std::nullopt, "8728", "false", "ops", false, "1", "x", "old"},
    };
    for (const auto& c : cases) {
        auto& values = memoryStore().values();
        values.clear();
        // The current entries start with odd values that no promotion here would produce, so
        // finding "1", "x" and "old" again proves that nothing was written. No check entry is put
        // in, so the rows also show that a set without one can be promoted.
        values.insert(CredentialVault::kPort, "1");
        values.insert(CredentialVault::kUseSsl, "x");
        values.insert(CredentialVault::kUsername, "old");
        auto put = [&](const QString& key, const std::optional<QString>& v) {
            if (v)
                values.insert(key, *v);
        };
        put(CredentialVault::kPendingHost, c.host);
        put(CredentialVault::kPendingPort, c.port);
        put(CredentialVault::kPendingUseSsl, c.ssl);
        put(CredentialVault::kPendingUsername, c.user);
        EXPECT_EQ(sync(CredentialVault().promotePendingRouterCredentials()), c.promoted);
        EXPECT_EQ(values.value(CredentialVault::kPort).toStdString(), c.port_);
        EXPECT_EQ(values.value(CredentialVault::kUseSsl).toStdString(), c.ssl_);
        EXPECT_EQ(values.value(CredentialVault::kUsername).toStdString(), c.user_);
        // A promotion uses up the pending entries, while a refused one leaves them where they are.
        EXPECT_EQ(values.contains(CredentialVault::kPendingPort), !c.promoted);
    }
}

TEST(SecureStore, TheChosenBackendStaysChosen)
{
    Preferences& prefs = Preferences::instance();
    const QString filePath = FileSecureStore::defaultFilePath();

    // Once the keychain holds the secrets, a keychain that does not answer makes reads fail;
    // it never hands over to a file in which every secret would look unset.
    prefs.setString(SecureStore::kBackendPreference, QStringLiteral("keychain"));
    // The file now holds a secret, which without a recorded choice would select the file store.
    // The recorded "keychain" has to win over it.
    sync(FileSecureStore(filePath).write(SecureStorageService::kOwnerPwHash, QStringLiteral("h")));
    EXPECT_EQ(sync(SecureStore::createDefault())->kind(), QStringLiteral("keychain"));

    // Secrets already kept in the file stay in use, whether or not a keychain answers.
    prefs.remove(SecureStore::kBackendPreference);
    // With no choice recorded, the existing secrets file decides.
    const auto store = sync(SecureStore::createDefault());
    EXPECT_EQ(store->kind(), QStringLiteral("file"));
    EXPECT_EQ(sync(store->read(SecureStorageService::kOwnerPwHash)).value, QStringLiteral("h"));

    // A preference file that cannot be read hides the choice: without a secrets file the
    // keychain is used (its reads fail while it does not answer), never a new, empty file.
    ASSERT_TRUE(QFile::remove(filePath));
    QFile torn(prefs.filePath());
    ASSERT_TRUE(torn.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The text breaks off inside a string, so the preference file counts as unreadable, not as
    // missing, and the backend named in it cannot be relied on.
    torn.write(R"({"version": 1, "values": {"kiv_secure_store_backend": {"t": "str)");
    torn.close();
    EXPECT_EQ(sync(SecureStore::createDefault())->kind(), QStringLiteral("keychain"));
    EXPECT_FALSE(QFile::exists(filePath));
}

TEST(SecureStore, SecretsThatBelongTogetherAreWrittenAsOneUnit)
{
    MemorySecureStore& mem = memoryStore();
    auto& values = mem.values();
    SecureStorageService service;
    const QString hash = SecureStorageService::kOwnerPwHash, salt = SecureStorageService::kOwnerPwSalt;

    // A failed salt write puts the old hash back: the old password still opens the console.
    sync(service.saveOwnerPasswordCredentials("h1", "s1"));
    // Only writes to the salt's entry fail, so the new hash can be written and the old one can be
    // put back.
    mem.failWrites(true, salt);
    EXPECT_THROW(sync(service.saveOwnerPasswordCredentials("h2", "s2")), SecureStoreError);
    EXPECT_EQ(values.value(hash), QStringLiteral("h1"));
    EXPECT_EQ(values.value(salt), QStringLiteral("s1"));
    // With no pair before, none is left behind.
    values.clear();
    // Salt writes still fail from above. With no earlier pair to restore, undoing the hash means
    // removing it.
    EXPECT_THROW(sync(service.saveOwnerPasswordCredentials("h2", "s2")), SecureStoreError);
    EXPECT_TRUE(values.isEmpty());
    mem.failWrites(false, salt);
    // An old value that cannot be read first means nothing is written.
    mem.failReads(true, salt);
    // Without the old salt there would be nothing to go back to if a later write failed, so the
    // save has to stop before its first write.
    EXPECT_THROW(sync(service.saveOwnerPasswordCredentials("h3", "s3")), SecureStoreError);
    EXPECT_TRUE(values.isEmpty());
    mem.failReads(false, salt);

    // A router set is kept whole.
    CredentialVault vault;
    sync(vault.storeRouterCredentials("10.0.0.1", "pw1", 443, std::nullopt, "admin"));
    const auto first = sync(vault.readRouterCredentials());
    // Only the password's entry refuses writes. Host, port, ssl and user could already belong to
    // the second router when the save fails, so the whole map is compared with the copy taken
    // before.
    mem.failWrites(true, CredentialVault::kPassword);
    EXPECT_THROW(sync(vault.storeRouterCredentials("10.0.0.2", "pw2", 8728, false, "ops")), SecureStoreError);
    mem.failWrites(false, CredentialVault::kPassword);
    EXPECT_EQ(sync(vault.readRouterCredentials()), first);
}

// Router 1 is in use and router 2 waits as a complete pending set. Saving router 3 then breaks off
// so badly that the undo fails too, leaving a mixture that must never become the router in use.
TEST(CredentialVault, APendingSetLeftHalfWrittenIsNeverPromoted)
{
    MemorySecureStore& mem = memoryStore();
    auto& values = mem.values();
    CredentialVault vault;
    sync(vault.storeRouterCredentials("10.0.0.1", "pw1", 443, std::nullopt, "admin"));
    sync(vault.storePendingRouterCredentials("10.0.0.2", "pw2", 8729, true, "ops"));
    const auto current = sync(vault.readRouterCredentials());

    // Router 3's host over router 2's password, and the store refuses to put router 2's back.
    mem.failWritesAfter(3);
    LogCapture log;
    try {
        sync(vault.storePendingRouterCredentials("10.0.0.3", "pw3", 8728, false, "other"));
        ADD_FAILURE() << "the write did not fail";
    } catch (const SecureStoreError& e) {
        // The message has to name the entry that could not be put back, which is why the test
        // catches the error itself instead of using EXPECT_THROW.
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(CredentialVault::kPendingHost)) << e.what();
    }
    // A count of -1 turns the failures off again, so the refusal below comes from the check and
    // not from the store.
    mem.failWritesAfter(-1);
    EXPECT_EQ(values.value(CredentialVault::kPendingHost), QStringLiteral("10.0.0.3"));
    EXPECT_EQ(values.value(CredentialVault::kPendingPassword), QStringLiteral("pw2"));
    // A mismatch is reported as false and a log line, not as an exception. Both the current router
    // and the leftover pending entries stay as they were.
    EXPECT_FALSE(sync(vault.promotePendingRouterCredentials()));
    EXPECT_TRUE(log.contains(QStringLiteral("[Vault] Pending router credentials fail their check")));
    EXPECT_EQ(sync(vault.readRouterCredentials()), current);
    EXPECT_EQ(values.value(CredentialVault::kPendingHost), QStringLiteral("10.0.0.3"));

    // A whole set written again is promoted, and the pending set with its check is gone.
    sync(vault.storePendingRouterCredentials("10.0.0.3", "pw3", 8728, false, "other"));
    EXPECT_TRUE(sync(vault.promotePendingRouterCredentials()));
    EXPECT_EQ(sync(vault.readRouterCredentials()).value("password"), QStringLiteral("pw3"));
    for (const QString& key : CredentialVault::pendingKeys() + QStringList{CredentialVault::kPendingCheck})
        EXPECT_FALSE(values.contains(key)) << key.toStdString();

    // Pending keys copied in from elsewhere refresh the check, so the copy can be promoted.
    sync(vault.storePendingRouterCredentials("10.0.0.4", "pw4", 8728, false, "ops"));
    // The check was made for the set with "pw4". Changing the password alone would make it fail,
    // as the mixed set did above, unless this call renews it.
    sync(vault.writeVaultEntries({{CredentialVault::kPendingPassword, QStringLiteral("synced")}}));
    EXPECT_TRUE(sync(vault.promotePendingRouterCredentials()));
    EXPECT_EQ(sync(vault.readRouterCredentials()).value("password"), QStringLiteral("synced"));
    // A name that this call does not accept is the caller's mistake, so it gives invalid_argument
    // and not the SecureStoreError of a failing store.
    EXPECT_THROW(sync(vault.writeVaultEntries({{QStringLiteral("lan_sync_key"), QStringLiteral("x")}})),
                 std::invalid_argument);
}
