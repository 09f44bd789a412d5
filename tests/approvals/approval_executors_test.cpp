// What approving each kind of request does to its target, and what it refuses to do.

#include "approval_fixture.h"

#include "core/network/mikrotik_api_client.h"
#include "core/network/tofu_certificate_store.h"
#include "core/security/credential_vault.h"
#include "core/security/memory_secure_store.h"
#include "core/security/secure_storage_service.h"
#include "features/accounts/data/approval_executors.h"
#include "features/backups/services/archive_backup_service.h"
#include "support/routeros/rest_peer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace kiv;
using namespace kiv::test;
using Json = nlohmann::ordered_json;

namespace {

// Runs the executors against a real credential vault over an in-memory store and a real archive
// service in a temporary folder. The other targets stay the base fixture's fakes, except the
// gateway, which the router test supplies itself.
class ApprovalExecutorsTest : public ApprovalFixture {
protected:
    void SetUp() override
    {
        // The base goes first: it registers the dependencies in the same locator the vault is
        // added to below, and it leaves the owner as the acting user.
        ApprovalFixture::SetUp();
        // Built on the member `store`, so a test can compare the raw keys in store.values() with
        // what the vault reports.
        getIt().registerSingleton<CredentialVault>(std::make_shared<CredentialVault>(store));
        archives = std::make_unique<ArchiveBackupService>(ArchiveBackupService::DatabaseSource{},
                                                          folder.filePath(QStringLiteral("kiv_core.sqlite")),
                                                          folder.filePath(QStringLiteral("Archives")));
        targets->archives = archives.get();
        // QFile does not create missing directories, so without this writeFile could not open a
        // file in the archive folder.
        QDir().mkpath(archives->archiveFolder());
    }

    // The secure flag follows from the port: 443 gives true, 8728 would give false. The password
    // is fixed to "pw", which lets the promotion test recognise that it came from the pending
    // entry.
    void storePending(const QString& host, int port, const QString& user)
    {
        sync(getIt().get<CredentialVault>().storePendingRouterCredentials(host, QStringLiteral("pw"), port, port == 443, user));
    }
    // Leaves a small file that starts with the ZIP signature but is no complete archive; the tests
    // only ask whether it still exists. The QFile destructor closes it on return, so the content
    // is on disk and no handle is open when an executor tries to delete it.
    QString writeFile(const QString& path)
    {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("PK\x03\x04 zip");
        return path;
    }

    MemorySecureStore store;
    QTemporaryDir folder;
    // Declared after `folder`, so it is destroyed first, while the temporary directory still
    // exists.
    std::unique_ptr<ArchiveBackupService> archives;
};

}  // namespace

