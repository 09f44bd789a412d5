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
using kiv::test::sync;

namespace {
int modeOf(const QString& path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return int(st.st_mode & 0777);
}

MemorySecureStore& memoryStore() { return static_cast<MemorySecureStore&>(SecureStore::instance()); }
}  // namespace

TEST(SecureStore, NotSetAndCouldNotReadAreDifferentAnswers)
{
    const QString path = kiv::test::PerTestEnvironment::home() + QStringLiteral("/secure/store.json");
    FileSecureStore file(path);
    EXPECT_EQ(sync(file.read(QStringLiteral("k"))).status, SecureRead::Status::NotSet);
    sync(file.write(QStringLiteral("k"), QStringLiteral("v")));
    EXPECT_EQ(sync(file.read(QStringLiteral("k"))).value, QStringLiteral("v"));
    EXPECT_EQ(modeOf(path), 0600);
    EXPECT_EQ(modeOf(QFileInfo(path).absolutePath()), 0700);

    // A corrupt file is a failed read, never an empty store; and writing must not wipe it.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{not json");
    f.close();
    EXPECT_EQ(sync(file.read(QStringLiteral("k"))).status, SecureRead::Status::Failed);
    EXPECT_THROW(sync(file.write(QStringLiteral("other"), QStringLiteral("x"))), SecureStoreError);

    // The facades pass a failed read on instead of reporting "no owner password".
    memoryStore().values().insert(SecureStorageService::kOwnerPwHash, QStringLiteral("h"));
    memoryStore().failReads(true);
    SecureStorageService service;
    EXPECT_THROW(sync(service.loadOwnerPasswordCredentials()), SecureStoreError);
    EXPECT_THROW(sync(CredentialVault().readRouterCredentials()), SecureStoreError);
}

TEST(SecureStorageService, SmtpSaveWithoutPasswordKeepsTheStoredOne)
{
    SecureStorageService service;
    sync(service.saveSmtpConfig("a@b.c", "Kiv", "smtp.host", QStringLiteral("secret"), "587", "starttls", "user"));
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
    prefs.setString(SecureStorageService::kLegacySmsAuthTokenPreference, QStringLiteral(" tok123 "));
    SecureStorageService service;

    memoryStore().failWrites(true);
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

TEST(CredentialVault, StoreDerivesSslFromThePort)
{
    CredentialVault vault;
    const struct {
        int port;
        std::optional<bool> ssl;
        const char* stored;
    } cases[] = {{443, std::nullopt, "true"}, {8728, std::nullopt, "false"}, {443, false, "false"}, {8729, true, "true"}};
    for (const auto& c : cases) {
        sync(vault.storeRouterCredentials("10.0.0.1", "pw", c.port, c.ssl, "admin"));
        EXPECT_EQ(memoryStore().values().value(CredentialVault::kUseSsl).toStdString(), c.stored) << c.port;
    }
    const auto read = sync(vault.readRouterCredentials());
    EXPECT_EQ(read.value("port"), QStringLiteral("8729"));
    EXPECT_EQ(read.value("host"), QStringLiteral("10.0.0.1"));
}

TEST(CredentialVault, EmptyStoreReadsFiveMissingValues)
{
    const auto read = sync(CredentialVault().readRouterCredentials());
    EXPECT_EQ(read.keys(), (QStringList{"host", "password", "port", "useSsl", "username"}));
    for (const auto& v : read)
        EXPECT_FALSE(v.has_value());
}

TEST(CredentialVault, PromoteMatrix)
{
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
    sync(FileSecureStore(filePath).write(SecureStorageService::kOwnerPwHash, QStringLiteral("h")));
    EXPECT_EQ(sync(SecureStore::createDefault())->kind(), QStringLiteral("keychain"));

    // Secrets already kept in the file stay in use, whether or not a keychain answers.
    prefs.remove(SecureStore::kBackendPreference);
    const auto store = sync(SecureStore::createDefault());
    EXPECT_EQ(store->kind(), QStringLiteral("file"));
    EXPECT_EQ(sync(store->read(SecureStorageService::kOwnerPwHash)).value, QStringLiteral("h"));
}
