// Every operation that changes something checks the active user's rights itself, and a refusal
// changes nothing: not the database, not the preference file, not the holder.

#include "clients_fixture.h"

#include "core/lan_sync/lan_sync_protocol.h"
#include "core/utils/state_error.h"
#include "features/accounts/data/approval_executors.h"

#include <QFile>

using namespace kiv;
using namespace kiv::test;
using Json = nlohmann::ordered_json;

namespace {

// Prepares a holder on which the operations have something to act on, and captures what a refusal
// must leave alone.
class ClientsProviderRights : public ClientsFixture {
protected:
    void SetUp() override
    {
        ClientsFixture::SetUp();
        // The shop, the sale, the held cards, the zone and the two open adjustment requests are
        // targets for the operations below. Without them a call could leave the state as it was
        // simply for want of anything to change.
        saveShop(QStringLiteral("S1"));
        save({sale(QStringLiteral("t1"), QStringLiteral("S1"), at(2026, 6, 2), 100, 0)});
        addCards(db(), cardRun(QStringLiteral("c"), 3, {.status = 1, .shopId = QStringLiteral("S1")}));
        registry().addCustomLocation(QStringLiteral("North"));
        sync(registry().submitShopInfoAdjustment(Json{{"name", "New"}}, QStringLiteral("S1")));
        sync(registry().submitAdjustmentRequest(QStringLiteral("t1"), std::nullopt, 50, std::nullopt, 100));
        // The request on the sale shows in the holder after a delay, so the state is not settled
        // until it has been counted.
        ASSERT_TRUE(waitUntil([&] { return registry().pendingAdjustmentsCount() == 1; }));
    }

    // What is compared before and after a refusal: table rows, the raw preference file and the
    // holder's own lists. The defaulted comparison covers all members, so a field added here is
    // compared without further work.
    struct State {
        QMap<QString, QStringList> rows;
        QByteArray prefsFile;
        QStringList zones;
        std::size_t pendingShops = 0;
        bool operator==(const State&) const = default;
    };
    State state()
    {
        // The file is read from disk byte by byte, so a write shows even if the values held in
        // memory look the same.
        QFile file(prefsPath());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return {snapshot(db(), {QStringLiteral("shops"), QStringLiteral("shop_transactions_table"), QStringLiteral("vouchers"),
                                QStringLiteral("ledger_entries"), QStringLiteral("audit_logs")}),
                file.readAll(), registry().customLocations(), registry().pendingShopAdjustments().size()};
    }
};

// Runs the operation; true when it was refused for want of a right (thrown or answered).
bool refused(const std::function<QCoro::Task<std::optional<QString>>()>& operation)
{
    // Operations refuse in two ways: some answer with the text, others throw it as a StateError.
    // Any other exception counts as not refused, since an allowed call may still fail for reasons
    // of its own, such as a card that is not there.
    try {
        return sync(operation()) == ClientsProvider::kNoPermission;
    } catch (const StateError& e) {
        return e.message() == ClientsProvider::kNoPermission;
    } catch (...) {
        return false;
    }
}

template <typename F>
std::function<QCoro::Task<std::optional<QString>>()> quiet(F call)
{
    // Gives operations without an answer the same signature as the others. They can signal a
    // refusal by throwing alone, as the answer here is empty in all cases. The callable is
    // captured by value and must outlive the coroutine, which the stored std::function ensures.
    return [call]() -> QCoro::Task<std::optional<QString>> {
        co_await call();
        co_return std::nullopt;
    };
}

}  // namespace

