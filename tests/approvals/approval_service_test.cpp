// The guard, filing, the stored list and its retention, approval and rejection.

#include "approval_fixture.h"

#include "core/security/credential_vault.h"
#include "core/security/memory_secure_store.h"
#include "features/accounts/data/approval_executors.h"

#include <QRegularExpression>

using namespace kiv;
using namespace kiv::test;
using Json = nlohmann::ordered_json;

namespace {

// Puts the approval service through its whole cycle: guard() runs an action at once, denies it or
// files a request, and approve() or reject() later settles what was filed. Requests come into a
// test either through a filing or as JSON text written straight under the preference key. The
// checks compare the list in memory with the stored text, so both must change together. Who is
// signed in at the moment of a call decides its outcome, which is why the tests switch users
// between steps.
class ApprovalServiceTest : public ApprovalFixture {};

// A stored request object with the given id, status and filing minute.
Json storedRequest(const QString& id, const char* status, int minute)
{
    // The members are added in the order the service itself writes them, as ordered_json keeps
    // insertion order. Details and payload carry the id, so no two generated requests are alike.
    Json j = Json::object();
    j["id"] = id.toStdString();
    j["action_key"] = "clients.delete_zone";
    j["title"] = "Delete zone";
    j["details"] = id.toStdString();
    j["payload"] = Json{{"zone", id.toStdString()}};
    j["requested_by"] = "sara";
    // The minute is padded to two digits, so 5 gives 10:05:00.000. It has to stay below 60 to form
    // a valid time.
    j["requested_at"] = QStringLiteral("2025-01-01T10:%1:00.000").arg(minute, 2, 10, QLatin1Char('0')).toStdString();
    j["status"] = status;
    // The status is turned into a std::string first, because comparing two char pointers with ==
    // would compare addresses. A pending request gets a JSON null rather than no member at all.
    j["decided_at"] = std::string(status) == "pending" ? Json(nullptr) : Json("2025-01-02T10:00:00.000");
    return j;
}

}  // namespace

TEST_F(ApprovalServiceTest, OwnerRunsTheActionAtOnceAndFilesNothing)
{
    int runs = 0;
    // sync() runs the task to its end within this expression, so the temporary lambda and the
    // locals it refers to outlive the coroutine using them.
    const ApprovalOutcome outcome = sync(service().guard(
        context(), QStringLiteral("clients.delete_zone"), QStringLiteral("North"), Json{{"zone", "North"}},
        SystemPermission::canDeleteZones,
        [&]() -> QCoro::Task<void> {
            ++runs;
            co_return;
        },
        QStringLiteral("Delete zone")));
    EXPECT_EQ(outcome, ApprovalOutcome::executed);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(service().requests().empty());
    EXPECT_TRUE(stored().isEmpty());
    // An assertion that ends the test, since back() on an empty trail would be undefined.
    ASSERT_FALSE(provider->auditTrail().empty());
    const AuditLogEntry last = provider->auditTrail().back();
    // The audit action is the action key in capitals: clients.delete_zone becomes
    // CLIENTS.DELETE_ZONE.
    EXPECT_EQ(last.action, QStringLiteral("CLIENTS.DELETE_ZONE"));
    EXPECT_EQ(last.details, QStringLiteral("North"));
    EXPECT_EQ(last.severity, LogSeverity::info);
    EXPECT_TRUE(sink->messages.empty());

    // An error of the owner's action reaches the caller and is not audited.
    const auto before = provider->auditTrail().size();
    EXPECT_THROW(sync(service().guard(
                     context(), QStringLiteral("clients.delete_zone"), QString(), Json::object(),
                     SystemPermission::canDeleteZones,
                     []() -> QCoro::Task<void> {
                         // The co_return below is never reached, but it makes the lambda a
                         // coroutine, so the error is carried by the task and thrown where that
                         // task is awaited.
                         throw StateError(QStringLiteral("boom"));
                         co_return;
                     },
                     QString())),
                 StateError);
    EXPECT_EQ(provider->auditTrail().size(), before);
}

