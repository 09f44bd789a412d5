// The hotspot settings sheet over the router holder connected to the wire-level REST peer: the
// offline texts, the loads (and a failed or stalled one), the adds with the gateway's fields, the
// dialogs' checks, the owner's and a delegate's deletes, the approval that deletes only the entry
// it names, and the bypass rule's edit.

#include "router_connection_fixture.h"

#include "core/locale/locale_provider.h"
#include "core/network/mikrotik_api_client.h"
#include "core/utils/detach.h"
#include "features/accounts/data/approval_service.h"
#include "features/accounts/data/rbac_provider.h"
#include "features/system_management/models/hotspot_settings_sheet_state.h"
#include "features/system_management/screens/hotspot_entry_dialogs.h"
#include "features/system_management/screens/hotspot_settings_sheet.h"
#include "features/system_management/utils/hotspot_entry_rules.h"
#include "features/system_management/widgets/hotspot_entry_delegate.h"
#include "support/screen_helpers.h"
#include "widgets/busy_spinner.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTabWidget>

using namespace kiv;
using namespace kiv::test;

namespace {

using List = HotspotSettingsSheetState::List;
// Paths as the router model keys them. Requests carry the same path behind "/rest/", so the reply
// rules and request counts below spell out the longer form.
const std::string kBindings = "ip/hotspot/ip-binding";
const std::string kWalled = "ip/hotspot/walled-garden";

// Drives the real sheet against the peer and reads results from three sides: the sheet's state and
// widgets, the rows in the router model, and the messages recorded for the user. Comparing them
// shows whether an action really reached the router or only changed the screen.
class HotspotSheetTest : public RouterConnectionFixture {
protected:
    void SetUp() override
    {
        RouterConnectionFixture::SetUp();
        // The service is one shared instance, so a request left pending by an earlier test would
        // otherwise be counted in this one.
        ApprovalService::resetForTests();
    }
    void TearDown() override
    {
        // The sheet was built over the router, the provider and the locale, so it goes before any
        // of them. What it leaves in the event loop is run before the shared service and session
        // are reset.
        sheet.reset();
        drain();
        ApprovalService::resetForTests();
        RbacSession::resetForTests();
        RouterConnectionFixture::TearDown();
    }
    // A failed ASSERT leaves only this helper. The test body goes on, with the failure recorded.
    void connectRouter()
    {
        ASSERT_TRUE(sync(router->connectToRouter(routerConfig())));
        ASSERT_TRUE(router->isRouterConnected());
    }
    HotspotSettingsSheet* open()
    {
        sheet = std::make_unique<HotspotSettingsSheet>(*router, rbac, ApprovalService::instance(), locale, messages);
        sheet->resize(900, 640);
        sheet->show();
        // Both lists start out as loading, so this cannot pass before the first loads have ended,
        // with rows or with an error. The result of the wait is ignored; a load that hangs shows
        // up in the caller's own checks.
        waitUntil([&] { return !state().isLoading(List::bindings) && !state().isLoading(List::walled); });
        return sheet.get();
    }
    HotspotSettingsSheetState& state() { return sheet->state(); }
    // Asks the row's delegate for its texts, since a list row has no labels of its own to read.
    QStringList rowTexts(int tab, int row)
    {
        QListView* list = sheet->list(tab);
        return sheet->delegate(tab)->shownTexts(list->model()->index(row, 0));
    }
    QStringList messageTexts(ApprovalTone tone) const
    {
        QStringList out;
        for (const auto& [t, text] : messages->shown)
            if (t == tone)
                out << text;
        return out;
    }
    // Matches by prefix, so a DELETE whose path goes on with an entry's id is counted under its
    // list. The && binds tighter than the ?:, so both conditions decide the 1 or 0.
    int requestsOf(const QByteArray& method, const QByteArray& pathPrefix) const
    {
        int n = 0;
        for (const PeerRequest& r : restPeer->requests())
            n += r.method == method && r.path().startsWith(pathPrefix) ? 1 : 0;
        return n;
    }
    static void actAsRouterDelegate()
    {
        SystemUser u;
        u.id = QStringLiteral("del_sara");
        u.displayName = QStringLiteral("Sara");
        u.role = SystemRole::fromId(QStringLiteral("engineer"));
        // The role's own permissions are emptied, so the rights come from the two additions below:
        // reaching the router and deleting its settings. That is enough to ask for a delete but
        // not to carry it out without the owner.
        u.role.permissions = PermissionSet{};
        u.additionalPermissions.insert(SystemPermission::canAccessRouterAPI);
        u.additionalPermissions.insert(SystemPermission::canDeleteRouterSettings);
        RbacSession::setActiveUser(u);
        RbacSession::setDelegateUsername(QStringLiteral("sara.eng"));
    }
    // Returns nothing on success and the reason as text when the approval could not be carried
    // out. The owner stays the active user afterwards.
    std::optional<QString> approveAsOwner(const QString& id)
    {
        actAsOwner();
        ApprovalContext context;
        return sync(ApprovalService::instance().approve(context, id));
    }
    ApprovalStatus statusOf(const QString& id)
    {
        for (const ApprovalRequest& r : ApprovalService::instance().requests())
            if (r.id == id)
                return r.status;
        // An unknown id also reads as rejected. That is enough for tests expecting pending or
        // approved, which then fail, but a test expecting rejected could not tell the two cases
        // apart.
        return ApprovalStatus::rejected;
    }