// The request names host, port and user but no password; that waits in the vault's pending entry.
// Approval therefore has to find that entry and check that it is still the connection the request
// describes, before making it the current one.
TEST_F(ApprovalExecutorsTest, ChangeConnectionPromotesOnlyTheSubmittedConnection)
{
    const Json payload{{"host", "10.0.0.2"}, {"port", 443}, {"username", "eng"}};
    CredentialVault& vault = getIt().get<CredentialVault>();
    sync(vault.storeRouterCredentials(QStringLiteral("10.0.0.1"), QStringLiteral("old"), 8728, false, QStringLiteral("admin")));

    // Something else became the pending connection after the request was filed.
    storePending(QStringLiteral("10.0.0.9"), 443, QStringLiteral("eng"));
    const QString id = file(QStringLiteral("router.change_connection"), payload);
    const QString gone = QStringLiteral("The submitted router credentials are no longer available. Ask the engineer to submit them again.");
    EXPECT_EQ(approve(id), gone);
    EXPECT_EQ(statusOf(id), ApprovalStatus::pending);
    EXPECT_EQ(store.values().value(CredentialVault::kHost), QStringLiteral("10.0.0.1"));
    // The refusal leaves the foreign pending entry too, since another request may still depend on
    // it.
    EXPECT_EQ(store.values().value(CredentialVault::kPendingHost), QStringLiteral("10.0.0.9"));

    // Submitting the matching credentials replaces the pending entry, and the same request id can
    // then be approved. A refusal is not final, so nothing has to be filed again.
    storePending(QStringLiteral("10.0.0.2"), 443, QStringLiteral("eng"));
    EXPECT_EQ(approve(id), std::nullopt);
    EXPECT_EQ(statusOf(id), ApprovalStatus::approved);
    const auto current = sync(vault.readRouterCredentials());
    EXPECT_EQ(current.value(QStringLiteral("host")), QStringLiteral("10.0.0.2"));
    // The vault hands the port back as text, hence "443" rather than the number in the payload.
    EXPECT_EQ(current.value(QStringLiteral("port")), QStringLiteral("443"));
    EXPECT_EQ(current.value(QStringLiteral("username")), QStringLiteral("eng"));
    EXPECT_EQ(current.value(QStringLiteral("password")), QStringLiteral("pw"));
    // Promotion uses up the pending entry, so a second approval could not promote it again.
    EXPECT_FALSE(store.values().contains(CredentialVault::kPendingHost));

    // Cleared meanwhile (rejected elsewhere): nothing to promote.
    storePending(QStringLiteral("10.0.0.3"), 443, QStringLiteral("eng"));
    const QString later = file(QStringLiteral("router.change_connection"), Json{{"host", "10.0.0.3"}, {"port", 443}, {"username", "eng"}});
    // The entry matched when the request was filed, so the clearing alone makes the approval fail.
    // An absent entry gives the same text as a different one.
    sync(vault.clearPendingRouterCredentials());
    EXPECT_EQ(approve(later), gone);
    EXPECT_EQ(statusOf(later), ApprovalStatus::pending);
    EXPECT_EQ(store.values().value(CredentialVault::kHost), QStringLiteral("10.0.0.2"));
}

namespace {

// Answers each call with the one gateway it was built with and shares its ownership.
class GatewayOf : public RouterGatewaySource {
public:
    explicit GatewayOf(std::shared_ptr<RouterGateway> g) : m_gateway(std::move(g)) {}
    std::shared_ptr<RouterGateway> currentGateway() override { return m_gateway; }

private:
    std::shared_ptr<RouterGateway> m_gateway;
};

}  // namespace