// Two users lack the permission here: a delegate who holds a different one, and then nobody at all
// after a logout. Both must end the same way.
TEST_F(ApprovalServiceTest, WithoutThePermissionTheUserIsDeniedAndNothingIsStored)
{
    for (bool readOnlyGuest : {false, true}) {
        // Emptied in each round, or the second one would count the first round's message too.
        sink->messages.clear();
        if (readOnlyGuest)
            RbacSession::logout();
        else
            actAsDelegate({SystemPermission::canDeleteZones});
        bool ran = false;
        const ApprovalOutcome outcome = sync(service().guard(
            context(QStringLiteral("ar")), QStringLiteral("backup.delete_kiv"), QStringLiteral("a.zip"),
            Json{{"filePath", "/x/a.zip"}}, SystemPermission::canDeleteBackups,
            [&]() -> QCoro::Task<void> {
                ran = true;
                co_return;
            },
            QStringLiteral("Delete Kiv backup")));
        EXPECT_EQ(outcome, ApprovalOutcome::denied);
        EXPECT_FALSE(ran);
        ASSERT_EQ(sink->messages.size(), 1u);
        EXPECT_EQ(sink->messages[0].tone, ApprovalTone::error);
        EXPECT_EQ(sink->messages[0].text, AppStrings(QStringLiteral("ar")).aprNoPermission());
        EXPECT_TRUE(service().requests().empty());
        // The key itself must be absent: a denial may not even write an empty list.
        EXPECT_FALSE(Preferences::instance().containsKey(ApprovalService::kPreferenceKey));
    }
}

// A repeated filing also returns submitted, so the caller can't tell it from a new one. The
// difference shows in the message's tone, the length of the list and the single audit entry.
TEST_F(ApprovalServiceTest, TheSameRequestIsFiledOnceAnotherPayloadOrRequesterFilesAgain)
{
    // Signs the user in before each guard() call, because the requester is taken from the session
    // and not from an argument.
    auto guardAs = [&](const QString& user, const Json& payload) {
        actAsDelegate({SystemPermission::canDeleteZones}, user);
        return sync(service().guard(context(), QStringLiteral("clients.delete_zone"), QStringLiteral("North"), payload,
                                    SystemPermission::canDeleteZones, noAction(), QStringLiteral("Delete zone")));
    };
    const Json north{{"zone", "North"}, {"n", 1}};
    EXPECT_EQ(guardAs(QStringLiteral("sara"), north), ApprovalOutcome::submitted);
    EXPECT_EQ(guardAs(QStringLiteral("sara"), north), ApprovalOutcome::submitted);
    ASSERT_EQ(service().requests().size(), 1u);
    ASSERT_EQ(sink->messages.size(), 2u);
    EXPECT_EQ(sink->messages[0].tone, ApprovalTone::info);
    EXPECT_EQ(sink->messages[0].text, QStringLiteral("Request sent to the Owner for approval. It will take effect once approved."));
    EXPECT_EQ(sink->messages[1].tone, ApprovalTone::warning);
    EXPECT_EQ(sink->messages[1].text, QStringLiteral("This request is already waiting for Owner approval."));
    EXPECT_EQ(auditActions().count(QStringLiteral("APPROVAL_REQUESTED")), 1);
    // The audit details join the request's title and details with a dash.
    EXPECT_EQ(provider->auditTrail().back().details, QStringLiteral("Delete zone - North"));
    EXPECT_EQ(provider->auditTrail().back().severity, LogSeverity::warning);

    // Another payload (the same members in another order counts as another), another requester.
    EXPECT_EQ(guardAs(QStringLiteral("sara"), Json{{"n", 1}, {"zone", "North"}}), ApprovalOutcome::submitted);
    EXPECT_EQ(guardAs(QStringLiteral("omar"), north), ApprovalOutcome::submitted);
    ASSERT_EQ(service().requests().size(), 3u);

    const ApprovalRequest& first = service().requests().front();
    EXPECT_EQ(first.requestedBy, QStringLiteral("sara"));
    EXPECT_EQ(first.status, ApprovalStatus::pending);
    // Compared as text, because the order of the members is part of what tells two payloads apart.
    EXPECT_EQ(first.payload.dump(), north.dump());
    // The pattern of a random version 4 UUID: the third group starts with 4, the fourth with 8, 9,
    // a or b.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
                    .match(first.id)
                    .hasMatch());
    // Stored as filed, oldest first; pending is the last filed first.
    EXPECT_EQ(JsonFields::parseArray(stored(), "").size(), 3u);
    EXPECT_EQ(service().pending().front().requestedBy, QStringLiteral("omar"));
    EXPECT_EQ(service().pendingCount(), 3);
}

