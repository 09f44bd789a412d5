// The owner password over an in-memory secure store, and the reset exchange with the cloud peer.

#include "core/config/kiv_cloud_config.h"
#include "core/config/preferences.h"
#include "core/security/memory_secure_store.h"
#include "core/security/password_hash.h"
#include "core/security/secure_storage_service.h"
#include "core/utils/json_fields.h"
#include "features/accounts/data/rbac_provider.h"
#include "features/accounts/services/owner_auth_service.h"
#include "support/cloud/cloud_service_peer.h"
#include "support/test_helpers.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

using namespace kiv;
using namespace kiv::test;
using namespace std::chrono_literals;

namespace {

// Runs the owner password through the static OwnerAuthService calls, first against a secure store
// held in memory whose reads and writes can be made to fail, then against a scripted cloud peer
// that records what it receives. The stored hash and salt and the unlocked flag are shared by
// these calls, so tests lock the session themselves before they check that a password opens it.
// The reset tests need an owner whose address is already loaded, which their fixture waits for.
// The last test covers how the cloud base address is chosen. The cast here is unchecked and relies
// on the installed store being a MemorySecureStore.
MemorySecureStore& memoryStore() { return static_cast<MemorySecureStore&>(SecureStore::instance()); }

// Copies just the keys that are present, so a missing entry and an empty one compare as different.
// Comparing two of these snapshots therefore shows a changed value as well as an added or removed
// key.
QHash<QString, QString> ownerEntries()
{
    QHash<QString, QString> out;
    for (const QString& key : {SecureStorageService::kOwnerPwHash, SecureStorageService::kOwnerPwSalt})
        if (memoryStore().values().contains(key))
            out.insert(key, memoryStore().values().value(key));
    return out;
}

}  // namespace

TEST(OwnerPassword, AnUnreadableStoreKeepsTheConsoleLocked)
{
    sync(OwnerAuthService::setOwnerPassword(QStringLiteral("secret-1")));
    // Setting a password also unlocks the session, so without this lock the check that the session
    // stays closed would fail from the start.
    OwnerAuthService::lock();
    memoryStore().failReads(true);
    // Unreadable is not treated as empty: the answer is true, so a failing store cannot be
    // mistaken for a console that has no password yet.
    EXPECT_TRUE(sync(OwnerAuthService::isPasswordConfigured()));
    EXPECT_FALSE(sync(OwnerAuthService::verifyAndUnlock(QStringLiteral("secret-1"))));
    EXPECT_FALSE(OwnerAuthService::sessionUnlocked());

    memoryStore().failReads(false);
    // The same password works as soon as reads do, which shows that the failure neither damaged
    // the stored pair nor was remembered.
    EXPECT_TRUE(sync(OwnerAuthService::verifyAndUnlock(QStringLiteral("secret-1"))));
    EXPECT_TRUE(OwnerAuthService::sessionUnlocked());
}

TEST(OwnerPassword, AHalfStoredOrMissingPairIsNotConfiguredAndNeverHashed)
{
    // The counter is compared with this starting value rather than with zero, so derivations made
    // earlier in the process do not matter.
    const std::int64_t derived = PasswordHash::derivationCount();
    EXPECT_FALSE(sync(OwnerAuthService::isPasswordConfigured()));
    EXPECT_FALSE(sync(OwnerAuthService::verifyAndUnlock(QStringLiteral("anything"))));

    // 64 hex digits have the length of a real hash, so the missing salt is the only reason left to
    // refuse this pair.
    memoryStore().values().insert(SecureStorageService::kOwnerPwHash, QString(64, QLatin1Char('a')));
    EXPECT_FALSE(sync(OwnerAuthService::isPasswordConfigured()));
    EXPECT_FALSE(sync(OwnerAuthService::verifyAndUnlock(QStringLiteral("anything"))));
    // A salt that is present but empty counts as missing, so looking for the key alone would not
    // be enough.
    memoryStore().values().insert(SecureStorageService::kOwnerPwSalt, QString());
    EXPECT_FALSE(sync(OwnerAuthService::isPasswordConfigured()));
    EXPECT_FALSE(sync(OwnerAuthService::verifyAndUnlock(QStringLiteral("anything"))));

    // None of the three failed attempts reached the key derivation; an incomplete pair is turned
    // down before that cost is paid.
    EXPECT_EQ(PasswordHash::derivationCount(), derived);
    EXPECT_FALSE(OwnerAuthService::sessionUnlocked());
}