// Sends the deletions through a real API client to a local peer, so the outcome is read from the
// peer's own tables and request log instead of from a fake's counters.
TEST_F(ApprovalExecutorsTest, RouterDeletionsGoToTheCurrentGateway)
{
    RouterOsRestPeer peer;
    // The login has to exist before connect, which signs in with the same name and password.
    peer.model().setLogin(QStringLiteral("admin"), QStringLiteral("pw"));
    auto storage = std::make_shared<SecureStorageService>();
    auto client = std::make_shared<MikrotikApiClient>(std::make_shared<TofuCertificateStore>(storage), storage);
    // Fatal on failure, because each later step needs the connection.
    ASSERT_TRUE(sync(client->connect(QStringLiteral("127.0.0.1"), peer.tlsPort(), QStringLiteral("admin"),
                                     QStringLiteral("pw"), true))
                    .ok);
    GatewayOf source(client);
    // Stores the bare address of a local object, so the approvals that use it must run before this
    // test body ends.
    targets->gateway = &source;
    // The peer assigns the item ids; the payloads below carry them as routerId, and no id is
    // assumed here.
    const std::string garden = peer.model().add("ip/hotspot/walled-garden", {{"dst-host", "example.com"}}).id;
    const std::string binding = peer.model().add("ip/hotspot/ip-binding", {{"mac-address", "AA:BB:CC:DD:EE:FF"}}).id;

    const QString g = file(QStringLiteral("router.delete_walled_garden"), Json{{"routerId", garden}});
    const QString b = file(QStringLiteral("router.delete_ip_binding"), Json{{"routerId", binding}});
    EXPECT_EQ(approve(g), std::nullopt);
    EXPECT_EQ(approve(b), std::nullopt);
    EXPECT_EQ(peer.model().count("ip/hotspot/walled-garden"), 0u);
    EXPECT_EQ(peer.model().count("ip/hotspot/ip-binding"), 0u);
    EXPECT_EQ(statusOf(g), ApprovalStatus::approved);

    // The router's refusal is the owner's text, and the request waits.
    const std::string kept = peer.model().add("ip/hotspot/walled-garden", {{"dst-host", "kept.example"}}).id;
    // Added only after the successful deletions, because the pattern would match the first
    // walled-garden entry as well and refuse it.
    peer.addRule({"DELETE", "/rest/ip/hotspot/walled-garden/*", 400,
                  R"({"error":400,"message":"Bad Request","detail":"failure: item is in use"})"});
    const QString refused = file(QStringLiteral("router.delete_walled_garden"), Json{{"routerId", kept}});
    const std::optional<QString> text = approve(refused);
    // Repeats the deletion straight on the client to learn the gateway's own message. The approval
    // text is compared with that, so the executor has to pass the message on unchanged.
    const EmptyResult direct = sync(client->deleteWalledGardenEntry(QString::fromStdString(kept)));
    // Fatal, since the next lines dereference the optional.
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->contains(QStringLiteral("item is in use"))) << text->toStdString();
    EXPECT_EQ(*text, direct.message.value_or(QString()));
    EXPECT_EQ(statusOf(refused), ApprovalStatus::pending);
    // One entry remains: the first was deleted earlier, and `kept` outlived both refused attempts.
    EXPECT_EQ(peer.model().count("ip/hotspot/walled-garden"), 1u);

    // An id that is no router item id never reaches the router.
    peer.clearRequests();
    const QString bad = file(QStringLiteral("router.delete_ip_binding"), Json{{"routerId", "*1/../../user/*2"}});
    EXPECT_EQ(approve(bad), QStringLiteral("Not a router item id: \"*1/../../user/*2\""));
    EXPECT_TRUE(peer.requests().isEmpty());
    EXPECT_EQ(statusOf(bad), ApprovalStatus::pending);
}

// Covers the accepted path and the repeat; the paths that are refused are among the cases of
// ABadPayloadFailsWithItsFieldAndChangesNothing.
TEST_F(ApprovalExecutorsTest, KivBackupsAreDeletedOnlyDirectlyInTheArchiveFolder)
{
    const QString inside = writeFile(archives->archiveFolder() + QStringLiteral("/Kiv_Backup_2025-01-01_1200.zip"));
    const QString id = file(QStringLiteral("backup.delete_kiv"), Json{{"filePath", inside.toStdString()}});
    EXPECT_EQ(approve(id), std::nullopt);
    EXPECT_FALSE(QFile::exists(inside));
    EXPECT_EQ(statusOf(id), ApprovalStatus::approved);
    // Already gone counts as deleted.
    const QString again = file(QStringLiteral("backup.delete_kiv"), Json{{"filePath", inside.toStdString()}, {"n", 2}});
    // The extra "n" makes this payload differ from the first, so it stands as a request of its
    // own, and the executor does not object to the unknown field.
    EXPECT_EQ(approve(again), std::nullopt);
}

