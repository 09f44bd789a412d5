/*
 * Gives each test a fresh credential vault in the service locator, a router holder that dials
 * through the peers' port map, and the owner as active user. A test then acts through the screen's
 * code and compares routerEntries() with a map from currentSet(), or reads a pin with pinOf(). The
 * vault, storeSet() and store() meet in one process-wide secure store, so a value written through
 * one is visible through the others. The active user is process-wide too, which is why SetUp()
 * sets it again for each test.
 */
#pragma once
// The router connection screen's surroundings: the router configuration holder over the
// wire-level RouterOS peers through the session's port seam, the credential vault and
// certificate pins in the test's in-memory secure store, and the users the screen is opened by.

#include "core/domain/accounts/system_role.h"
#include "core/domain/accounts/system_user.h"
#include "core/security/credential_vault.h"
#include "core/security/memory_secure_store.h"
#include "core/security/rbac_session.h"
#include "core/services/mikrotik_api_service.h"
#include "features/accounts/data/approval_context.h"
#include "features/router_session/screens/router_connection_screen.h"
#include "providers/app_services.h"
#include "providers/router_config_provider.h"
#include "support/routeros/router_peers_fixture.h"
#include "support/test_helpers.h"

#include <QCoreApplication>
#include <QTest>

#include <memory>

namespace kiv::test {

// Keeps approval messages in the order they arrive in place of displaying them, so a test can look
// at the newest with back().
class RecordedApprovalMessages : public ApprovalMessageSink {
public:
    void show(ApprovalTone tone, const QString& text) override { shown.push_back({tone, text}); }
    std::vector<std::pair<ApprovalTone, QString>> shown;
};

class RouterConnectionFixture : public RouterPeersFixture {
protected:
    // The peers are reached on loopback, so the port is what tells one router's pin from
    // another's.
    static inline const QString kHost = QStringLiteral("127.0.0.1");

    void SetUp() override
    {
        RouterPeersFixture::SetUp();
        vault = std::make_shared<CredentialVault>();
        getIt().registerSingleton<CredentialVault>(vault);
        router = std::make_unique<RouterConfigProvider>();
        // Turns the port typed in the form into the one a peer listens on; 443, for instance,
        // leads to the REST peer's own TLS port.
        router->apiService()->setPortMap(portMap());
        actAsOwner();
    }

    void TearDown() override
    {
        // The holder goes before drain(), so that deletions its destruction posts are run here and
        // not during a later test.
        router.reset();
        drain();
    }

    static void drain()
    {
        // Handling one event can post another, hence several rounds. Deferred deletions are sent
        // by name because processEvents() alone does not run them outside an event loop.
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }

    // The cast is unchecked: it holds as long as the installed secure store is the in-memory one.
    static MemorySecureStore& store() { return static_cast<MemorySecureStore&>(SecureStore::instance()); }

    // The router entries of the store ("router_…"), as stored.
    static QMap<QString, QString> routerEntries()
    {
        // A copy, so a snapshot taken before an action stays as it was while the store changes.
        QMap<QString, QString> out;
        const QHash<QString, QString>& values = store().values();
        for (auto it = values.begin(); it != values.end(); ++it)
            if (it.key().startsWith(QLatin1String("router_")))
                out.insert(it.key(), it.value());
        return out;
    }
    // Comparing this whole map with routerEntries() fails on an extra router entry as well as on a
    // wrong value.
    static QMap<QString, QString> currentSet(const QString& host, int port, bool ssl, const QString& user,
                                             const QString& password)
    {
        return {{CredentialVault::kHost, host},
                {CredentialVault::kPort, QString::number(port)},
                {CredentialVault::kUseSsl, ssl ? QStringLiteral("true") : QStringLiteral("false")},
                {CredentialVault::kUsername, user},
                {CredentialVault::kPassword, password}};
    }
    // Mind the order: the vault takes the password second and the user name last, unlike this
    // helper.
    static void storeSet(const QString& host, int port, bool ssl, const QString& user, const QString& password)
    {
        sync(CredentialVault().storeRouterCredentials(host, password, port, ssl, user));
    }

    // Takes the port the peer listens on (its tlsPort()), not the one typed in the form.
    std::optional<QString> pinOf(int port) { return sync(pins->readPin(kHost, port)); }

    // --- users ---
    static SystemUser owner()
    {
        SystemUser u;
        u.id = QStringLiteral("owner_1");
        u.displayName = QStringLiteral("Ali");
        u.role = SystemRole::owner();
        return u;
    }
    static void actAsOwner()
    {
        // Clears the name a previous actAsDelegate() left behind, which would otherwise stay
        // beside the owner.
        RbacSession::setDelegateUsername(std::nullopt);
        RbacSession::setActiveUser(owner());
    }
    // A signed-in engineer delegate holding the router right only.
    static void actAsDelegate(const QString& username = QStringLiteral("sara.eng"))
    {
        SystemUser u;
        u.id = QStringLiteral("del_") + username;
        u.displayName = QStringLiteral("Sara");
        u.role = SystemRole::fromId(QStringLiteral("engineer"));
        // Empties what the engineer role brings along, so the one permission added next is all
        // this user has.
        u.role.permissions = PermissionSet{};
        u.additionalPermissions.insert(SystemPermission::canAccessRouterAPI);
        RbacSession::setActiveUser(u);
        RbacSession::setDelegateUsername(username);
    }

    std::shared_ptr<CredentialVault> vault;

    // What the route table gives the router connection page: the vault above and the pins.
    RouterConnectionScreen::Services screenServices() const
    {
        RouterConnectionScreen::Services services;
        services.vault = vault;
        services.pins = processAppServices().certificatePins();
        return services;
    }
    // The screen state is handed this as a raw pointer, so a state must be gone before TearDown()
    // resets the holder.
    std::unique_ptr<RouterConfigProvider> router;
};

}  // namespace kiv::test