    LocaleProvider locale;
    RbacProvider rbac;
    // Shared with the sheet, so the recorded messages can still be read after the sheet has been
    // destroyed.
    std::shared_ptr<RecordedApprovalMessages> messages = std::make_shared<RecordedApprovalMessages>();
    std::unique_ptr<HotspotSettingsSheet> sheet;
};

}  // namespace

TEST(HotspotEntryRulesTest, DomainsMacsAndStaticAddresses)
{
    // A lone star would open every domain before login, so it is refused like an empty text, with
    // or without spaces around it. A star inside a longer name is accepted.
    for (const char* refused : {"", "   ", "*", " * "})
        EXPECT_FALSE(HotspotEntryRules::acceptsDomain(QString::fromUtf8(refused))) << refused;
    EXPECT_TRUE(HotspotEntryRules::acceptsDomain(QStringLiteral(" *.whatsapp.com ")));

    // Each pair holds the typed text and the expected normal form, or none for a refusal. Outer
    // spaces are dropped, letters become upper case and dashes become colons: " AA-BB-CC-DD-EE-FF
    // " gives AA:BB:CC:DD:EE:FF.
    const std::vector<std::pair<QString, std::optional<QString>>> macs{
        {QStringLiteral("aa:bb:cc:dd:ee:0f"), QStringLiteral("AA:BB:CC:DD:EE:0F")},
        {QStringLiteral(" AA-BB-CC-DD-EE-FF "), QStringLiteral("AA:BB:CC:DD:EE:FF")},
        {QStringLiteral("GG:BB:CC:DD:EE:FF"), std::nullopt},
        {QStringLiteral("AA:BB-CC:DD:EE:FF"), std::nullopt},  // one kind of separator
        {QStringLiteral("AA:BB:CC:DD:EE"), std::nullopt},
        {QStringLiteral("AABBCCDDEEFF"), std::nullopt},
        {QStringLiteral(""), std::nullopt},
    };
    for (const auto& [text, normal] : macs)
        EXPECT_EQ(HotspotEntryRules::normalisedMac(text), normal) << text.toStdString();

    // The static address is optional, so an empty text passes. Both ends of the range, 0 and 255,
    // are allowed in each part.
    for (const char* ok : {"", "10.0.0.20", "255.255.255.255", "0.0.0.0"})
        EXPECT_TRUE(HotspotEntryRules::acceptsStaticIp(QString::fromUtf8(ok))) << ok;
    // One way of failing each: a part above 255, three parts, five parts, letters, an empty part,
    // a four-digit part and a minus sign.
    for (const char* bad : {"10.0.0.300", "10.0.0", "10.0.0.1.5", "a.b.c.d", "10..0.1", "1000.0.0.1", "10.0.0.-1"})
        EXPECT_FALSE(HotspotEntryRules::acceptsStaticIp(QString::fromUtf8(bad))) << bad;
}