TEST(OwnerPassword, SetAndVerifyUnlockAndSignalOnlyOnChange)
{
    // The spy must be attached before the password is set, because setting it causes the first
    // change from locked to unlocked.
    QSignalSpy spy(&OwnerAuthService::instance(), &OwnerAuthService::sessionUnlockedChanged);
    sync(OwnerAuthService::setOwnerPassword(QStringLiteral("  spaced pass ")));
    EXPECT_TRUE(sync(OwnerAuthService::isPasswordConfigured()));
    EXPECT_TRUE(OwnerAuthService::sessionUnlocked());
    const auto stored = ownerEntries();
    // The outer spaces are part of the password that was hashed. Trimming on either the set or the
    // verify side would break this check or the one for "spaced pass" below.
    EXPECT_TRUE(PasswordHash::verify(QStringLiteral("  spaced pass "), stored.value(SecureStorageService::kOwnerPwHash),
                                     stored.value(SecureStorageService::kOwnerPwSalt)));

    EXPECT_TRUE(sync(OwnerAuthService::verifyAndUnlock(QStringLiteral("  spaced pass "))));  // already unlocked
    OwnerAuthService::lock();
    OwnerAuthService::lock();
    EXPECT_FALSE(sync(OwnerAuthService::verifyAndUnlock(QStringLiteral("spaced pass"))));  // typed as is, no trim
    EXPECT_FALSE(OwnerAuthService::sessionUnlocked());
    // Opens the session without a password. The second call finds it open already and must not
    // signal again.
    OwnerAuthService::unlockForDelegateSession();
    OwnerAuthService::unlockForDelegateSession();

    QList<bool> values;
    for (const QList<QVariant>& call : spy)
        values << call.at(0).toBool();
    // Traced through the calls: set gives true, the repeated verify nothing, the first lock false,
    // the second lock and the wrong password nothing, the first delegate unlock true, and the
    // second nothing.
    EXPECT_EQ(values, QList<bool>({true, false, true}));
}

TEST(OwnerPassword, AFailedWritePutsTheOldPairBack)
{
    sync(OwnerAuthService::setOwnerPassword(QStringLiteral("first-pass")));
    const auto before = ownerEntries();
    OwnerAuthService::lock();

    // Only the salt write fails, so the hash of the new password may already have been written.
    // Left like that, the new hash beside the old salt would match neither password.
    memoryStore().failWrites(true, SecureStorageService::kOwnerPwSalt);
    EXPECT_THROW(sync(OwnerAuthService::setOwnerPassword(QStringLiteral("second-pass"))), SecureStoreError);
    EXPECT_EQ(ownerEntries(), before);
    // The session was locked before the call, and a password that could not be stored must not
    // open it.
    EXPECT_FALSE(OwnerAuthService::sessionUnlocked());
    memoryStore().failWrites(false);
    EXPECT_TRUE(sync(OwnerAuthService::verifyAndUnlock(QStringLiteral("first-pass"))));

    // With nothing stored before, a failed write leaves nothing behind either.
    memoryStore().values().clear();
    // The store was emptied just above, so here putting things back means removing a half-written
    // entry rather than restoring an old value.
    memoryStore().failWrites(true, SecureStorageService::kOwnerPwSalt);
    EXPECT_THROW(sync(OwnerAuthService::setOwnerPassword(QStringLiteral("third-pass"))), SecureStoreError);
    EXPECT_TRUE(ownerEntries().isEmpty());
}

namespace {

// Each path serves both as the key for scripting the peer's reply and as the target expected in
// the recorded request.
const QByteArray kRequestPath = "/api/v1/auth/owner-reset-request";
const QByteArray kVerifyPath = "/api/v1/auth/owner-reset-verify";

// Gives each reset test a loaded owner and a fresh peer. The reset calls take no provider
// argument, yet their answer depends on its users, so the provider has to live as long as the
// test.
class OwnerReset : public ::testing::Test {
protected:
    void SetUp() override
    {
        SystemUser owner;
        owner.id = QStringLiteral("owner_1");
        owner.displayName = QStringLiteral("Ali");
        // The capitals are deliberate: tests type the address in other cases, so they pass only if
        // the comparison ignores case.
        owner.email = QStringLiteral("Owner@Example.com");
        owner.role = SystemRole::owner();
        // The owner must be in the preferences before the provider is created, because the
        // provider loads its users from there when it starts.
        Preferences::instance().setString(RbacProvider::kUsersKey, JsonFields::writeList(std::vector{owner}));
        provider = std::make_unique<RbacProvider>();
        // Loading finishes later, while the event loop runs. An ASSERT stops the test here, since
        // without the owner every address would be refused.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !provider->isLoading(); }, 10000));
        peer = std::make_unique<CloudServicePeer>();
    }

