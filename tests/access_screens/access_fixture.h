/*
 * Gives each access screen test its own provider, language holder, host window and message list. A
 * test first calls start, which stores the records and waits until a fresh provider has loaded
 * them; only then may it set up mail or open a dialog over the host. The static helpers find
 * widgets by key and act on them as a user would, and what the screens announce gathers in
 * messages. TearDown takes the window down while the provider and the language are still alive.
 */
#pragma once
// Shared set-up of the access screen tests: the stored users and delegated accounts under a
// started RbacProvider, the language holder, the floating messages recorded, and a host window
// for dialogs. Secrets live in the test's in-memory secure store.

#include "core/config/preferences.h"
#include "core/di/service_locator.h"
#include "core/locale/locale_provider.h"
#include "core/security/memory_secure_store.h"
#include "core/security/password_hash.h"
#include "core/security/rbac_session.h"
#include "core/security/secure_storage_service.h"
#include "core/utils/detach.h"
#include "core/utils/json_fields.h"
#include "features/accounts/data/rbac_provider.h"
#include "features/accounts/services/owner_auth_service.h"
#include "features/mail/services/smtp_delegate_mailer.h"
#include "support/screen_helpers.h"
#include "support/test_helpers.h"
#include "widgets/floating_message.h"
#include "widgets/toast.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <memory>
#include <vector>