TEST_F(HotspotSheetTest, OfflineBothTabsSayItAndNothingIsAsked)
{
    restPeer->clearRequests();
    open();
    for (int tab = 0; tab < 2; ++tab) {
        EXPECT_EQ(sheet->errorLabel(tab)->text(), QStringLiteral("Router is offline. Connect first."));
        EXPECT_EQ(sheet->emptyLabel(tab)->text(), QStringLiteral("Could not load — see error above."));
        // Adding stays possible offline. The attempt then fails with a message, as checked at the
        // end of this test.
        EXPECT_TRUE(sheet->addButton(tab)->isEnabled());
    }
    EXPECT_FALSE(sheet->spinner(0)->isVisible());
    EXPECT_TRUE(restPeer->requests().isEmpty());
    EXPECT_EQ(sheet->tabs()->tabText(0), QStringLiteral("Infrastructure Bypass"));
    EXPECT_EQ(sheet->tabs()->tabText(1), QStringLiteral("Pre-Auth Domains"));
    // An add offline fails as the gateway's result.
    sync(state().addWalledEntry(QStringLiteral("example.com"), QString()));
    ASSERT_EQ(messageTexts(ApprovalTone::error).size(), 1);
    EXPECT_TRUE(messageTexts(ApprovalTone::error)[0].startsWith(QStringLiteral("Add failed: ")));
}

TEST_F(HotspotSheetTest, ListsLoadKeepTheirRowsOnAFailureAndAStallClearsTheSpinner)
{
    model->add(kBindings, {{"mac-address", "AA:BB:CC:DD:EE:01"}, {"type", "bypassed"}, {"comment", "Core switch"}, {"address", "10.0.0.2"}});
    model->add(kBindings, {{"mac-address", "AA:BB:CC:DD:EE:02"}, {"type", "blocked"}});
    model->add(kWalled, {{"dst-host", "*.pay.example"}, {"action", "allow"}, {"comment", "Payments"}});
    connectRouter();
    open();
    // Checks the model's signals and indexes at every later change and aborts on a violation, so
    // it also watches the failed load and the refresh below.
    QAbstractItemModelTester tester(sheet->list(0)->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(state().bindings().rowCount(), 2);  // blocked bindings are listed too
    EXPECT_EQ(rowTexts(0, 0), (QStringList{QStringLiteral("Core switch"), QStringLiteral("AA:BB:CC:DD:EE:01"),
                                           QStringLiteral("Static: 10.0.0.2")}));
    // Without a comment the bold line stays, empty, above the MAC address; without an address no
    // "Static:" line.
    EXPECT_EQ(rowTexts(0, 1), QStringList{QStringLiteral("AA:BB:CC:DD:EE:02")});
    EXPECT_EQ(rowTexts(1, 0), (QStringList{QStringLiteral("*.pay.example"), QStringLiteral("Payments")}));
    EXPECT_FALSE(sheet->errorLabel(0)->isVisible());
    EXPECT_TRUE(sheet->delegate(0)->isActionEnabled(sheet->list(0)->model()->index(0, 0), HotspotEntryDelegate::kDelete));

    // A failed load keeps the rows and says why; the refresh reloads both lists.
    restPeer->addRule({"GET", "/rest/ip/hotspot/ip-binding", 500, R"({"error":500,"message":"Internal Server Error","detail":"busy"})", 0, ReplyRule::Action::reply, 1});
    restPeer->clearRequests();
    // The two lists load independently, so the failing bindings must not keep the domains from
    // being asked for once.
    sync(state().loadAll());
    EXPECT_EQ(state().bindings().rowCount(), 2);
    ASSERT_TRUE(state().error(List::bindings));
    EXPECT_TRUE(state().error(List::bindings)->startsWith(QStringLiteral("Failed to load: "))) << state().error(List::bindings)->toStdString();
    EXPECT_FALSE(state().error(List::walled));
    EXPECT_EQ(requestsOf("GET", "/rest/ip/hotspot/walled-garden"), 1);
    ASSERT_TRUE(sheet->refreshButton(0)->isVisible());
    sheet->refreshButton(0)->click();
    ASSERT_TRUE(waitUntil([&] { return !state().error(List::bindings) && !state().isLoading(List::walled); }));
    // The count has run on since clearRequests(): one from loadAll() and one from the button. The
    // button belongs to the first tab, yet the second list is asked for too.
    EXPECT_EQ(requestsOf("GET", "/rest/ip/hotspot/walled-garden"), 2);

    // A router that never answers: the request times out and the spinner goes.
    auto* client = dynamic_cast<MikrotikApiClient*>(router->apiService()->gateway().get());
    ASSERT_TRUE(client);
    // Shortened so the silent router is given up on quickly. The wait below allows 15000 ms, far
    // more than the 800 ms needed.
    client->setRequestTimeout(std::chrono::milliseconds(800));
    restPeer->addRule({"GET", "/rest/ip/hotspot/walled-garden", std::nullopt, {}, 0, ReplyRule::Action::silence, 1});
    // Started without waiting for it, because the next two lines look at the sheet while the load
    // is running. The loading flag must therefore be set before the load first suspends.
    detach(state().load(List::walled));
    // The second tab is not the current one, so isVisible() would be false whatever the spinner
    // does. isHidden() tells whether the spinner itself was hidden.
    EXPECT_FALSE(sheet->spinner(1)->isHidden());
    EXPECT_FALSE(sheet->addButton(1)->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !state().isLoading(List::walled); }, 15000));
    EXPECT_TRUE(sheet->spinner(1)->isHidden());
    EXPECT_TRUE(sheet->addButton(1)->isEnabled());
    EXPECT_TRUE(state().error(List::walled));
    // A timeout keeps the rows just as an error reply does.
    EXPECT_EQ(state().walled().rowCount(), 1);
}