// Of 63 stored requests three are pending (r0, r30, r62) and sixty are decided. The filing
// triggers a save that drops the ten oldest decided ones, r1 to r10.
TEST_F(ApprovalServiceTest, ASaveKeepsEveryPendingRequestAndTheFiftyDecidedFiledLast)
{
    Json list = Json::array();
    for (int i = 0; i < 63; ++i) {
        const bool pending = i == 0 || i == 30 || i == 62;
        // Odd numbers are approved, even ones rejected. Because of i % 60, r60 to r62 carry the
        // minutes 0 to 2 again and look older than r59, yet they are kept: the place in the list
        // decides, not the time.
        list.push_back(storedRequest(QStringLiteral("r%1").arg(i), pending ? "pending" : (i % 2 ? "approved" : "rejected"), i % 60));
    }
    Preferences::instance().setString(ApprovalService::kPreferenceKey, QString::fromStdString(list.dump()));

    // The service has to take in the stored list before adding to it; otherwise this save would
    // leave only the new request.
    file(QStringLiteral("clients.delete_zone"), Json{{"zone", "new"}});

    QStringList ids;
    for (const Json& j : JsonFields::parseArray(stored(), ""))
        ids << QString::fromStdString(j["id"].get<std::string>());
    // r1…r10 are the ten decided requests filed first; r30 and r62 are pending and stay.
    QStringList expected{QStringLiteral("r0")};
    for (int i = 11; i < 63; ++i)
        expected << QStringLiteral("r%1").arg(i);
    // Three stored pending requests, the new one and fifty decided ones make 54.
    EXPECT_EQ(ids.size(), 3 + 1 + 50);
    // The last entry is the new request, whose id is generated and can't be foretold, so it is
    // left out of the comparison.
    EXPECT_EQ(ids.mid(0, ids.size() - 1), expected);
    EXPECT_EQ(service().pendingCount(), 4);
    EXPECT_EQ(service().history().size(), 50u);
    // r62 is filed later but still pending, which makes r61 the newest decided one.
    EXPECT_EQ(service().history().front().id, QStringLiteral("r61"));
}