// Walks through the target's four answers. Deleted and gone both approve the request, busy gets a
// fixed text, and failed passes on the target's own error.
TEST_F(ApprovalExecutorsTest, RouterBackupDeletionFailsWhenBusyOrFailedAndSucceedsWhenGone)
{
    using D = RouterBackupApprovalTarget::Deletion;
    // An empty `text` means that approval succeeds; otherwise it is the exact text the owner gets.
    const struct {
        D deletion;
        QString error;
        std::optional<QString> text;
    } cases[] = {
        {D::deleted, {}, std::nullopt},
        {D::gone, {}, std::nullopt},
        {D::busy, {}, QStringLiteral("Another backup operation is running.")},
        {D::failed, QStringLiteral("Delete failed — disk full"), QStringLiteral("Delete failed — disk full")},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Set before approve, since the fake answers with whatever this holds at the time of the
        // call.
        routerBackups.answer = {c.deletion, c.error};
        // Ids run 40, 41, 42, 43, which keeps the payloads distinct and lets the final check match
        // each call to its case.
        const QString id = file(QStringLiteral("backup.delete_mikrotik"), Json{{"id", 40 + n++}});
        EXPECT_EQ(approve(id), c.text);
        EXPECT_EQ(statusOf(id), c.text ? ApprovalStatus::pending : ApprovalStatus::approved);
    }
    // Busy and failed are in the list as well: the target was asked once per request, and its
    // answer decided the status.
    EXPECT_EQ(routerBackups.ids, (std::vector<std::int64_t>{40, 41, 42, 43}));
}

// Checks that the payload fields arrive converted at the target's method: one call per request,
// with the values the request was filed with.
TEST_F(ApprovalExecutorsTest, RegistryTemplateAndExpenseRequestsReachTheirTargets)
{
    EXPECT_EQ(approve(file(QStringLiteral("system.delete_template"), Json{{"id", "tpl_7"}})), std::nullopt);
    EXPECT_EQ(templates.deleted, QStringList{QStringLiteral("tpl_7")});

    EXPECT_EQ(approve(file(QStringLiteral("clients.delete_zone"), Json{{"zone", "North"}})), std::nullopt);
    EXPECT_EQ(clients.removedZones, QStringList{QStringLiteral("North")});

    // Numbers arrive as integers or fractions; includeAmounts missing is false.
    const QString scanId = file(QStringLiteral("clients.return_cards_scan"),
                                Json{{"shopId", "s1"}, {"shopName", "Al Noor"}, {"voucherIds", {12, 13.0}},
                                     {"cardBreakdown", {{"1GB", 2.0}}}, {"totalRefundValue", 1000}});
    // In the JSON library a braced list whose elements are all pairs starting with a string
    // becomes an object, so cardBreakdown is a map while voucherIds {12, 13.0} is an array. The
    // fractions 13.0 and 2.0 are accepted because they are whole; 2.5 is refused in the
    // bad-payload test.
    EXPECT_EQ(approve(scanId), std::nullopt);
    // Fatal, because the next line takes element 0.
    ASSERT_EQ(clients.scanned.size(), 1u);
    const ScannedCardReturn& scan = clients.scanned[0];
    EXPECT_EQ(scan.voucherIds, (std::vector<std::int64_t>{12, 13}));
    EXPECT_EQ(scan.cardBreakdown, (CardBreakdown{{QStringLiteral("1GB"), 2}}));
    EXPECT_FALSE(scan.includeAmounts);
    EXPECT_EQ(scan.totalRefundValue, 1000.0);
    EXPECT_EQ(scan.shopName, QStringLiteral("Al Noor"));
    // Each return is booked under the request it carries out.
    EXPECT_EQ(scan.requestId, std::optional<QString>(scanId));

    // Makes the fake record the return and then refuse it. Unlike the scan, a manual return can
    // come back with a refusal text, and that text must keep the request pending.
    clients.manualRefusal = QStringLiteral("No cards of the selected types found in this shop's live inventory.");
    const QString manual = file(QStringLiteral("clients.return_cards_manual"),
                                Json{{"shopId", "s1"}, {"shopName", "Al Noor"}, {"cardBreakdown", {{"1GB", 1}, {"5GB", 3}}},
                                     {"includeAmounts", true}});
    EXPECT_EQ(approve(manual), clients.manualRefusal);
    EXPECT_EQ(statusOf(manual), ApprovalStatus::pending);
    // The call reached the target although it was refused, so the fields can be checked all the
    // same.
    ASSERT_EQ(clients.manual.size(), 1u);
    EXPECT_TRUE(clients.manual[0].includeAmounts);
    EXPECT_EQ(clients.manual[0].requestId, std::optional<QString>(manual));
    EXPECT_EQ(clients.manual[0].cardBreakdown, (CardBreakdown{{QStringLiteral("1GB"), 1}, {QStringLiteral("5GB"), 3}}));

    // The expense has to exist first: the fake's hasExpense knows only the ids in this map.
    expenses.amounts[QStringLiteral("e1")] = 1500;
    EXPECT_EQ(approve(file(QStringLiteral("finance.adjust_expense"), Json{{"expenseId", "e1"}, {"newAmount", 1200.5}})), std::nullopt);
    // The fraction survives, as amounts are read as doubles and not as whole numbers.
    EXPECT_EQ(expenses.amounts.value(QStringLiteral("e1")), 1200.5);
}