TEST_F(HotspotSheetTest, AddsThroughTheDialogsReachThePeerWithTheGatewaysFields)
{
    connectRouter();
    open();
    EXPECT_EQ(sheet->emptyLabel(0)->text(), QStringLiteral("No bypass rules configured on this router."));
    sheet->tabs()->setCurrentIndex(1);
    sheet->addButton(1)->click();
    HotspotDomainDialog* domain = nullptr;
    // The dialog is looked up again on every pass, and the pointer is assigned inside the
    // condition, since the dialog may appear only after the event loop has run.
    ASSERT_TRUE(waitUntil([&] { return (domain = sheet->findChild<HotspotDomainDialog*>()) && domain->isVisible(); }));
    QTest::keyClicks(domain->domainField(), QStringLiteral("  *.school.example "));
    QTest::keyClicks(domain->noteField(), QStringLiteral("Learning portal"));
    QTest::keyClick(domain->noteField(), Qt::Key_Return);  // Enter saves
    ASSERT_TRUE(waitUntil([&] { return state().walled().rowCount() == 1; }, 10000));
    // Read from the router model and not from the sheet, so these are the fields that arrived. The
    // spaces typed around the domain are gone, and "allow" was added without any field for it.
    const RouterModel::Rows walled = model->rows(kWalled);
    ASSERT_EQ(walled.size(), 1u);
    EXPECT_EQ(walled[0]["dst-host"], "*.school.example");
    EXPECT_EQ(walled[0]["action"], "allow");
    EXPECT_EQ(walled[0]["comment"], "Learning portal");

    sheet->tabs()->setCurrentIndex(0);
    sheet->addButton(0)->click();
    HotspotRuleDialog* rule = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (rule = sheet->findChild<HotspotRuleDialog*>()) && rule->isVisible(); }));
    EXPECT_EQ(rule->windowTitle(), QStringLiteral("Add Bypass Rule"));
    QTest::keyClicks(rule->macField(), QStringLiteral("aa-bb-cc-dd-ee-10"));
    QTest::keyClicks(rule->aliasField(), QStringLiteral("AP roof"));
    QTest::keyClicks(rule->staticIpField(), QStringLiteral("10.0.0.20"));
    rule->saveButton()->click();
    // The row can show before the operation is over, so the wait also needs the busy flag to
    // clear.
    ASSERT_TRUE(waitUntil([&] { return state().bindings().rowCount() == 1 && !state().isBusy(List::bindings); }, 10000));
    const RouterModel::Rows bindings = model->rows(kBindings);
    ASSERT_EQ(bindings.size(), 1u);
    // Typed in lower case with dashes and sent in the normal form. The type and the server "all"
    // below were not typed either.
    EXPECT_EQ(bindings[0]["mac-address"], "AA:BB:CC:DD:EE:10");
    EXPECT_EQ(bindings[0]["type"], "bypassed");
    EXPECT_EQ(bindings[0]["server"], "all");
    EXPECT_EQ(bindings[0]["comment"], "AP roof");
    EXPECT_EQ(bindings[0]["address"], "10.0.0.20");
}