// One bad entry must not cost the others. Of the five, a and b are read with defaults for what
// can't be used, c and d are dropped, and e is sound.
TEST_F(ApprovalServiceTest, StoredRequestsAreReadEntryByEntry)
{
    // Four oddities in one entry, none of them fatal: an unknown status reads as pending, an
    // absent decision date as none, an absent title as empty, and a null payload as an empty
    // object.
    Json unknownStatus = storedRequest(QStringLiteral("a"), "pending", 1);
    unknownStatus["status"] = "maybe";
    unknownStatus.erase("decided_at");
    unknownStatus.erase("title");
    unknownStatus["payload"] = nullptr;
    Json badDate = storedRequest(QStringLiteral("b"), "approved", 2);
    // An unreadable decision date is dropped by itself; the request stays approved.
    badDate["decided_at"] = "yesterday";
    Json noId = storedRequest(QStringLiteral("c"), "pending", 3);
    noId.erase("id");
    Json wrongType = storedRequest(QStringLiteral("d"), "pending", 4);
    // A list in place of the payload object costs the whole entry, unlike the null above.
    wrongType["payload"] = Json::array({1});
    const Json list = Json::array({unknownStatus, badDate, noId, wrongType, storedRequest(QStringLiteral("e"), "rejected", 5)});
    Preferences::instance().setString(ApprovalService::kPreferenceKey, QString::fromStdString(list.dump()));

    // Set up before the load, as the failures are logged while the entries are read.
    LogCapture log;
    sync(service().ensureLoaded());
    const auto& read = service().requests();
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0].id, QStringLiteral("a"));
    EXPECT_EQ(read[0].status, ApprovalStatus::pending);
    EXPECT_FALSE(read[0].decidedAt);
    EXPECT_EQ(read[0].title, QString());
    EXPECT_EQ(read[0].payload, Json::object());
    EXPECT_EQ(read[1].status, ApprovalStatus::approved);
    EXPECT_FALSE(read[1].decidedAt);
    EXPECT_EQ(read[2].id, QStringLiteral("e"));
    // One line each for c, which has no id, and d, whose payload has the wrong type.
    EXPECT_EQ(log.lines().filter(QStringLiteral("[ApprovalService] load failed: entry")).size(), 2);

    // The readable requests survive the next filing.
    file(QStringLiteral("clients.delete_zone"), Json{{"zone", "z"}});
    // Three readable requests plus the new one. The two dropped entries are gone from the stored
    // text after this save.
    EXPECT_EQ(JsonFields::parseArray(stored(), "").size(), 4u);

    // Text that is no JSON list at all leaves the list as it is.
    Preferences::instance().setString(ApprovalService::kPreferenceKey, QStringLiteral("{not json"));
    sync(service().reloadFromPrefs());
    // The failed reload keeps the four requests already held instead of replacing them with an
    // empty list.
    EXPECT_EQ(service().requests().size(), 4u);
    EXPECT_TRUE(log.contains(QStringLiteral("[ApprovalService] load failed: ")));
}

// Reading and writing again must give the same bytes. The sample has what a careless writer would
// change: members out of alphabetical order, 1200.0 with its fraction, unescaped Arabic letters,
// and times with three and with six decimals.
TEST_F(ApprovalServiceTest, TheStoredFormIsKeptByteForByte)
{
    const std::string text =
        R"([{"id":"6f1c9c8e-2b1a-4c1e-9a43-0d2e8f7b5a10","action_key":"finance.adjust_expense","title":"Adjust recorded expense",)"
        R"("details":"rent: 1500 -> 1200","payload":{"newAmount":1200.0,"expenseId":"e1","nested":{"z":1,"a":[1.5,"x"]}},)"
        R"("requested_by":"سارة","requested_at":"2025-03-05T14:07:09.120","status":"approved","decided_at":"2025-03-05T15:00:00.000001"}])";
    EXPECT_EQ(JsonFields::writeList(JsonFields::readList<ApprovalRequest>(QString::fromStdString(text), "")).toStdString(), text);

    // A filing writes the local time with milliseconds, and microseconds when there are some.
    clock.setUs(1'735'732'800'123'456);
    file(QStringLiteral("finance.adjust_expense"), Json{{"expenseId", "e1"}, {"newAmount", 1200.0}});
    const Json filed = JsonFields::parseArray(stored(), "")[0];
    // Built through QDateTime in the machine's own time zone, so the test holds in any zone. It
    // covers the milliseconds, 123; the remaining 456 microseconds are appended below, giving
    // .123456.
    const QString local = QDateTime::fromMSecsSinceEpoch(1'735'732'800'123).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    EXPECT_EQ(filed["requested_at"], (local + QStringLiteral("456")).toStdString());
    EXPECT_TRUE(filed["decided_at"].is_null());
    EXPECT_EQ(filed["payload"].dump(), R"({"expenseId":"e1","newAmount":1200.0})");
    std::vector<std::string> keys;
    for (const auto& [k, v] : filed.items())
        keys.push_back(k);
    // The order counts as well as the names, since the stored form is compared as text.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "action_key", "title", "details", "payload", "requested_by",
                                              "requested_at", "status", "decided_at"}));
}