    std::unique_ptr<RbacProvider> provider;
    std::unique_ptr<CloudServicePeer> peer;
};

}  // namespace

TEST_F(OwnerReset, SendsTheExactBodiesAndHeadersAndSetsTheNewPassword)
{
    peer->script(kRequestPath, {200, R"({"ok":true,"message":"Code on its way"})"});
    peer->script(kVerifyPath, {200, R"({"ok":true})"});

    const OwnerResetResult requested = sync(OwnerAuthService::requestResetOtp(QStringLiteral("  OWNER@example.COM ")));
    EXPECT_EQ(requested.message, QStringLiteral("Code on its way"));
    EXPECT_TRUE(requested.ok);
    // The code is trimmed but stays text, so " 012345 " is sent as "012345" with its leading zero.
    const OwnerResetResult verified = sync(OwnerAuthService::verifyResetAndSetPassword(
        QStringLiteral(" 012345 "), QStringLiteral("new-pass"), QStringLiteral("owner@example.com ")));
    // The scripted reply carries no message, so this text comes from the service itself.
    EXPECT_EQ(verified.message, QStringLiteral("Owner password updated successfully."));
    EXPECT_TRUE(verified.ok);
    EXPECT_TRUE(OwnerAuthService::sessionUnlocked());
    // Locking first proves that the new password was really stored, and not merely that the reset
    // left the session open.
    OwnerAuthService::lock();
    EXPECT_TRUE(sync(OwnerAuthService::verifyAndUnlock(QStringLiteral("new-pass"))));

    const QList<PeerRequest> requests = peer->requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].method, QByteArray("POST"));
    EXPECT_EQ(requests[0].target, kRequestPath);
    // Bodies are compared byte for byte, so the order of the keys and the absence of spaces count
    // too.
    EXPECT_EQ(requests[0].body, QByteArray(R"({"email":"owner@example.com"})"));
    EXPECT_EQ(requests[1].target, kVerifyPath);
    EXPECT_EQ(requests[1].body, QByteArray(R"({"email":"owner@example.com","code":"012345"})"));
    for (const PeerRequest& r : requests) {
        EXPECT_EQ(r.headers.value("content-type"), QByteArray("application/json"));
        EXPECT_EQ(r.headers.value("user-agent"), OwnerAuthService::kUserAgent);
    }
}