TEST_F(ApprovalExecutorsTest, ATargetNotInThisBuildLeavesTheRequestPending)
{
    // Removed before filing, which shows that a request can be submitted without its target; only
    // approval needs it. The payload is valid, so the missing target is the one reason left to
    // fail.
    targets->clients = nullptr;
    const QString id = file(QStringLiteral("clients.delete_zone"), Json{{"zone", "North"}});
    EXPECT_EQ(approve(id), QStringLiteral("This action cannot be carried out by this version of the console."));
    EXPECT_EQ(statusOf(id), ApprovalStatus::pending);
}

// Each case must fail with its exact text and stay pending. The checks after the loop then show
// that no target was called, no file removed and no credentials promoted.
TEST_F(ApprovalExecutorsTest, ABadPayloadFailsWithItsFieldAndChangesNothing)
{
    // Four files that must survive, each for its own reason: `outside` lies beside the archive
    // folder, `deeper` has a proper name but sits one level down, `notZip` has the wrong
    // extension, and `kept` is a proper backup that no payload names.
    const QString outside = writeFile(folder.filePath(QStringLiteral("elsewhere.zip")));
    const QString nested = archives->archiveFolder() + QStringLiteral("/sub");
    QDir().mkpath(nested);
    const QString deeper = writeFile(nested + QStringLiteral("/Kiv_Backup_2025-01-01_1200.zip"));
    const QString notZip = writeFile(archives->archiveFolder() + QStringLiteral("/notes.txt"));
    const QString kept = writeFile(archives->archiveFolder() + QStringLiteral("/Kiv_Backup_2025-01-02_1200.zip"));
    expenses.amounts[QStringLiteral("e1")] = 1500;
    // A complete, valid scan return. Each case changes one field of it, so the reported field is
    // the only possible cause.
    const Json scan{{"shopId", "s1"}, {"shopName", "n"}, {"voucherIds", {1}}, {"cardBreakdown", {{"1GB", 1}}}, {"totalRefundValue", 5}, {"includeAmounts", false}};
    // Takes the object by value, so `scan` itself stays valid for the next case.
    auto with = [](Json j, const char* key, Json value) {
        j[key] = std::move(value);
        return j;
    };
    // Paths that are well-formed texts but not deletable share this one message, which does not
    // say which condition failed.
    const QString cannotDelete = QStringLiteral("Backup file could not be deleted.");
    // A null counts as missing, and nested fields are named by path, with list positions from
    // zero: in {1, "2"} the text is voucherIds[1]. Range is checked apart from type:
    // 18446744073709551615 is whole but exceeds the signed 64-bit maximum 9223372036854775807, and
    // 70000 exceeds the port maximum 65535. The path Archives/sub/../../elsewhere.zip climbs two
    // levels and lands on the existing `outside` file.
    const struct {
        const char* key;
        Json payload;
        QString text;
    } cases[] = {
        {"backup.delete_kiv", Json::object(), QStringLiteral("Payload field \"filePath\" is missing.")},
        {"backup.delete_kiv", Json{{"filePath", 7}}, QStringLiteral("Payload field \"filePath\" must be a text.")},
        {"backup.delete_kiv", Json{{"filePath", outside.toStdString()}}, cannotDelete},
        {"backup.delete_kiv", Json{{"filePath", deeper.toStdString()}}, cannotDelete},
        {"backup.delete_kiv", Json{{"filePath", notZip.toStdString()}}, cannotDelete},
        {"backup.delete_kiv", Json{{"filePath", (archives->archiveFolder() + "/sub/../../elsewhere.zip").toStdString()}}, cannotDelete},
        {"backup.delete_kiv", Json{{"filePath", (archives->archiveFolder() + "/../elsewhere.zip").toStdString()}}, cannotDelete},
        {"backup.delete_mikrotik", Json{{"id", "12"}}, QStringLiteral("Payload field \"id\" must be a whole number.")},
        {"backup.delete_mikrotik", Json{{"id", 2.5}}, QStringLiteral("Payload field \"id\" must be a whole number.")},
        {"backup.delete_mikrotik", Json{{"id", 1e300}}, QStringLiteral("Payload field \"id\" is out of range.")},
        {"backup.delete_mikrotik", Json{{"id", 18446744073709551615ull}}, QStringLiteral("Payload field \"id\" is out of range.")},
        {"system.delete_template", Json{{"id", nullptr}}, QStringLiteral("Payload field \"id\" is missing.")},
        {"router.delete_walled_garden", Json{{"routerId", {"*1"}}}, QStringLiteral("Payload field \"routerId\" must be a text.")},
        {"clients.delete_zone", Json{{"zone", true}}, QStringLiteral("Payload field \"zone\" must be a text.")},
        {"clients.return_cards_scan", with(scan, "cardBreakdown", {{"1GB", 2.5}}), QStringLiteral("Payload field \"cardBreakdown.1GB\" must be a whole number.")},
        {"clients.return_cards_scan", with(scan, "cardBreakdown", {{"1GB", 1e300}}), QStringLiteral("Payload field \"cardBreakdown.1GB\" is out of range.")},
        {"clients.return_cards_scan", with(scan, "cardBreakdown", Json::array()), QStringLiteral("Payload field \"cardBreakdown\" must be a map of card profiles to counts.")},
        {"clients.return_cards_scan", with(scan, "voucherIds", {1, "2"}), QStringLiteral("Payload field \"voucherIds[1]\" must be a whole number.")},
        {"clients.return_cards_scan", with(scan, "voucherIds", 3), QStringLiteral("Payload field \"voucherIds\" must be a list.")},
        {"clients.return_cards_scan", with(scan, "includeAmounts", "yes"), QStringLiteral("Payload field \"includeAmounts\" must be true or false.")},
        {"clients.return_cards_scan", with(scan, "totalRefundValue", "5"), QStringLiteral("Payload field \"totalRefundValue\" must be a number.")},
        {"clients.return_cards_manual", Json{{"shopId", "s1"}, {"cardBreakdown", {{"1GB", 1}}}}, QStringLiteral("Payload field \"shopName\" is missing.")},
        {"finance.adjust_expense", Json{{"expenseId", "e1"}}, QStringLiteral("Payload field \"newAmount\" is missing.")},
        {"finance.adjust_expense", Json{{"expenseId", 1}, {"newAmount", 5}}, QStringLiteral("Payload field \"expenseId\" must be a text.")},
        {"router.change_connection", Json{{"host", "h"}, {"port", 70000}, {"username", "u"}}, QStringLiteral("Payload field \"port\" is out of range.")},
        {"router.change_connection", Json{{"host", "h"}, {"port", 443}}, QStringLiteral("Payload field \"username\" is missing.")},
    };
    // Waiting credentials for host "h", so the two change_connection cases cannot fail merely for
    // want of a pending entry.
    storePending(QStringLiteral("h"), 443, QStringLiteral("u"));
    int n = 0;
    for (const auto& c : cases) {
        // Prints the payload with a failure, which otherwise would not tell which case of the loop
        // it belongs to.
        SCOPED_TRACE(c.payload.dump());
        // The table is const, so the marker goes into a copy.
        Json payload = c.payload;
        payload["_case"] = n++;  // each its own request
        const QString id = file(QString::fromLatin1(c.key), payload);
        EXPECT_EQ(approve(id), c.text);
        EXPECT_EQ(statusOf(id), ApprovalStatus::pending);
    }
    for (const QString& path : {outside, deeper, notZip, kept})
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
    EXPECT_TRUE(routerBackups.ids.empty());
    EXPECT_TRUE(templates.deleted.isEmpty());
    EXPECT_EQ(clients.calls(), 0);
    // The fake counts on entry, before it can wait or refuse, so zero means that it was not even
    // asked.
    EXPECT_EQ(expenses.adjustCalls, 0);
    EXPECT_TRUE(store.values().contains(CredentialVault::kPendingHost));
    // This test stores no current connection, so a host here could only come from a promotion.
    EXPECT_FALSE(store.values().contains(CredentialVault::kHost));
}

