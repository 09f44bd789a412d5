// The router connection screen's state against the wire-level RouterOS peers: the owner's
// connect, its failures and stored set, the certificate re-trust of exactly the refusing pin,
// a delegate's first set-up, change request, connect and refusals, failed vault reads and
// writes, and work that ends after the screen went away.

#include "console/router_connection_fixture.h"
#include "core/di/configure_dependencies.h"
#include "core/domain/router_session/router_auto_connect_result.h"
#include "features/accounts/data/approval_executors.h"
#include "features/accounts/data/approval_service.h"
#include "features/accounts/data/rbac_provider.h"
#include "providers/router_connection_screen_state.h"
#include "support/routeros/test_certificates.h"

namespace kiv::test {
namespace {

using State = RouterConnectionScreenState;
using Tone = State::Tone;

// One message signal of the state; the signal's last two arguments are dropped.
struct Shown {
    QString text;
    Tone tone;
};

// Drives the screen's state directly, without widgets. A test calls makeState() again to open the
// screen afresh, for example after actAsDelegate(); the messages of earlier states stay in shown
// until the test clears it.
class RouterConnectionPeers : public RouterConnectionFixture {
protected:
    void SetUp() override
    {
        // The base makes the router holder and the vault that makeState() passes on, so it has to
        // run first.
        RouterConnectionFixture::SetUp();
        approvalMessages = std::make_shared<RecordedApprovalMessages>();
        makeState();
    }
    void TearDown() override
    {
        // The state holds a raw pointer to the router holder, which the base destroys next.
        state.reset();
        RouterConnectionFixture::TearDown();
    }

    void makeState()
    {
        // The new state is built before the old one is destroyed by the assignment, so for a
        // moment both exist over the same router holder and vault.
        state = std::make_unique<State>(State::Dependencies{router.get(), vault, pins, nullptr, approvalMessages});
        // The connection ends when the state is destroyed, so the captured fixture outlives it.
        QObject::connect(state.get(), &State::message, [this](const QString& text, Tone tone, bool, int) {
            shown.push_back({text, tone});
        });
    }

    // Fills the form as a user would, one field at a time, through the same setters the screen
    // has.
    void type(const QString& host, const QString& port, bool ssl, const QString& user, const QString& password)
    {
        state->setHost(host);
        state->setPort(port);
        // The box is touched when its value differs, as a click would do; setting it again could
        // move the port for no reason.
        if (state->useSsl() != ssl)
            state->setSsl(ssl);
        // Typed a second time because the form's rules let the SSL box move a port: switching SSL
        // off turns 443 into 80. The port a test asks for must be the one that stays.
        state->setPort(port);
        state->setUsername(user);
        state->setPassword(password);
    }
    // Falls back to an empty string when nothing was shown, so a comparison fails cleanly where
    // back() on an empty vector would be undefined. error() does the same for a missing error.
    QString lastShown() const { return shown.empty() ? QString() : shown.back().text; }
    QString error() const { return state->errorMessage().value_or(QString()); }