// Holding the permission for the action itself is not enough to settle a request about it.
TEST_F(ApprovalServiceTest, OnlyTheOwnerApprovesOrRejects)
{
    expenses.amounts[QStringLiteral("e1")] = 1500;
    const QString id = file(QStringLiteral("finance.adjust_expense"), Json{{"expenseId", "e1"}, {"newAmount", 1200}});
    actAsDelegate({SystemPermission::canAdjustFinancials});
    // A refusal comes back as text for the user, whereas std::nullopt means success.
    EXPECT_EQ(sync(service().approve(context(), id)), QStringLiteral("This action is restricted to the Owner."));
    // reject() returns nothing, so a refusal shows only in the unchanged status.
    sync(service().reject(id));
    EXPECT_EQ(statusOf(id), ApprovalStatus::pending);
    EXPECT_EQ(expenses.adjustCalls, 0);

    actAsOwner();
    EXPECT_EQ(approve(id), std::nullopt);
    EXPECT_EQ(statusOf(id), ApprovalStatus::approved);
    EXPECT_EQ(expenses.amounts.value(QStringLiteral("e1")), 1200.0);
    EXPECT_EQ(service().requests().back().decidedAt->microsecondsSinceEpoch(), clock.nowUs());
    EXPECT_EQ(auditActions().last(), QStringLiteral("APPROVAL_APPROVED"));
    EXPECT_TRUE(stored().contains(QStringLiteral("\"status\":\"approved\"")));
    // A decided request is left alone.
    EXPECT_EQ(approve(id), std::nullopt);
    // The second approval also returned std::nullopt, so only the call count proves that the
    // expense was not adjusted twice.
    EXPECT_EQ(expenses.adjustCalls, 1);
    // An id that isn't in the list is an error of the caller and is thrown, not returned as text.
    EXPECT_THROW(approve(QStringLiteral("nope")), StateError);
}

// Since a failure leaves the request pending, the same one can be approved again once the cause is
// gone, as the last step does.
TEST_F(ApprovalServiceTest, AFailedExecutionIsReportedAuditedAndLeavesTheRequestPending)
{
    // Filing accepts a key that no executor knows; only the approval finds out.
    const QString unknown = file(QStringLiteral("k"), Json::object());
    EXPECT_EQ(approve(unknown), QStringLiteral("Unknown action: k"));
    EXPECT_EQ(statusOf(unknown), ApprovalStatus::pending);

    // No amount is set for e9 yet, so the executor finds no such expense.
    const QString gone = file(QStringLiteral("finance.adjust_expense"), Json{{"expenseId", "e9"}, {"newAmount", 10}},
                              QStringLiteral("rent: 20 -> 10"));
    EXPECT_EQ(approve(gone), QStringLiteral("Expense no longer exists."));
    EXPECT_EQ(statusOf(gone), ApprovalStatus::pending);
    const AuditLogEntry last = provider->auditTrail().back();
    EXPECT_EQ(last.action, QStringLiteral("APPROVAL_EXEC_FAILED"));
    EXPECT_EQ(last.details, QStringLiteral("Title - rent: 20 -> 10"));
    EXPECT_EQ(last.severity, LogSeverity::critical);

    // The first "Exception: " of the error's text is taken out.
    expenses.amounts[QStringLiteral("e9")] = 20;
    // The second occurrence, in the parentheses, tells removing the first one from removing them
    // all.
    expenses.refusal = QStringLiteral("Exception: Expense amount must be positive (Exception: kept)");
    EXPECT_EQ(approve(gone), QStringLiteral("Expense amount must be positive (Exception: kept)"));
    EXPECT_EQ(statusOf(gone), ApprovalStatus::pending);

    expenses.refusal.clear();
    EXPECT_EQ(approve(gone), std::nullopt);
    EXPECT_EQ(statusOf(gone), ApprovalStatus::approved);
}