TEST_F(HotspotSheetTest, TheDialogsRefuseWhatWouldOpenTooMuchAndStayOpen)
{
    const AppStrings en(QStringLiteral("en"));
    struct DomainCase {
        const char* text;
        bool accepted;
    };
    // Accepting, closing and showing no refusal must go together: a refused text leaves the dialog
    // open with a reason, so the user can correct it.
    for (const DomainCase& c : {DomainCase{"", false}, DomainCase{"*", false}, DomainCase{" *.ok.example ", true}}) {
        HotspotDomainDialog dialog(en);
        dialog.show();
        dialog.domainField()->setText(QString::fromUtf8(c.text));
        dialog.saveButton()->click();
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted) << c.text;
        EXPECT_EQ(dialog.isVisible(), !c.accepted) << c.text;
        EXPECT_EQ(dialog.refusal().isEmpty(), c.accepted) << c.text;
    }
    struct RuleCase {
        const char* mac;
        const char* ip;
        std::optional<QString> sent;  // none: refused
    };
    // The last case has a valid MAC address and a bad IP address, so one wrong field is enough to
    // refuse the whole rule.
    for (const RuleCase& c : {RuleCase{"aa:bb:cc:dd:ee:ff", "", QStringLiteral("AA:BB:CC:DD:EE:FF")},
                              RuleCase{"AA-BB-CC-DD-EE-01", "10.0.0.9", QStringLiteral("AA:BB:CC:DD:EE:01")},
                              RuleCase{"GG:BB:CC:DD:EE:FF", "", std::nullopt},
                              RuleCase{"AA:BB:CC:DD:EE:FF", "10.0.0.300", std::nullopt}}) {
        HotspotRuleDialog dialog(en, std::nullopt);
        dialog.show();
        dialog.macField()->setText(QString::fromUtf8(c.mac));
        dialog.staticIpField()->setText(QString::fromUtf8(c.ip));
        dialog.saveButton()->click();
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.sent.has_value()) << c.mac << " " << c.ip;
        EXPECT_EQ(dialog.isVisible(), !c.sent) << c.mac;
        if (c.sent)
            EXPECT_EQ(dialog.input().mac, *c.sent);
    }
}