// Runs each operation as each user and compares the outcome with the right listed beside it. An
// operation missing from the table is not tested, so a new one needs its own line.
TEST_F(ClientsProviderRights, EachOperationAsksForItsRight)
{
    ClientsProvider& r = registry();
    struct Operation {
        const char* name;
        std::optional<SystemPermission> right;  // none: the owner's
        std::function<QCoro::Task<std::optional<QString>>()> run;
    };
    const std::vector<Operation> operations = {
        {"addShop", SystemPermission::canAddShops,
         quiet([&] { return r.addShop({}, QStringLiteral("North"), QStringLiteral("New shop"), 0, {}, {}); })},
        {"recordPromoExpense", SystemPermission::canSellCards,
         quiet([&] { return r.recordPromoExpense({{QStringLiteral("Gold"), 1}}, at(2026, 6, 15), 10, QStringLiteral("X")); })},
        {"addCustomLocation", SystemPermission::canManageZones, quiet([&]() -> QCoro::Task<void> {
             // This call is not a coroutine, so it is wrapped in one; an exception from it then
             // surfaces when the task is awaited, as with the others.
             r.addCustomLocation(QStringLiteral("South"));
             co_return;
         })},
        {"removeCustomLocation", std::nullopt, quiet([&] { return r.removeCustomLocation(QStringLiteral("North")); })},
        {"submitShopInfoAdjustment", SystemPermission::canRequestAdjustments,
         [&] { return r.submitShopInfoAdjustment(Json{{"name", "Other"}}, QStringLiteral("S1")); }},
        {"submitAdjustmentRequest", SystemPermission::canRequestAdjustments,
         [&] { return r.submitAdjustmentRequest(QStringLiteral("t1"), std::nullopt, 60, std::nullopt, 100); }},
        {"approveShopInfoAdjustment", std::nullopt, quiet([&] { return r.approveShopInfoAdjustment(QStringLiteral("S1")); })},
        {"rejectShopInfoAdjustment", std::nullopt, quiet([&] { return r.rejectShopInfoAdjustment(QStringLiteral("S1")); })},
        {"approveAdjustment", std::nullopt, quiet([&] { return r.approveAdjustment(QStringLiteral("t1")); })},
        {"rejectAdjustment", std::nullopt, quiet([&] { return r.rejectAdjustment(QStringLiteral("t1")); })},
        {"processReturnCards", std::nullopt, quiet([&] {
             return r.processReturnCards({.cardBreakdown = {{QStringLiteral("Gold"), 1}}, .shopId = QStringLiteral("S1"), .voucherIds = {1}});
         })},
        {"processManualReturnCards", std::nullopt,
         [&] { return r.processManualReturnCards({.cardBreakdown = {{QStringLiteral("Gold"), 1}}, .shopId = QStringLiteral("S1")}); }},
    };

    // The union of the rights in the table makes the strongest delegate possible here, who must
    // still be refused wherever the table names no right.
    PermissionSet everything;
    for (const Operation& op : operations)
        if (op.right)
            everything.insert(*op.right);
    struct User {
        const char* name;
        std::optional<SystemUser> user;  // none: the guest
        bool owner;
        bool delegateRights;
    };
    // Refusals first, so that each one is compared with the state that the allowed ones leave.
    const std::vector<User> users = {{"guest", std::nullopt, false, false},
                                     {"delegate without rights", userWith(QStringLiteral("sales")), false, false},
                                     {"delegate with every right", userWith(QStringLiteral("sales"), everything), false, true},
                                     {"owner", userWith(SystemRole::kOwnerId), true, true}};
    for (const User& u : users) {
        // A user without a value stands for nobody signed in, so the session left by the previous
        // user has to be ended.
        if (u.user)
            RbacSession::setActiveUser(*u.user);
        else
            RbacSession::logout();
        for (const Operation& op : operations) {
            // The delegate with every right may run addShop, which names one, but not
            // approveAdjustment, which names none. The owner may run both.
            const bool allowed = u.owner || (u.delegateRights && op.right);
            // Taken anew for each operation, because those that were allowed before it have
            // changed the state.
            const State before = state();
            EXPECT_EQ(refused(op.run), !allowed) << u.name << ": " << op.name;
            if (!allowed)
                EXPECT_TRUE(state() == before) << u.name << ": " << op.name << " changed something";
        }
    }
}

TEST_F(ClientsProviderRights, ApprovedRequestsAndSyncReachTheHolder)
{
    // The owner approves a delegate's zone removal: the executor finds the holder in the locator.
    sync(approvalExecutors().at(ApprovalActions::deleteZone)(ApprovalContext{}, Json{{"zone", "North"}}));
    EXPECT_TRUE(registry().customLocations().isEmpty());

    // Written through a separate Preferences object on the same file, as a sync would do behind
    // the holder's back. The holder shows the new zone after the reload below.
    Preferences(prefsPath()).setStringList(ClientsProvider::kLocationsKey, {QStringLiteral("Synced")});
    sync(LanSyncProtocol::reloadAllProviders());
    EXPECT_EQ(registry().customLocations(), QStringList{"Synced"});
}