    std::shared_ptr<RecordedApprovalMessages> approvalMessages;
    std::unique_ptr<State> state;
    std::vector<Shown> shown;
};

TEST_F(RouterConnectionPeers, OwnerConnectsOverRestAndStoresTheTypedSet)
{
    // The blanks around the host and after the user name must be gone from the vault: the check
    // below expects plain kHost and kUser.
    type(QStringLiteral(" 127.0.0.1 "), QStringLiteral("443"), true, QStringLiteral("admin "), kPassword);
    sync(state->connect());
    // Fatal on purpose, since the lines after it describe a live connection; the error text is
    // printed as the likely cause.
    ASSERT_TRUE(router->isDirectRouterConnected()) << error().toStdString();
    EXPECT_FALSE(state->busy());
    EXPECT_FALSE(state->errorMessage());
    EXPECT_TRUE(state->loadedFromSaved());
    const AppStrings en(QStringLiteral("en"));
    EXPECT_EQ(state->connectedToLine(en), QStringLiteral("Connected to 127.0.0.1"));
    EXPECT_EQ(state->versionLine(en), QStringLiteral("RouterOS v7"));
    EXPECT_EQ(state->cardTitle(en), QStringLiteral("Active Connection"));
    EXPECT_EQ(routerEntries(), currentSet(kHost, 443, true, kUser, kPassword));
    // An owner's successful connect is told by the card's lines alone, without a message.
    EXPECT_TRUE(shown.empty());

    // The owner's disconnect holds off automatic connects.
    state->disconnect();
    EXPECT_FALSE(router->isRouterConnected());
    EXPECT_EQ(lastShown(), QStringLiteral("Router disconnected"));
    // The answer is notConfigured although a full set had been stored a moment earlier, and no
    // link comes up.
    EXPECT_EQ(sync(router->autoConnectIfNeeded()), RouterAutoConnectResult::notConfigured);
    EXPECT_FALSE(router->isRouterConnected());
}

TEST_F(RouterConnectionPeers, OwnerFailuresFillTheBoxAndLeaveTheVault)
{
    // Differs from the form in every field, so a write made by a failed connect would show in the
    // comparison with the snapshot.
    storeSet(QStringLiteral("10.9.9.9"), 8728, false, QStringLiteral("old"), QStringLiteral("old-pw"));
    const QMap<QString, QString> before = routerEntries();

    type(kHost, QStringLiteral("443"), true, kUser, QStringLiteral("wrong"));
    sync(state->connect());
    EXPECT_FALSE(router->isRouterConnected());
    // Port 443 with SSL leads to REST, where a wrong password comes back as HTTP_401; the API peer
    // below words the same mistake differently, yet both must land in the credentials box.
    EXPECT_TRUE(error().startsWith(QStringLiteral("Authentication failed (HTTP_401): "))) << error().toStdString();
    EXPECT_EQ(state->boxKind(), RouterErrorBoxKind::credentials);
    EXPECT_EQ(routerEntries(), before);

    // The API peer in the clear: the credential tips.
    type(kHost, QStringLiteral("abc"), false, kUser, QStringLiteral("wrong"));
    EXPECT_EQ(state->effectivePort(), 8728);
    sync(state->connect());
    EXPECT_TRUE(error().contains(QStringLiteral("Authentication Rejected"))) << error().toStdString();
    EXPECT_EQ(state->boxKind(), RouterErrorBoxKind::credentials);
    EXPECT_FALSE(state->busy());
    EXPECT_EQ(routerEntries(), before);

    // An empty host or user name stops before anything is sent.
    restPeer->clearRequests();
    // Two blanks count as an empty host, just like the empty user name; both fields are marked in
    // one go.
    type(QStringLiteral("  "), QStringLiteral("443"), true, QString(), kPassword);
    sync(state->connect());
    EXPECT_EQ(state->hostError(), QStringLiteral("Required"));
    EXPECT_EQ(state->usernameError(), QStringLiteral("Required"));
    EXPECT_TRUE(restPeer->requests().isEmpty());
}

TEST_F(RouterConnectionPeers, RenewedRestCertificateIsReTrustedForThatPortOnly)
{
    // A second router, pinned and renewed as well, behind port 8443.
    RouterOsRestPeer other(model);
    // A copy of the map with one more entry: 8443 leads to the second peer while 443 still leads
    // to the first.
    QHash<int, int> ports = portMap();
    ports.insert(8443, other.tlsPort());
    router->apiService()->setPortMap(ports);
    // The first connect to each router pins its first certificate. Port 443 comes second, so it is
    // the one left in the form for the refused connect further down.
    type(kHost, QStringLiteral("8443"), true, kUser, kPassword);
    sync(state->connect());
    ASSERT_TRUE(router->isDirectRouterConnected()) << error().toStdString();
    type(kHost, QStringLiteral("443"), true, kUser, kPassword);
    sync(state->connect());
    ASSERT_TRUE(router->isDirectRouterConnected()) << error().toStdString();
    // Both routers renew. Were just one changed, a reset that dropped every pin of this host could
    // go unnoticed.
    restPeer->useCertificate(TestCertificates::second());
    other.useCertificate(TestCertificates::second());

    // Uses the form as the last connect left it, with 443 and the owner's password still in place.
    sync(state->connect());
    EXPECT_FALSE(router->isRouterConnected());
    EXPECT_EQ(state->boxKind(), RouterErrorBoxKind::certificate);
    EXPECT_TRUE(error().startsWith(QStringLiteral("⚠️ SSL Certificate Mismatch Detected")));

    // One call both gives up the old pin and connects again, so the link is up and the new
    // certificate pinned as soon as it ends.
    sync(state->resetCertificate());
    EXPECT_TRUE(router->isDirectRouterConnected()) << error().toStdString();
    EXPECT_FALSE(state->errorMessage());
    // Both routers share the host, so these two lines show that the reset went by host and port
    // together: 443's peer has the second certificate, 8443's still the first.
    EXPECT_EQ(pinOf(restPeer->tlsPort()), TestCertificates::second().sha256Hex);
    EXPECT_EQ(pinOf(other.tlsPort()), TestCertificates::first().sha256Hex);

    // The other router is still refused, and its pin stays.
    type(kHost, QStringLiteral("8443"), true, kUser, kPassword);
    sync(state->connect());
    EXPECT_EQ(state->boxKind(), RouterErrorBoxKind::certificate);
    EXPECT_FALSE(router->isRouterConnected());
    EXPECT_EQ(pinOf(other.tlsPort()), TestCertificates::first().sha256Hex);
}

TEST_F(RouterConnectionPeers, RenewedApiCertificateOfAV6RouterIsReTrustedOnTheApiPort)
{
    // From here REST is no way in, so a connect typed for 443 ends on the API peer over TLS. The
    // certificate refused later therefore belongs to a port the user did not type, and the
    // re-trust has to follow the refusal, not the form.
    useV6Router();
    type(kHost, QStringLiteral("443"), true, kUser, kPassword);
    sync(state->connect());
    ASSERT_TRUE(router->isDirectRouterConnected()) << error().toStdString();
    ASSERT_TRUE(router->apiService()->usedV6Fallback());
    // Kept as found, whether or not there is a pin, to show at the end that the reset left it
    // alone.
    const std::optional<QString> restPin = pinOf(restPeer->tlsPort());
    ASSERT_EQ(pinOf(apiPeer->tlsPort()), TestCertificates::first().sha256Hex);

    // Just the API peer renews; the REST peer keeps its certificate.
    apiPeer->useCertificate(TestCertificates::second());
    sync(state->connect());
    EXPECT_FALSE(router->isRouterConnected());
    ASSERT_EQ(state->boxKind(), RouterErrorBoxKind::certificate) << error().toStdString();

    sync(state->resetCertificate());
    EXPECT_TRUE(router->isDirectRouterConnected()) << error().toStdString();
    EXPECT_EQ(pinOf(apiPeer->tlsPort()), TestCertificates::second().sha256Hex);
    EXPECT_EQ(pinOf(restPeer->tlsPort()), restPin);
}

TEST_F(RouterConnectionPeers, FailedWritesKeepTheEarlierSet)
{
    storeSet(QStringLiteral("10.9.9.9"), 8728, false, QStringLiteral("old"), QStringLiteral("old-pw"));
    const QMap<QString, QString> before = routerEntries();
    // The two password keys fail and the other keys stay writable. A store that wrote field by
    // field and stopped at the password would leave a new host behind, which the comparison with
    // the snapshot catches. The pending key covers the delegate's request.
    store().failWrites(true, CredentialVault::kPassword);
    store().failWrites(true, CredentialVault::kPendingPassword);

    type(kHost, QStringLiteral("8729"), true, kUser, QStringLiteral("new-pw"));
    sync(state->saveCredentials());
    EXPECT_TRUE(lastShown().startsWith(QStringLiteral("Save failed: "))) << lastShown().toStdString();
    EXPECT_EQ(shown.back().tone, Tone::error);
    EXPECT_EQ(routerEntries(), before);

    // A connect that comes up while the set cannot be stored: the link stays, the earlier set is
    // whole (no new host beside the old password for the next automatic connect), nothing shown.
    shown.clear();
    // Opened here so that the captured lines come from the connect below and not from the save
    // that failed before it.
    LogCapture log;
    type(kHost, QStringLiteral("443"), true, kUser, kPassword);
    sync(state->connect());
    EXPECT_TRUE(router->isDirectRouterConnected()) << error().toStdString();
    EXPECT_FALSE(state->errorMessage());
    EXPECT_EQ(routerEntries(), before);
    // The failed save is told to the log, since the user's connect itself succeeded.
    EXPECT_TRUE(log.contains(QStringLiteral("[RouterConnectionScreen] Vault save failed: ")));
    EXPECT_TRUE(shown.empty());
    // Takes the link down so that the delegate's part starts without a connection.
    router->disconnectRouter(false);

    // A set is already stored, so this save is a change request and not a first set-up; it fails
    // on the pending password.
    actAsDelegate();
    makeState();
    type(kHost, QStringLiteral("8729"), true, kUser, QStringLiteral("new-pw"));
    sync(state->saveCredentials());
    EXPECT_TRUE(lastShown().startsWith(QStringLiteral("Save failed: "))) << lastShown().toStdString();
    EXPECT_EQ(routerEntries(), before);
    // No request may reach the owner when the set it would approve was not stored.
    EXPECT_TRUE(ApprovalService::instance().pending().empty());
}

// The steps build on each other: the first set-up leaves the current set that turns the next save
// into a request, approval replaces that set, and a last request is rejected. Moving a step
// changes what the following ones find in the store.
TEST_F(RouterConnectionPeers, DelegateSetsUpFirstThenOnlyRequestsChanges)
{
    registerDependencies(getIt());  // the audit trail's database
    RbacProvider rbac;
    // The provider loads in the background, and its audit trail is read further down.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rbac.isLoading(); }, 10000));
    // Captures from the start, because the last check looks for the password in everything logged
    // during the test.
    LogCapture log;
    actAsDelegate();
    makeState();
    const AppStrings en(QStringLiteral("en"));
    // With an empty vault the button offers a plain save; once a set is stored the same button
    // asks for the owner's approval, as checked below.
    EXPECT_EQ(state->saveLabel(en), QStringLiteral("Save Credentials"));

    // No password: nothing stored or filed.
    type(kHost, QStringLiteral("8728"), false, kUser, QString());
    sync(state->saveCredentials());
    EXPECT_EQ(lastShown(), QStringLiteral("Enter the router password to submit."));
    EXPECT_TRUE(routerEntries().isEmpty());

    // The first set-up is stored, audited and connected at once.
    state->setPassword(kPassword);
    sync(state->saveCredentials());
    EXPECT_EQ(routerEntries(), currentSet(kHost, 8728, false, kUser, kPassword));
    // The save returns without waiting for the connect it starts, so the link is awaited for up to
    // ten seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return router->isDirectRouterConnected(); }, 10000));
    // Searches all messages, as others may have followed this one by the time the link is up.
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const Shown& m) {
        return m.text == QStringLiteral("Router connection saved. Connecting automatically...") && m.tone == Tone::success;
    }));
    // The password leaves the form once it is in the vault.
    EXPECT_TRUE(state->password().isEmpty());
    EXPECT_TRUE(state->loadedFromSaved());
    EXPECT_EQ(state->saveLabel(en), QStringLiteral("Request Change (Owner approval)"));
    const std::vector<AuditLogEntry> trail = rbac.auditTrail();
    const auto audit = std::find_if(trail.begin(), trail.end(),
                                    [](const AuditLogEntry& e) { return e.action == "ROUTER_CREDENTIALS_SAVED"; });
    ASSERT_NE(audit, trail.end());
    EXPECT_EQ(audit->severity, LogSeverity::warning);
    // Host, port and user name are audited, the password is not.
    EXPECT_EQ(audit->details, QStringLiteral("127.0.0.1:8728 (admin) - first-time setup"));

    // A reopened screen never shows the stored password.
    makeState();
    sync(state->loadSavedCredentials());
    EXPECT_TRUE(state->password().isEmpty());
    EXPECT_EQ(state->port(), QStringLiteral("8728"));
    EXPECT_FALSE(state->useSsl());
    EXPECT_EQ(state->passwordNote(en), QStringLiteral("Saved password is hidden - enter the new one"));

    // A change is one request; the pending set is exactly the form, the current set unchanged.
    const QMap<QString, QString> current = routerEntries();
    // Blanks are cut here too: the request and the pending set below hold the bare host and user
    // name.
    type(QStringLiteral(" 127.0.0.1 "), QStringLiteral("443"), true, QStringLiteral(" admin"), kPassword);
    sync(state->saveCredentials());
    std::vector<ApprovalRequest> pending = ApprovalService::instance().pending();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].actionKey, QStringLiteral("router.change_connection"));
    EXPECT_EQ(pending[0].details, QStringLiteral("127.0.0.1:443 (admin)"));
    // The exact JSON is compared, so an added field would fail. The password is not part of the
    // request; it waits under the vault's pending keys.
    EXPECT_EQ(pending[0].payload.dump(), R"({"host":"127.0.0.1","port":443,"username":"admin"})");
    EXPECT_EQ(store().values().value(CredentialVault::kPendingHost), kHost);
    EXPECT_EQ(store().values().value(CredentialVault::kPendingPort), QStringLiteral("443"));
    EXPECT_EQ(store().values().value(CredentialVault::kPendingUseSsl), QStringLiteral("true"));
    EXPECT_EQ(store().values().value(CredentialVault::kPendingUsername), kUser);
    EXPECT_EQ(store().values().value(CredentialVault::kPendingPassword), kPassword);
    // Compared key by key, since the store now holds the pending set beside the current one.
    for (const QString& key : CredentialVault::currentKeys())
        EXPECT_EQ(store().values().value(key), current.value(key)) << key.toStdString();
    EXPECT_TRUE(state->password().isEmpty());
    ASSERT_FALSE(approvalMessages->shown.empty());
    EXPECT_EQ(approvalMessages->shown.back().first, ApprovalTone::info);

    // Again while it waits: refused before anything is written.
    type(QStringLiteral("10.1.1.1"), QStringLiteral("443"), true, kUser, QStringLiteral("x"));
    sync(state->saveCredentials());
    EXPECT_EQ(lastShown(), QStringLiteral("A router change request is already waiting for Owner approval."));
    EXPECT_EQ(store().values().value(CredentialVault::kPendingHost), kHost);

    // The owner approves: the delegate's next connect reaches the REST peer.
    actAsOwner();
    ApprovalContext context;
    EXPECT_EQ(sync(ApprovalService::instance().approve(context, pending[0].id)), std::nullopt);
    // Approval has put the pending set in place of the current one: 8728 without SSL has become
    // 443 with SSL.
    EXPECT_EQ(routerEntries(), currentSet(kHost, 443, true, kUser, kPassword));
    actAsDelegate();
    // Drops the link made over 8728 at the first set-up; otherwise the check after the next
    // connect could pass on the old one.
    state->disconnect();
    EXPECT_EQ(shown.back().tone, Tone::neutral);
    restPeer->clearRequests();
    sync(state->delegateConnect());
    EXPECT_TRUE(router->isDirectRouterConnected());
    EXPECT_FALSE(restPeer->requests().isEmpty());

    // A request the owner rejects leaves no pending set.
    type(QStringLiteral("10.2.2.2"), QStringLiteral("8728"), false, kUser, QStringLiteral("y"));
    sync(state->saveCredentials());
    pending = ApprovalService::instance().pending();
    ASSERT_EQ(pending.size(), 1u);
    actAsOwner();
    sync(ApprovalService::instance().reject(pending[0].id));
    EXPECT_FALSE(store().values().contains(CredentialVault::kPendingHost));
    EXPECT_FALSE(store().values().contains(CredentialVault::kPendingPassword));

    // The password went to the vault and the router only.
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains(kPassword)) << line.toStdString();
}

