/*
 * Lets a test file a request as a delegate, approve it as the owner and look at what reached the
 * targets. SetUp installs the clock and the dependencies, waits for the provider to load, and
 * points the shared ApprovalTargets at the fakes. Each guard or approve call gets a fresh context
 * holding that same targets object and sink, so a test can swap a target or set a fake's answer
 * between calls. The acting user is static session state: whoever was set last is the one who
 * acts.
 */
#pragma once
// Shared set-up of the approval tests: a fake clock, a started RbacProvider (the audit trail),
// an owner and a delegate to act as, a recording message sink, and fakes of the targets whose
// holders are not in this build yet, each counting its calls.

#include "core/config/preferences.h"
#include "core/di/configure_dependencies.h"
#include "core/di/service_locator.h"
#include "core/security/rbac_session.h"
#include "core/utils/clock.h"
#include "core/utils/detach.h"
#include "core/utils/json_fields.h"
#include "core/utils/state_error.h"
#include "features/accounts/data/approval_context.h"
#include "features/accounts/data/approval_service.h"
#include "features/accounts/data/rbac_provider.h"
#include "support/test_gate.h"
#include "support/test_helpers.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QTest>

#include <memory>
#include <vector>

namespace kiv::test {

class RecordingSink : public ApprovalMessageSink {
public:
    struct Message {
        ApprovalTone tone;
        QString text;
    };
    void show(ApprovalTone tone, const QString& text) override { messages.push_back({tone, text}); }
    std::vector<Message> messages;
};

// A holder of the registry's pending adjustments, with its change signal.
class FakeRegistry : public QObject {
    Q_OBJECT
public:
    int count = 0;

Q_SIGNALS:
    // Nothing in the class emits this; a test that changes `count` has to emit it itself.
    void changed();
};

class FakeTemplates : public CardTemplateTarget {
public:
    QCoro::Task<void> deleteCardTemplate(QString id) override
    {
        deleted << id;
        co_return;
    }
    QStringList deleted;
};

// Records each call in a list of its own. Only the manual return can be refused, by setting
// manualRefusal.
class FakeClients : public ClientsApprovalTarget {
public:
    QCoro::Task<void> removeCustomLocation(QString zone) override
    {
        removedZones << zone;
        co_return;
    }
    QCoro::Task<void> processReturnCards(ScannedCardReturn r) override
    {
        scanned.push_back(std::move(r));
        co_return;
    }
    QCoro::Task<std::optional<QString>> processManualReturnCards(ManualCardReturn r) override
    {
        // Recorded before the answer, so a refused return still shows up in calls().
        manual.push_back(std::move(r));
        co_return std::optional<QString>(manualRefusal);  // a copy: co_return may move from a member
    }
    int calls() const { return int(removedZones.size() + scanned.size() + manual.size()); }
    QStringList removedZones;
    std::vector<ScannedCardReturn> scanned;
    std::vector<ManualCardReturn> manual;
    std::optional<QString> manualRefusal;
};

// Holds amounts by expense id, and can be made to wait at the gate or to fail with a chosen text.
class FakeExpenses : public ExpenseTarget {
public:
    bool hasExpense(const QString& id) const override { return amounts.contains(id); }
    QCoro::Task<void> adjustExpense(QString id, double amount) override
    {
        // Counted before the gate and the refusal, so attempts that wait or fail are included.
        ++adjustCalls;
        // A test can hold the adjustment here to look at the state while an approval is under way.
        // The refusal is read afterwards, so it can still be set during the wait.
        co_await gate.pass();
        if (!refusal.isEmpty())
            throw StateError(refusal);
        // Reached only without a refusal, so a failed adjustment keeps the old amount. An unknown
        // id would be inserted here, and hasExpense would then answer true for it.
        amounts[id] = amount;
    }
    QHash<QString, double> amounts;
    QString refusal;
    int adjustCalls = 0;
    TestGate gate{true};
};

class FakeRouterBackups : public RouterBackupApprovalTarget {
public:
    QCoro::Task<Result> deleteLocalBackup(std::int64_t id) override
    {
        ids.push_back(id);
        // Returns a copy, so `answer` stays in force for later calls until a test changes it.
        co_return Result(answer);
    }
    Result answer{Deletion::deleted, {}};
    std::vector<std::int64_t> ids;
};

class ApprovalFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Installed before anything else is built, so that what follows starts on the fixed time.
        setClock(&clock);
        registerDependencies(getIt());  // the audit trail's database
        provider = std::make_unique<RbacProvider>();
        // Loading finishes through the event loop, which qWaitFor keeps running, for at most ten
        // seconds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !provider->isLoading(); }, 10000));
        // The targets are bare pointers to members of this fixture. The gateway and the archives
        // are not set here; a test that needs them supplies its own.
        targets->cardTemplates = &templates;
        targets->clients = &clients;
        targets->expenses = &expenses;
        targets->routerBackups = &routerBackups;
        actAsOwner();
    }
    // Releases the provider while the members of a derived fixture still exist, since those are
    // destroyed only after TearDown.
    void TearDown() override { provider.reset(); }

    static SystemUser owner()
    {
        SystemUser u;
        u.id = QStringLiteral("owner_1");
        u.displayName = QStringLiteral("Ali");
        u.role = SystemRole::owner();
        return u;
    }
    // A signed-in delegate (engineer role without role permissions) holding `permissions`.
    static void actAsDelegate(std::initializer_list<SystemPermission> permissions,
                              const QString& username = QStringLiteral("sara.eng"))
    {
        SystemUser u;
        u.id = QStringLiteral("del_") + username;
        u.displayName = QStringLiteral("Sara");
        u.role = SystemRole::fromId(QStringLiteral("engineer"));
        // Empties the role, so the delegate holds exactly the permissions passed in and not what
        // the engineer role might bring along.
        u.role.permissions = PermissionSet{};
        for (SystemPermission p : permissions)
            u.additionalPermissions.insert(p);
        RbacSession::setActiveUser(u);
        RbacSession::setDelegateUsername(username);
    }
    static void actAsOwner()
    {
        // Without this the owner would keep the username left by an earlier actAsDelegate.
        RbacSession::setDelegateUsername(std::nullopt);
        RbacSession::setActiveUser(owner());
    }

    ApprovalContext context(const QString& lang = QStringLiteral("en"))
    {
        ApprovalContext c;
        c.strings = AppStrings(lang);
        c.messages = sink;
        c.targets = targets;
        return c;
    }
    static ApprovalService& service() { return ApprovalService::instance(); }

    // Files a request as a delegate who may, then acts as the owner again; answers its id.
    QString file(const QString& key, nlohmann::ordered_json payload, const QString& details = QStringLiteral("d"))
    {
        // One set of permissions wide enough for the different action keys the tests file.
        actAsDelegate({SystemPermission::canDeleteBackups, SystemPermission::canDeleteTemplates,
                       SystemPermission::canDeleteRouterSettings, SystemPermission::canDeleteZones,
                       SystemPermission::canReturnCards, SystemPermission::canAdjustFinancials,
                       SystemPermission::canAccessRouterAPI});
        // The action is empty because filing must not carry anything out; what approval does later
        // depends on the key and the payload.
        const ApprovalOutcome outcome = sync(service().guard(context(), key, details, std::move(payload),
                                                             SystemPermission::canDeleteBackups, noAction(),
                                                             QStringLiteral("Title")));
        // Comes before the check, so the owner is acting again even if the submission failed.
        actAsOwner();
        EXPECT_EQ(outcome, ApprovalOutcome::submitted);
        // The newest request is the last in the list, so this is the right id only if the outcome
        // was `submitted`.
        return service().requests().back().id;
    }
    // Empty when the request was carried out, otherwise the text for the owner.
    std::optional<QString> approve(const QString& id) { return sync(service().approve(context(), id)); }
    ApprovalStatus statusOf(const QString& id) const
    {
        for (const ApprovalRequest& r : ApprovalService::instance().requests())
            if (r.id == id)
                return r.status;
        // An unknown id fails the test but does not stop it; the value returned next only
        // satisfies the signature.
        ADD_FAILURE() << "no request " << id.toStdString();
        return ApprovalStatus::pending;
    }
    QStringList auditActions() const
    {
        QStringList out;
        for (const AuditLogEntry& e : provider->auditTrail())
            out << e.action;
        return out;
    }
    static ApprovalService::Action noAction()
    {
        // Captures nothing, so the coroutine cannot refer to a lambda object that is already gone.
        return []() -> QCoro::Task<void> { co_return; };
    }
    // The saved requests as raw text, to check what was persisted and not just what is in memory;
    // empty if nothing was saved.
    static QString stored() { return Preferences::instance().getString(ApprovalService::kPreferenceKey).value_or(QString()); }

    FakeClock clock{1'735'732'800'123};  // 2025-01-01 12:00:00.123 UTC
    std::unique_ptr<RbacProvider> provider;
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
    std::shared_ptr<ApprovalTargets> targets = std::make_shared<ApprovalTargets>();
    FakeTemplates templates;
    FakeClients clients;
    FakeExpenses expenses;
    FakeRouterBackups routerBackups;
};

}  // namespace kiv::test