TEST_F(HotspotSheetTest, TheOwnerDeletesAtOnceADelegateFilesOneNamedRequest)
{
    const std::string first = model->add(kBindings, {{"mac-address", "AA:BB:CC:DD:EE:01"}, {"type", "bypassed"}, {"comment", "Core"}}).id;
    const std::string second = model->add(kWalled, {{"dst-host", "kept.example"}, {"action", "allow"}}).id;
    const std::string third = model->add(kWalled, {{"dst-host", "gone.example"}, {"action", "allow"}}).id;
    connectRouter();
    open();
    ASSERT_EQ(state().walled().rowCount(), 2);
    // Forgets the loads made by open(), so that the zero GET count below proves the row was taken
    // out without reading the list again.
    restPeer->clearRequests();
    sync(state().deleteEntry(List::walled, QString::fromStdString(third)));
    EXPECT_EQ(state().walled().rowCount(), 1);
    EXPECT_EQ(model->count(kWalled), 1u);
    EXPECT_EQ(requestsOf("DELETE", "/rest/ip/hotspot/walled-garden"), 1);
    EXPECT_EQ(requestsOf("GET", "/rest/ip/hotspot/walled-garden"), 0);  // removed without a reload

    // A delegate: the row stays and one request names the router and the entry.
    actAsRouterDelegate();
    restPeer->clearRequests();
    sync(state().deleteEntry(List::bindings, QString::fromStdString(first)));
    // The same delete again, on purpose: it must find the waiting request and warn, not file a
    // second one.
    sync(state().deleteEntry(List::bindings, QString::fromStdString(first)));
    // Filing a request does not touch the router at all; only the approval does.
    EXPECT_TRUE(restPeer->requests().isEmpty());
    EXPECT_EQ(state().bindings().rowCount(), 1);
    ASSERT_EQ(ApprovalService::instance().pendingCount(), 1);
    const ApprovalRequest request = ApprovalService::instance().pending().front();
    EXPECT_EQ(request.actionKey, QStringLiteral("router.delete_ip_binding"));
    EXPECT_EQ(request.details, QStringLiteral("AA:BB:CC:DD:EE:01 Core"));
    // Despite its name, routerId holds the entry's id on the router. The router itself is named by
    // the host and port beside it.
    EXPECT_EQ(request.payload["routerId"], first);
    EXPECT_EQ(request.payload["host"], "127.0.0.1");
    EXPECT_EQ(request.payload["port"], 443);
    // Kept next to the id so that the approval can check whether the id still names the same
    // device.
    EXPECT_EQ(request.payload["macAddress"], "AA:BB:CC:DD:EE:01");
    // Compares the whole list, so two deletes must give exactly one such message, and one warning
    // below.
    EXPECT_EQ(messageTexts(ApprovalTone::info),
              QStringList{QStringLiteral("Request sent to the Owner for approval. It will take effect once approved.")});
    EXPECT_EQ(messageTexts(ApprovalTone::warning),
              QStringList{QStringLiteral("This request is already waiting for Owner approval.")});

    // A user without the right gets no delete buttons.
    actAsDelegate();
    EXPECT_FALSE(state().canDelete());
    Q_UNUSED(second);
}

TEST_F(HotspotSheetTest, AnApprovalDeletesOnlyTheEntryItNames)
{
    const std::string id = model->add(kBindings, {{"mac-address", "AA:BB:CC:DD:EE:01"}, {"type", "bypassed"}}).id;
    connectRouter();
    open();
    actAsRouterDelegate();
    sync(state().deleteEntry(List::bindings, QString::fromStdString(id)));
    ASSERT_EQ(ApprovalService::instance().pendingCount(), 1);
    // Copied before any approval, so the same request can be looked up and tried again later.
    const QString request = ApprovalService::instance().pending().front().id;

    // The router was reset meanwhile: its id now names another device.
    model->replaceRows(kBindings, {{{".id", id}, {"mac-address", "AA:BB:CC:DD:EE:99"}, {"type", "bypassed"}}});
    EXPECT_EQ(approveAsOwner(request), QStringLiteral("The router entry changed since the request; nothing was deleted."));
    // A refused approval does not use the request up. It stays pending, which is what lets the
    // second attempt below succeed.
    EXPECT_EQ(statusOf(request), ApprovalStatus::pending);
    EXPECT_EQ(model->count(kBindings), 1u);

    // Back as it was named (in another case): the approval deletes it.
    model->replaceRows(kBindings, {{{".id", id}, {"mac-address", "aa:bb:cc:dd:ee:01"}, {"type", "bypassed"}}});
    EXPECT_EQ(approveAsOwner(request), std::nullopt);
    EXPECT_EQ(statusOf(request), ApprovalStatus::approved);
    EXPECT_EQ(model->count(kBindings), 0u);
}