namespace kiv::test {

// The cast is unchecked, so this holds only while the installed store is a MemorySecureStore.
inline MemorySecureStore& accessStore() { return static_cast<MemorySecureStore&>(SecureStore::instance()); }

class AccessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The presenter keeps a pointer to this fixture, which is why TearDown has to replace it
        // before the fixture goes.
        FloatingMessages::setPresenter([this](const FloatingMessage& m) { messages.push_back(m); });
        host = std::make_unique<QWidget>();
        host->resize(1280, 800);
        host->show();
    }
    void TearDown() override
    {
        // The host goes first and takes its child dialogs with it. Events still pending then run
        // in settle while rbac, locale and the recording presenter exist, and the presenter is
        // cleared last.
        host.reset();
        settle();
        FloatingMessages::setPresenter({});
    }

    static SystemUser owner(const QString& name = QStringLiteral("Ali"), const QString& email = QStringLiteral("ali@kiv.test"))
    {
        SystemUser u;
        u.id = QStringLiteral("owner_1700000000000");
        u.displayName = name;
        u.email = email;
        u.role = SystemRole::owner();
        return u;
    }

    // An account of the given access, every available key granted unless keys are given;
    // `password` none: a legacy record without a hash.
    static DelegatedAccount account(const QString& name, const QString& email, PillarAccess access,
                                    std::optional<QStringList> keys = std::nullopt,
                                    const std::optional<QString>& password = QStringLiteral("Passw0rd1"))
    {
        // Accounts with the same password share one hash and salt, which saves repeating a
        // deliberately slow derivation for each account a test builds.
        static QHash<QString, PasswordHashPair> hashes;  // one derivation per password per run
        DelegatedAccount a;
        a.username = name;
        a.email = email;
        a.pillarAccess = std::move(access);
        // Given keys are stored as they are, even ones the access does not offer, so a test can
        // build a record with stale keys. The default list is read from the account itself, so
        // pillarAccess has to be set before it.
        if (keys) {
            a.grantedPermissions = *keys;
        } else {
            for (const auto& [key, label] : a.availablePermissions())
                a.grantedPermissions << key;
        }
        if (password) {
            if (!hashes.contains(*password))
                hashes.insert(*password, PasswordHash::hash(*password));
            a.passwordHash = hashes.value(*password).hash;
            a.passwordSalt = hashes.value(*password).salt;
        }
        // The same id as owner() carries, so the account belongs to the stored owner.
        a.createdBy = QStringLiteral("owner_1700000000000");
        return a;
    }
    static DelegatedAccount editor(const QString& name, Pillar p = Pillar::system)
    {
        return account(name, name.toLower() + QStringLiteral("@kiv.test"), {{p, AccountType::editor}});
    }
    static DelegatedAccount viewer(const QString& name, Pillar p = Pillar::system)
    {
        return account(name, name.toLower() + QStringLiteral("@kiv.test"), {{p, AccountType::viewer}});
    }

    // The records are written before the provider is built, since it reads them as it loads. A
    // failed wait leaves this helper only, not the calling test. Signing a user in is left to the
    // test.
    void start(const std::vector<SystemUser>& users, const std::vector<DelegatedAccount>& accounts = {})
    {
        Preferences::instance().setAll({
            {RbacProvider::kUsersKey, JsonFields::writeList(users)},
            {RbacProvider::kAccountsKey, JsonFields::writeList(accounts)},
        });
        rbac = std::make_unique<RbacProvider>();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !rbac->isLoading(); }, 10000));
        rbac->mailer().setStepTimeout(std::chrono::milliseconds(3000));
    }

    // Mail through a loopback server, plain and without a login.
    void mailThrough(quint16 port)
    {
        // Needs start to have run, as the settings are saved through the provider's mailer. The
        // save is waited for, so mail sent afterwards uses this server.
        SmtpSettings s;
        s.host = QStringLiteral("127.0.0.1");
        s.port = port;
        s.security = SmtpSecurity::none;
        s.fromAddress = QStringLiteral("noreply@kiv.test");
        sync(rbac->mailer().saveSettings(s, std::nullopt));
    }

    static void type(QWidget* root, const QString& key, const QString& text)
    {
        // setText replaces the whole text and emits textChanged but not textEdited, so a field
        // that listens to the latter would not notice it.
        auto* edit = findByKey<QLineEdit>(root, key);
        ASSERT_TRUE(edit);
        edit->setText(text);
    }
    static void click(QWidget* root, const QString& key)
    {
        auto* button = findByKey<QAbstractButton>(root, key);
        ASSERT_TRUE(button);
        // click() on a disabled button does nothing, so without this check a test would go on as
        // if the press had happened.
        ASSERT_TRUE(button->isEnabled()) << key.toStdString();
        button->click();
    }
    static QString textOf(QWidget* root, const QString& key)
    {
        if (auto* label = root->findChild<QLabel*>(key))
            return label->text();
        // A button's text doubles an ampersand that is to be shown, as a single one marks a
        // shortcut. "Cards && Logs" is returned as "Cards & Logs", the way the user reads it.
        if (auto* button = root->findChild<QAbstractButton*>(key))
            return QString(button->text()).replace(QStringLiteral("&&"), QStringLiteral("&"));
        ADD_FAILURE() << "no label or button " << key.toStdString();
        return {};
    }
    // A busy button: its small circle shown in place of its text.
    static bool showsBusyCircle(QWidget* root, const QString& key)
    {
        auto* button = findByKey<QAbstractButton>(root, key);
        auto* circle = button ? button->findChild<QWidget*>(key + QStringLiteral("_spinner")) : nullptr;
        return circle && circle->isVisible() && button->text().isEmpty();
    }
    // The dialog of this type that is open over the host, if any.
    template <typename D>
    D* openDialog(QWidget* parent = nullptr) const
    {
        // A closed dialog can remain a child of the host until it is deleted, so hidden ones are
        // passed over.
        for (D* d : (parent ? parent : host.get())->findChildren<D*>())
            if (d->isVisible())
                return d;
        return nullptr;
    }
    QStringList messageTexts() const { return messageTextsOf(messages); }

    // Declared before rbac and host so that it is destroyed after them.
    LocaleProvider locale;
    std::unique_ptr<RbacProvider> rbac;
    std::unique_ptr<QWidget> host;
    std::vector<FloatingMessage> messages;
};

}  // namespace kiv::test