// Needs no fixture: the text is worked out from the action key and the payload alone, without a
// session, targets or a filed request.
TEST(ApprovalTargetText, NamesWhatTheExecutorWillActOn)
{
    // The text shows what will be acted on, not the raw payload: a path is cut to its file name,
    // so the long one gives id.zip, and a manual return adds up its cards, 1 + 3 giving × 4. When
    // a field cannot be read, `readable` is false and the text is the same message that approval
    // would give.
    const struct {
        const char* key;
        Json payload;
        QString text;
        bool readable;
    } cases[] = {
        {"backup.delete_kiv", Json{{"filePath", "/home/u/Documents/Kiv/Archives/../../.ssh/id.zip"}}, QStringLiteral("id.zip"), true},
        {"backup.delete_mikrotik", Json{{"id", 12}}, QStringLiteral("#12"), true},
        {"system.delete_template", Json{{"id", "tpl_7"}}, QStringLiteral("tpl_7"), true},
        {"router.delete_ip_binding", Json{{"routerId", "*3"}}, QStringLiteral("*3"), true},
        {"clients.delete_zone", Json{{"zone", "North"}}, QStringLiteral("North"), true},
        {"clients.return_cards_scan",
         Json{{"shopId", "s1"}, {"shopName", "Al Noor"}, {"voucherIds", {1, 2, 3}}, {"cardBreakdown", {{"1GB", 3}}}, {"totalRefundValue", 5}},
         QStringLiteral("Al Noor (s1) × 3"), true},
        {"clients.return_cards_manual", Json{{"shopId", "s1"}, {"shopName", "Al Noor"}, {"cardBreakdown", {{"1GB", 1}, {"5GB", 3}}}},
         QStringLiteral("Al Noor (s1) × 4"), true},
        {"finance.adjust_expense", Json{{"expenseId", "e1"}, {"newAmount", 1200}}, QStringLiteral("e1 → 1200.0"), true},
        {"router.change_connection", Json{{"host", "10.0.0.2"}, {"port", 443}, {"username", "eng"}},
         QStringLiteral("10.0.0.2:443 (eng)"), true},
        {"backup.delete_mikrotik", Json{{"id", 2.5}}, QStringLiteral("Payload field \"id\" must be a whole number."), false},
    };
    for (const auto& c : cases) {
        const auto text = approvalTargetText(QString::fromLatin1(c.key), c.payload);
        // Fatal, as the lines below dereference the result.
        ASSERT_TRUE(text) << c.key;
        EXPECT_EQ(text->text, c.text);
        EXPECT_EQ(text->readable, c.readable);
    }
    // An unknown key gives no text at all, which differs from a known key with an unreadable
    // payload.
    EXPECT_FALSE(approvalTargetText(QStringLiteral("k"), Json::object()));
}