TEST_F(OwnerReset, RefusalsAndFailuresChangeNothing)
{
    sync(OwnerAuthService::setOwnerPassword(QStringLiteral("kept-pass")));
    const auto stored = ownerEntries();
    // The silent case ends only when this limit runs out, twice per pass, so a short limit keeps
    // the test quick.
    OwnerAuthService::setRequestLimit(300ms);
    const QString requestFailed = QStringLiteral("Network error contacting cloud verification service: ");
    const QString verifyFailed = QStringLiteral("Network error verifying reset code: ");
    // Each reply is served to both endpoints. An "ok" that is the text "true" is not a success,
    // and its "message" is not shown; an "error" field is shown as it is; a body that is not a
    // JSON object is reported as a network error, even with status 200.
    const struct {
        const char* name;
        CloudReplyScript reply;
        QString requestText;  // the whole text, or the prefix of a network error
        QString verifyText;
    } cases[] = {
        {"ok as a text", {200, R"({"ok":"true","message":"sent"})"}, QStringLiteral("Could not request reset code."),
         QStringLiteral("Invalid or expired 6-digit code.")},
        {"400 with error", {400, R"({"ok":false,"error":"Code expired"})"}, QStringLiteral("Code expired"),
         QStringLiteral("Code expired")},
        {"500 not JSON", {500, "<html>down</html>", "text/html"}, requestFailed, verifyFailed},
        {"200 JSON array", {200, "[true]"}, requestFailed, verifyFailed},
        {"silence", {200, {}, "application/json", true}, requestFailed, verifyFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        peer->script(kRequestPath, c.reply);
        peer->script(kVerifyPath, c.reply);
        const OwnerResetResult requested = sync(OwnerAuthService::requestResetOtp(QStringLiteral("owner@example.com")));
        const OwnerResetResult verified = sync(OwnerAuthService::verifyResetAndSetPassword(
            QStringLiteral("123456"), QStringLiteral("other-pass"), QStringLiteral("owner@example.com")));
        EXPECT_FALSE(requested.ok);
        EXPECT_FALSE(verified.ok);
        EXPECT_TRUE(requested.message.startsWith(c.requestText)) << requested.message.toStdString();
        EXPECT_TRUE(verified.message.startsWith(c.verifyText)) << verified.message.toStdString();
        // A network error must add some detail after the prefix, whose wording is not fixed. The
        // other texts must match completely, which the prefix check above cannot show.
        if (c.requestText == requestFailed)
            EXPECT_GT(requested.message.size(), requestFailed.size());
        else
            EXPECT_EQ(requested.message, c.requestText);
        // Checked on each pass, so a reply that wrongly changed the password is reported under its
        // own case name.
        EXPECT_EQ(ownerEntries(), stored);
    }
}

TEST_F(OwnerReset, NothingIsSentForAShortPasswordOrAnotherAddress)
{
    // The peer would accept both requests, so a refusal below can only come from the checks made
    // before sending.
    peer->script(kRequestPath, {200, R"({"ok":true})"});
    peer->script(kVerifyPath, {200, R"({"ok":true})"});
    const QString foreign = QStringLiteral("Only the Owner account's email can reset the Owner password.");

    // "12345" is one character below the minimum of six, while the address is the owner's, so the
    // length alone decides.
    OwnerResetResult r = sync(OwnerAuthService::verifyResetAndSetPassword(QStringLiteral("123456"), QStringLiteral("12345"),
                                                                         QStringLiteral("owner@example.com")));
    EXPECT_EQ(r.message, QStringLiteral("Password must be at least 6 characters."));
    EXPECT_FALSE(r.ok);
    r = sync(OwnerAuthService::requestResetOtp(QStringLiteral("intruder@example.com")));
    EXPECT_EQ(r.message, foreign);
    EXPECT_FALSE(r.ok);
    r = sync(OwnerAuthService::verifyResetAndSetPassword(QStringLiteral("123456"), QStringLiteral("long-enough"),
                                                         QStringLiteral("intruder@example.com")));
    EXPECT_EQ(r.message, foreign);
    EXPECT_FALSE(r.ok);

    // Before anyone owns the console there is no address to serve.
    provider->clearForReset();
    // This address was the owner's until the provider was cleared. With no owner loaded it gets
    // the same refusal as a stranger's.
    r = sync(OwnerAuthService::requestResetOtp(QStringLiteral("owner@example.com")));
    EXPECT_EQ(r.message, foreign);

    // Covers all four calls above at once: none of them reached the peer.
    EXPECT_TRUE(peer->requests().isEmpty());
    EXPECT_FALSE(sync(OwnerAuthService::isPasswordConfigured()));
    EXPECT_FALSE(OwnerAuthService::sessionUnlocked());
}

TEST(CloudConfig, TheOverrideIsUsedOnlyWhenItLooksLikeAnAddress)
{
    Preferences& prefs = Preferences::instance();
    // Checked before anything is stored, so this is the result without an override.
    EXPECT_EQ(KivCloudConfig::resolveBaseUrl(), KivCloudConfig::defaultBaseUrl());
    EXPECT_FALSE(KivCloudConfig::defaultBaseUrl().endsWith(QLatin1Char('/')));
    // The first case loses its outer spaces and then all three trailing slashes, not just one. A
    // scheme other than http or https, or an empty text, falls back to the default.
    const struct {
        const char* stored;
        QString resolved;
    } cases[] = {
        {"  https://cloud.test.example///  ", QStringLiteral("https://cloud.test.example")},
        {"http://127.0.0.1:8000/", QStringLiteral("http://127.0.0.1:8000")},
        {"ftp://cloud.test.example", KivCloudConfig::defaultBaseUrl()},
        {"", KivCloudConfig::defaultBaseUrl()},
    };
    for (const auto& c : cases) {
        prefs.setString(KivCloudConfig::kOverridePreference, QString::fromLatin1(c.stored));
        EXPECT_EQ(KivCloudConfig::resolveBaseUrl(), c.resolved) << c.stored;
    }
    // The preference now holds a number instead of text. That counts as no usable override and
    // leads to the default, not to an error.
    prefs.setInt(KivCloudConfig::kOverridePreference, 5);
    EXPECT_EQ(KivCloudConfig::resolveBaseUrl(), KivCloudConfig::defaultBaseUrl());
}