TEST_F(RouterConnectionPeers, DelegateRefusalsOfVaultAndCertificate)
{
    // Stored and connected while the owner is still active, which pins the first certificate;
    // without that pin the renewed certificate further down would not be refused.
    storeSet(kHost, 443, true, kUser, kPassword);
    ASSERT_EQ(sync(router->connectFromVault(true)), RouterAutoConnectResult::connected);
    router->disconnectRouter(false);
    actAsDelegate();
    makeState();

    // An unreadable vault is no "nothing stored": nothing is written or filed.
    const QMap<QString, QString> before = routerEntries();
    // Just the host is unreadable. Taking that for an empty vault would make this a first set-up,
    // and the delegate would replace the owner's set without approval.
    store().failReads(true, CredentialVault::kHost);
    type(QStringLiteral("10.3.3.3"), QStringLiteral("443"), true, kUser, QStringLiteral("z"));
    sync(state->saveCredentials());
    // Readable again, as the delegate's connect below takes its settings from the vault.
    store().failReads(false, CredentialVault::kHost);
    EXPECT_TRUE(lastShown().startsWith(QStringLiteral("Save failed: "))) << lastShown().toStdString();
    EXPECT_EQ(routerEntries(), before);
    EXPECT_TRUE(ApprovalService::instance().pending().empty());

    // A renewed certificate: the owner is asked, nothing is reset.
    restPeer->useCertificate(TestCertificates::second());
    sync(state->delegateConnect());
    EXPECT_EQ(lastShown(), QStringLiteral("The router certificate changed. Ask the Owner to reconnect and re-trust it."));
    EXPECT_EQ(shown.back().tone, Tone::warning);
    EXPECT_FALSE(state->busy());
    EXPECT_EQ(pinOf(restPeer->tlsPort()), TestCertificates::first().sha256Hex);
    sync(state->resetCertificate());  // the owner's only
    // After the delegate's call no bypass waits for this host and port, so a later connect still
    // meets the old pin.
    EXPECT_FALSE(pins->bypassPending(kHost, restPeer->tlsPort()));
}

