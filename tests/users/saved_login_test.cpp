// The remembered delegate sign-in in the secure store.

#include "core/di/service_locator.h"
#include "core/security/credential_vault.h"
#include "core/security/memory_secure_store.h"
#include "features/accounts/services/delegate_saved_login.h"
#include "support/test_helpers.h"

#include <gtest/gtest.h>

using namespace kiv;
using namespace kiv::test;

namespace {

// Runs DelegateSavedLogin's read, save and clear against an in-memory secure store, planting
// entries and checking results directly in the store's map. Two entries, the e-mail and the
// password, make up one saved login, and the tests check that half a pair never counts as one. The
// calls also depend on a CredentialVault in the service locator, which the fixture registers
// before each test. The cast below is unchecked, so the process-wide store must already be a
// MemorySecureStore.
MemorySecureStore& store() { return static_cast<MemorySecureStore&>(SecureStore::instance()); }

class SavedLogin : public ::testing::Test {
protected:
    // Runs before each test, so the one that unregisters the vault does not leave later tests
    // without it.
    void SetUp() override { getIt().registerSingleton<CredentialVault>(std::make_shared<CredentialVault>()); }
};

}  // namespace

TEST_F(SavedLogin, OnlyACompletePairIsASavedLogin)
{
    struct Case {
        const char* name;
        // nullopt leaves the key out of the store, while QString() stores an entry with an empty
        // value; both must read as no login.
        std::optional<QString> email, password;
        bool found;
    };
    const Case cases[] = {
        {"both", QStringLiteral("sara@kiv.test"), QStringLiteral("Passw0rd!"), true},
        {"e-mail only", QStringLiteral("sara@kiv.test"), std::nullopt, false},
        {"password only", std::nullopt, QStringLiteral("Passw0rd!"), false},
        {"empty password", QStringLiteral("sara@kiv.test"), QString(), false},
        {"empty e-mail", QString(), QStringLiteral("Passw0rd!"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The store outlives a row: without this, "password only" would still find the e-mail of
        // the row before it.
        store().values().clear();
        if (c.email)
            store().values()[DelegateSavedLogin::kEmailKey] = *c.email;
        if (c.password)
            store().values()[DelegateSavedLogin::kPasswordKey] = *c.password;
        const auto saved = sync(DelegateSavedLogin::read());
        ASSERT_EQ(saved.has_value(), c.found);
        if (saved) {
            // The assertion above ties a result to found, and rows with found set hold both
            // values, so these dereferences are valid.
            EXPECT_EQ(saved->email, *c.email);
            EXPECT_EQ(saved->password, *c.password);
        }
    }
}

TEST_F(SavedLogin, SaveAndClearBothEntries)
{
    // The blanks around and inside the password must survive, since a trimmed password would be a
    // different one.
    sync(DelegateSavedLogin::save(QStringLiteral("sara@kiv.test"), QStringLiteral(" Pass w0rd ")));
    EXPECT_EQ(store().values().value(DelegateSavedLogin::kEmailKey), QStringLiteral("sara@kiv.test"));
    EXPECT_EQ(store().values().value(DelegateSavedLogin::kPasswordKey), QStringLiteral(" Pass w0rd "));
    EXPECT_EQ(sync(DelegateSavedLogin::read())->password, QStringLiteral(" Pass w0rd "));
    sync(DelegateSavedLogin::clear());
    EXPECT_TRUE(store().values().isEmpty());
    EXPECT_FALSE(sync(DelegateSavedLogin::read()));
}

TEST_F(SavedLogin, WithoutAVaultNothingIsReadOrWritten)
{
    getIt().unregister<CredentialVault>();
    store().values()[DelegateSavedLogin::kEmailKey] = QStringLiteral("sara@kiv.test");
    store().values()[DelegateSavedLogin::kPasswordKey] = QStringLiteral("Passw0rd!");
    EXPECT_FALSE(sync(DelegateSavedLogin::read()));
    sync(DelegateSavedLogin::clear());
    // Both planted entries remain, so clear did nothing without a vault.
    EXPECT_EQ(store().values().size(), 2);
    store().values().clear();
    sync(DelegateSavedLogin::save(QStringLiteral("sara@kiv.test"), QStringLiteral("Passw0rd!")));
    EXPECT_TRUE(store().values().isEmpty());
}

TEST_F(SavedLogin, StoreFailuresAreLoggedNeverThrown)
{
    LogCapture log;
    store().values()[DelegateSavedLogin::kEmailKey] = QStringLiteral("sara@kiv.test");
    store().values()[DelegateSavedLogin::kPasswordKey] = QStringLiteral("Passw0rd!");
    // Only the password read fails; the readable e-mail alone must not produce a login.
    store().failReads(true, DelegateSavedLogin::kPasswordKey);
    EXPECT_FALSE(sync(DelegateSavedLogin::read()));
    EXPECT_TRUE(log.contains(QStringLiteral("[DelegateSavedLogin] read failed: ")));

    // The second write fails: the half pair left behind reads as nothing.
    store().values().clear();
    // Reads work again, so the empty result below comes from the missing password and not from a
    // read error.
    store().failReads(false);
    store().failWrites(true, DelegateSavedLogin::kPasswordKey);
    sync(DelegateSavedLogin::save(QStringLiteral("sara@kiv.test"), QStringLiteral("Passw0rd!")));
    EXPECT_TRUE(log.contains(QStringLiteral("[DelegateSavedLogin] save failed: ")));
    EXPECT_FALSE(sync(DelegateSavedLogin::read()));

    // Without a key the failure is not limited to the password entry, and removing entries is hit
    // by it too.
    store().failWrites(true);
    sync(DelegateSavedLogin::clear());
    EXPECT_TRUE(log.contains(QStringLiteral("[DelegateSavedLogin] clear failed: ")));
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains(QStringLiteral("Passw0rd!")));
}