TEST_F(ApprovalServiceTest, ARequestBeingApprovedIsNeitherApprovedAgainNorRejected)
{
    expenses.amounts[QStringLiteral("e1")] = 5;
    const QString id = file(QStringLiteral("finance.adjust_expense"), Json{{"expenseId", "e1"}, {"newAmount", 7}});
    // The closed gate holds the executor in the middle of its work, which keeps the approval under
    // way for as long as the test needs.
    expenses.gate.close();
    // The outer optional says whether the approval has ended, the inner one is its result. A set
    // outer value with an empty inner one is success.
    std::optional<std::optional<QString>> first;
    // The lambda captures nothing and takes all it needs as parameters: the closure dies at the
    // end of this statement, while parameters live in the coroutine's frame. Only the reference to
    // first depends on the test's scope.
    detach([](ApprovalContext c, QString id, std::optional<std::optional<QString>>& out) -> QCoro::Task<void> {
        out = co_await ApprovalService::instance().approve(c, id);
    }(context(), id, first));
    ASSERT_TRUE(QTest::qWaitFor([&] { return service().isApproving(id); }, 2000));

    EXPECT_EQ(approve(id), QStringLiteral("This request is already being approved."));
    sync(service().reject(id));
    EXPECT_EQ(statusOf(id), ApprovalStatus::pending);

    expenses.gate.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.has_value(); }, 2000));
    EXPECT_EQ(*first, std::nullopt);
    EXPECT_EQ(statusOf(id), ApprovalStatus::approved);
    // One call in all, so the refused second approval never reached the executor.
    EXPECT_EQ(expenses.adjustCalls, 1);
}

namespace {

// Records what the stored list said when the vault was written, then fails the write.
class ObservingStore : public MemorySecureStore {
public:
    QCoro::Task<void> writeAll(SecureEntries entries) override
    {
        // Noted before the failure below, so that a refused write leaves its trace too.
        storedAtWrite = Preferences::instance().getString(ApprovalService::kPreferenceKey).value_or(QString());
        if (fail)
            throw SecureStoreError(QStringLiteral("vault locked"));
        co_await MemorySecureStore::writeAll(std::move(entries));
    }
    // Empty when no write has happened since it was last cleared, which the final step relies on.
    QString storedAtWrite;
    bool fail = false;
};

}  // namespace

TEST_F(ApprovalServiceTest, RejectSavesFirstThenRunsTheHookWhoseFailureIsOnlyLogged)
{
    // The test keeps its own hold on the store to switch the failure on and to look at the values
    // the vault writes.
    auto store = std::make_shared<ObservingStore>();
    getIt().registerSingleton<CredentialVault>(std::make_shared<CredentialVault>(*store));
    store->values().insert(CredentialVault::kPendingHost, QStringLiteral("10.0.0.2"));
    const Json payload{{"host", "10.0.0.2"}, {"port", 443}, {"username", "admin"}};

    const QString kept = file(QStringLiteral("router.change_connection"), payload);
    store->fail = true;
    LogCapture log;
    sync(service().reject(kept));
    EXPECT_EQ(statusOf(kept), ApprovalStatus::rejected);
    // The stored list already said rejected when the vault was written, which proves that the save
    // comes before the hook.
    EXPECT_TRUE(store->storedAtWrite.contains(QStringLiteral("\"status\":\"rejected\"")));
    EXPECT_TRUE(log.contains(QStringLiteral("[ApprovalService] reject cleanup failed: ")));
    EXPECT_EQ(auditActions().last(), QStringLiteral("APPROVAL_REJECTED"));
    // The write was refused, so the pending host is still there for the next rejection to clear.
    EXPECT_TRUE(store->values().contains(CredentialVault::kPendingHost));

    store->fail = false;
    const QString cleared = file(QStringLiteral("router.change_connection"), Json{{"host", "10.0.0.3"}, {"port", 443}, {"username", "admin"}});
    sync(service().reject(cleared));
    EXPECT_FALSE(store->values().contains(CredentialVault::kPendingHost));

    // Rejecting another kind touches nothing else.
    store->storedAtWrite.clear();
    const QString zone = file(QStringLiteral("clients.delete_zone"), Json{{"zone", "z"}});
    sync(service().reject(zone));
    EXPECT_EQ(statusOf(zone), ApprovalStatus::rejected);
    // Cleared just before, so an empty text means that the vault was not written.
    EXPECT_TRUE(store->storedAtWrite.isEmpty());
    // A rejection runs no executor, so the clients were never called.
    EXPECT_EQ(clients.calls(), 0);
}