// Destroys the state while a connect is under way, once as the owner and once as a delegate, then
// lets the work run to its end.
TEST_F(RouterConnectionPeers, WorkEndingAfterTheScreenWentAway)
{
    // An owner connect that succeeds after the screen closed still stores its settings.
    type(kHost, QStringLiteral("443"), true, kUser, kPassword);
    bool ended = false;
    // Raises a flag when the inner task ends, which the test can wait for after the state is gone.
    // The lambda object dies with this statement, so the task and the flag are parameters, which
    // the coroutine frame keeps, and not captures. The flag is held by reference and must outlive
    // the coroutine.
    auto connecting = [](QCoro::Task<void> t, bool& done) -> QCoro::Task<void> {
        co_await std::move(t);
        done = true;
    }(state->connect(), ended);
    // The task has already started, so the state goes away in the middle of it; what still runs
    // may use only things that live longer, such as the vault and the router holder.
    state.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 15000));
    EXPECT_TRUE(router->isDirectRouterConnected());
    EXPECT_EQ(routerEntries(), currentSet(kHost, 443, true, kUser, kPassword));
    EXPECT_TRUE(shown.empty());

    // A delegate connect cut short shows nothing later.
    router->disconnectRouter(false);
    actAsDelegate();
    makeState();
    // Lowered again, or the second wait would end at once on the first connect's result.
    ended = false;
    auto delegate = [](QCoro::Task<void> t, bool& done) -> QCoro::Task<void> {
        co_await std::move(t);
        done = true;
    }(state->delegateConnect(), ended);
    state.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 15000));
    EXPECT_TRUE(shown.empty());
}

}  // namespace
}  // namespace kiv::test