TEST_F(HotspotSheetTest, EditingAddsTheNewRuleThenDeletesTheOldOne)
{
    const std::string id = model->add(kBindings, {{"mac-address", "AA:BB:CC:DD:EE:01"}, {"type", "bypassed"}, {"comment", "Old"}}).id;
    connectRouter();
    open();
    // A copy, so it still describes the old rule after the list has changed, and both edits below
    // start from the same entry.
    const HotspotEntry old = *state().bindings().entry(QString::fromStdString(id));
    // Enter on the current row opens the rule dialog filled from it.
    QListView* list = sheet->list(0);
    list->setFocus();
    list->setCurrentIndex(list->model()->index(0, 0));
    QTest::keyClick(list, Qt::Key_Return);
    HotspotRuleDialog* rule = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (rule = sheet->findChild<HotspotRuleDialog*>()) && rule->isVisible(); }));
    EXPECT_EQ(rule->windowTitle(), QStringLiteral("Edit Bypass Rule"));
    EXPECT_EQ(rule->macField()->text(), QStringLiteral("AA:BB:CC:DD:EE:01"));
    EXPECT_EQ(rule->aliasField()->text(), QStringLiteral("Old"));
    // Closed without saving: this part only checks how the dialog is filled. The edits below call
    // the state directly.
    rule->reject();
    drain();

    // A failed add deletes nothing.
    restPeer->addRule({"PUT", "/rest/ip/hotspot/ip-binding", 400, R"({"error":400,"message":"Bad Request","detail":"failure: invalid value"})", 0, ReplyRule::Action::reply, 1});
    sync(state().editBinding(old, QStringLiteral("AA:BB:CC:DD:EE:02"), QStringLiteral("New"), QString()));
    EXPECT_EQ(model->count(kBindings), 1u);
    // The count alone would also be 1 if the new rule had replaced the old one, so the old id is
    // looked up as well.
    EXPECT_TRUE(model->find(kBindings, id));
    ASSERT_EQ(messageTexts(ApprovalTone::error).size(), 1);
    EXPECT_TRUE(messageTexts(ApprovalTone::error)[0].startsWith(QStringLiteral("Add failed: ")));
    EXPECT_FALSE(state().isBusy(List::bindings));

    // The refusal was for one request only, so the same edit now runs through both steps. One
    // remaining row with the new address shows that the old rule went after the new one was added.
    sync(state().editBinding(old, QStringLiteral("AA:BB:CC:DD:EE:02"), QStringLiteral("New"), QString()));
    const RouterModel::Rows rows = model->rows(kBindings);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["mac-address"], "AA:BB:CC:DD:EE:02");
    EXPECT_EQ(rows[0]["comment"], "New");
    ASSERT_EQ(state().bindings().rowCount(), 1);
    // The sheet's own list has to follow the router, showing the new rule and no trace of the old
    // one.
    EXPECT_EQ(state().bindings().entries()[0].comment, QStringLiteral("New"));
}

TEST_F(HotspotSheetTest, NothingReachesAClosedSheet)
{
    model->add(kWalled, {{"dst-host", "a.example"}, {"action", "allow"}});
    connectRouter();
    open();
    // Both answers are held back, so the sheet is already gone when they arrive.
    restPeer->addRule({"GET", "/rest/ip/hotspot/walled-garden", std::nullopt, {}, 300, ReplyRule::Action::reply, 1});
    restPeer->addRule({"PUT", "/rest/ip/hotspot/ip-binding", std::nullopt, {}, 300, ReplyRule::Action::reply, 1});
    detach(state().load(List::walled));
    detach(state().addBinding(QStringLiteral("AA:BB:CC:DD:EE:05"), QString(), QString()));
    // Destroys the sheet with a load and an add still under way. Their continuations must not
    // touch the sheet or its state after this.
    sheet.reset();
    // Closing does not call the add back: the router still carries it out.
    ASSERT_TRUE(waitUntil([&] { return model->count(kBindings) == 1; }, 10000));
    // Longer than the 300 set in the two rules, so the late answers come in while the test can
    // still notice a crash or a message.
    QTest::qWait(400);
    drain();
    EXPECT_TRUE(messages->shown.empty());
}
