// The approvals dialog driven offscreen: what it lists, approving and rejecting, the registry
// section, and an approval that ends after the dialog closed. Pictures in both languages at the
// desktop window and the phone preview when KIV_SCREENSHOT_DIR names a folder.

#include "approval_fixture.h"

#include "core/locale/locale_provider.h"
#include "core/preview/device_capabilities.h"
#include "core/preview/device_preview.h"
#include "features/accounts/models/approval_list_model.h"
#include "features/accounts/screens/approvals_dialog.h"
#include "features/accounts/widgets/approval_row_delegate.h"
#include "providers/provider_tree.h"
#include "screens/my_app.h"
#include "shell/shell_fixture.h"
#include "support/fake_connectivity_monitor.h"
#include "support/focus_chain.h"
#include "support/row_views.h"
#include "support/screen_helpers.h"
#include "widgets/fitted_list_view.h"
#include "widgets/floating_message.h"
#include "widgets/navigator.h"
#include "widgets/toast.h"

#include <QAbstractButton>
#include <QPointer>
#include <QPushButton>

using namespace kiv;
using namespace kiv::test;
using Json = nlohmann::ordered_json;

namespace {

// Runs the approvals dialog over the approval service with test targets behind the executors.
// Requests are filed or stored as JSON, then the dialog is opened, its row buttons or keys are
// used, and the result is read from the visible texts, the rows and the service's own status.
// Approvals finish in later turns of the event loop, so a press is followed by a wait for its
// message or status before the rows are checked. The last test puts the dialog over the whole app,
// once for each language and window size.
Json dialogTestStoredRequest(const QString& id, const char* status, int minute, const QString& title = QStringLiteral("Delete zone"))
{
    Json j = Json::object();
    j["id"] = id.toStdString();
    j["action_key"] = "clients.delete_zone";
    j["title"] = title.toStdString();
    j["details"] = ("zone " + id).toStdString();
    j["payload"] = Json{{"zone", id.toStdString()}};
    j["requested_by"] = "sara";
    j["requested_at"] = QStringLiteral("2025-01-01T10:%1:00.000").arg(minute, 2, 10, QLatin1Char('0')).toStdString();
    j["status"] = status;
    j["decided_at"] = std::string(status) == "pending" ? Json(nullptr) : Json("2025-01-02T10:00:00.000");
    return j;
}

void store(const Json& list)
{
    // Only the preference is written. A service that has already read its list needs
    // reloadFromPrefs() to see the change, as the picture test does; the other tests store before
    // they open the dialog.
    Preferences::instance().setString(ApprovalService::kPreferenceKey, QString::fromStdString(list.dump()));
}

class ApprovalsDialogTest : public ApprovalFixture {
protected:
    void SetUp() override
    {
        ApprovalFixture::SetUp();
        // Collects the messages instead of showing them, so that a test can check both text and
        // colour, and also that none came.
        FloatingMessages::setPresenter([this](const FloatingMessage& m) { messages.push_back(m); });
    }
    void TearDown() override
    {
        // Goes before the base fixture is torn down, because the dialog works with the service and
        // the targets. The pointer is null if a test opened no dialog or deleted it, and deleting
        // null does nothing.
        delete dialog.data();
        ApprovalFixture::TearDown();
    }

    ApprovalsDialog& open(ApprovalsDialogOptions options = {})
    {
        // Filled in here for every test, so a caller sets only the options it is about.
        options.targets = targets;
        // Made without a parent, so nothing but the tests and TearDown() deletes it.
        dialog = new ApprovalsDialog(locale, service(), std::move(options));
        dialog->show();
        settle();
        return *dialog;
    }
    QStringList texts() const { return visibleTexts(dialog); }
    template <typename T = QWidget>
    // A shown widget of the dialog, or none.
    T* child(const QString& key) const
    {
        // A hidden widget counts as none, so EXPECT_FALSE(child(...)) holds whether the dialog
        // never made the widget or only hides it.
        T* w = dialog->findChild<T*>(key);
        return w && w->isVisible() ? w : nullptr;
    }
    QStringList historyIds() const
    {
        // A hidden view gives an empty list even if its model still has rows, as only what the
        // user can see counts.
        return dialog->historyView()->isVisible() ? rowKeys(dialog->historyView()->model()) : QStringList();
    }
    FittedListView* pending() const { return dialog->pendingView(); }
    bool isPendingShown(const QString& id) const
    {
        return pending()->isVisible() && indexOfKey(pending()->model(), id).isValid();
    }
    // The assertion ends only this helper, not the test that called it, so the checks after a
    // press still run.
    void press(const QString& id, const QString& action) const { ASSERT_TRUE(clickRowAction(pending(), id, 0, action)); }

    LocaleProvider locale;
    // Becomes null by itself once the dialog is deleted, which lets a test delete it early without
    // TearDown() deleting it a second time.
    QPointer<ApprovalsDialog> dialog;
    std::vector<FloatingMessage> messages;
};

}  // namespace

TEST_F(ApprovalsDialogTest, WithNothingToDecideItSaysSo)
{
    FakeRegistry registry;
    registry.count = 4;  // not asked for: the delegated accounts screen's dialog
    ApprovalsDialogOptions options;
    // The count alone must not bring up the section: showClientAdjustments is left at its default
    // here.
    options.clientAdjustmentCount = [&] { return registry.count; };
    open(options);
    EXPECT_TRUE(texts().contains(QStringLiteral("No pending requests.")));
    EXPECT_TRUE(texts().contains(QStringLiteral("Approval Requests")));
    EXPECT_TRUE(texts().contains(QStringLiteral("Critical actions requested by delegated users")));
    EXPECT_FALSE(child(QStringLiteral("approvals_registry_section")));
    EXPECT_FALSE(child(QStringLiteral("approvals_history_heading")));
    EXPECT_EQ(child<QAbstractButton>(QStringLiteral("approvals_close"))->toolTip(), QStringLiteral("Close"));
    EXPECT_LE(dialog->width(), 560);
    EXPECT_LE(dialog->height(), 600);
}

// Twelve decided requests are stored and the list stops at eight, newest first: r11 down to r4.
TEST_F(ApprovalsDialogTest, HistoryShowsTheEightDecisionsFiledLast)
{
    Json list = Json::array();
    // Multiples of three are rejected, the rest approved. That makes r9 a rejected row and r10 an
    // approved one in the checks below.
    for (int i = 0; i < 12; ++i)
        list.push_back(dialogTestStoredRequest(QStringLiteral("r%1").arg(i), i % 3 ? "approved" : "rejected", i));
    store(list);
    open();
    ASSERT_TRUE(waitUntil([&] { return !historyIds().isEmpty(); }));
    EXPECT_EQ(historyIds(), (QStringList{"r11", "r10", "r9", "r8", "r7", "r6", "r5", "r4"}));
    EXPECT_TRUE(texts().contains(QStringLiteral("No pending requests.")));
    EXPECT_TRUE(texts().contains(QStringLiteral("Recent decisions")));
    EXPECT_TRUE(rowTexts(dialog->historyView(), QStringLiteral("r9")).contains(QStringLiteral("Rejected")));
    EXPECT_TRUE(rowTexts(dialog->historyView(), QStringLiteral("r10")).contains(QStringLiteral("Approved")));
}

TEST_F(ApprovalsDialogTest, TheRegistrySectionShowsOnlyWhenAskedForAndPending)
{
    FakeRegistry registry;
    ApprovalsDialogOptions options;
    options.showClientAdjustments = true;
    options.clientAdjustmentCount = [&] { return registry.count; };
    // The object whose changed signal tells the dialog to ask for the count again.
    options.clientAdjustmentsHolder = &registry;
    options.makeCompactQueue = [] {
        auto* queue = new QLabel(QStringLiteral("queue"));
        queue->setObjectName(QStringLiteral("compact_queue"));
        return queue;
    };
    open(options);
    // The section was asked for, but with nothing in the registry it stays hidden and the empty
    // text shows instead.
    EXPECT_FALSE(child(QStringLiteral("approvals_registry_section")));
    EXPECT_TRUE(texts().contains(QStringLiteral("No pending requests.")));

    registry.count = 2;
    // The count is a plain field that announces nothing, so the dialog learns of the new value
    // only through this signal.
    Q_EMIT registry.changed();
    ASSERT_TRUE(waitUntil([&] { return child(QStringLiteral("compact_queue")) != nullptr; }));
    settle();
    EXPECT_TRUE(texts().contains(QStringLiteral("Clients Registry adjustments")));
    // There is still no approval request, but waiting adjustments count as something to decide, so
    // the empty text has to go.
    EXPECT_FALSE(texts().contains(QStringLiteral("No pending requests.")));
}

// Three requests take three paths: one whose executor fails, one that is approved, and one that is
// rejected. They stay in the same dialog, so each step also shows that the other tiles are left
// alone.
TEST_F(ApprovalsDialogTest, ApproveAndRejectFromTheTiles)
{
    expenses.amounts[QStringLiteral("e1")] = 1500;
    // No amount is set for e9, so approving this one fails.
    const QString gone = file(QStringLiteral("finance.adjust_expense"), Json{{"expenseId", "e9"}, {"newAmount", 10}},
                              QStringLiteral("rent: 20 -> 10"));
    const QString ok = file(QStringLiteral("finance.adjust_expense"), Json{{"expenseId", "e1"}, {"newAmount", 1200}});
    const QString zone = file(QStringLiteral("clients.delete_zone"), Json{{"zone", "North"}});
    open();
    // The tile names what the executor will act on, from the payload.
    const QStringList goneTexts = rowTexts(pending(), gone);
    // Looked for by its start and the id it must contain, so the test doesn't depend on the rest
    // of the wording.
    EXPECT_TRUE(std::any_of(goneTexts.begin(), goneTexts.end(), [](const QString& t) {
        return t.startsWith(QStringLiteral("Acts on: ")) && t.contains(QStringLiteral("e9"));
    })) << goneTexts.join('|').toStdString();
    // U+2068 and U+2069 isolate the name and the date, so that each keeps its own direction inside
    // a sentence of either language.
    EXPECT_TRUE(rowTexts(pending(), zone).contains(QStringLiteral("Requested by \u2068sara.eng\u2069 - \u2068") +
                                                                                       clock.now().toString(QStringLiteral("yyyy-MM-dd HH:mm")) + QChar(0x2069)));

    // A failing executor: the red text, and the tile stays with its buttons enabled.
    press(gone, ApprovalRowDelegate::kApprove);
    ASSERT_TRUE(waitUntil([&] { return !messages.empty(); }));
    EXPECT_EQ(messages.back().text, QStringLiteral("Could not execute: Expense no longer exists."));
    EXPECT_EQ(messages.back().colour, Toast::errorColor());
    settle();
    ASSERT_TRUE(isPendingShown(gone));
    // The failed request is still pending and can be tried again, so both buttons must be usable
    // once more.
    EXPECT_TRUE(rowActionEnabled(pending(), gone, 0, ApprovalRowDelegate::kApprove));
    EXPECT_TRUE(rowActionEnabled(pending(), gone, 0, ApprovalRowDelegate::kReject));

    // While one runs, its buttons are disabled with a spinner; the others stay enabled.
    expenses.gate.close();
    // With the gate closed the executor can't finish, which leaves time to look at the busy tile.
    press(ok, ApprovalRowDelegate::kApprove);
    settle();
    EXPECT_FALSE(rowActionEnabled(pending(), ok, 0, ApprovalRowDelegate::kApprove));
    EXPECT_FALSE(rowActionEnabled(pending(), ok, 0, ApprovalRowDelegate::kReject));
    // The spinner stands in Approve's place: the button shows no label.
    EXPECT_TRUE(indexOfKey(pending()->model(), ok).data(ApprovalListModel::BusyRole).toBool());
    EXPECT_FALSE(rowTexts(pending(), ok).contains(QStringLiteral("Approve")));
    EXPECT_TRUE(rowTexts(pending(), zone).contains(QStringLiteral("Approve")));
    EXPECT_TRUE(rowActionEnabled(pending(), zone, 0, ApprovalRowDelegate::kApprove));
    expenses.gate.open();
    // Waits for the text and not just for any message, because the failure's message is already in
    // the list.
    ASSERT_TRUE(waitUntil([&] { return messages.back().text == QStringLiteral("Approved and executed."); }));
    EXPECT_EQ(messages.back().colour, Toast::successColor());
    settle();
    EXPECT_FALSE(isPendingShown(ok));
    EXPECT_EQ(historyIds(), QStringList{ok});

    press(zone, ApprovalRowDelegate::kReject);
    ASSERT_TRUE(waitUntil([&] { return messages.back().text == QStringLiteral("Request rejected."); }));
    EXPECT_EQ(messages.back().colour, Toast::warningColor());
    settle();
    // The zone request was filed after the other one, so it stands first.
    EXPECT_EQ(historyIds(), (QStringList{zone, ok}));
    // The rejection only records the decision; no zone was removed.
    EXPECT_TRUE(clients.removedZones.isEmpty());
}

TEST_F(ApprovalsDialogTest, TheKeysReachTheRequestsAndApproveTheCurrentOne)
{
    file(QStringLiteral("clients.delete_zone"), Json{{"zone", "North"}});
    file(QStringLiteral("clients.delete_zone"), Json{{"zone", "South"}});
    open();
    // Walks forward with Tab from the close button and collects the names of the widgets reached.
    const QStringList chain = walkFocusChain(child(QStringLiteral("approvals_close")), true);
    EXPECT_TRUE(chain.contains(QStringLiteral("approvals_pending"))) << chain.join(',').toStdString();
    // The decisions are read, not acted on: Tab passes them by.
    EXPECT_FALSE(chain.contains(QStringLiteral("approvals_history")));

    // Taken from the model, so the test doesn't have to assume which of the two requests is shown
    // first.
    const QStringList keys = rowKeys(pending()->model());
    ASSERT_EQ(keys.size(), 2);
    pending()->setFocus(Qt::TabFocusReason);
    // Starts on row 0, so that Down makes row 1 current and Return approves exactly that one.
    pending()->setCurrentIndex(pending()->model()->index(0, 0));
    QTest::keyClick(pending(), Qt::Key_Down);
    QTest::keyClick(pending(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return statusOf(keys[1]) == ApprovalStatus::approved; }));
    EXPECT_EQ(statusOf(keys[0]), ApprovalStatus::pending);
    ASSERT_TRUE(waitUntil([&] { return !isPendingShown(keys[1]); }));
    EXPECT_EQ(historyIds(), QStringList{keys[1]});
}

// The approval belongs to the service and not to the dialog, so it has to finish and be stored
// even when the dialog that started it no longer exists.
TEST_F(ApprovalsDialogTest, ClosingDuringAnApprovalShowsNothingLater)
{
    expenses.amounts[QStringLiteral("e1")] = 1500;
    const QString id = file(QStringLiteral("finance.adjust_expense"), Json{{"expenseId", "e1"}, {"newAmount", 1200}});
    open();
    expenses.gate.close();
    press(id, ApprovalRowDelegate::kApprove);
    // The approval must be under way before the dialog closes, or the test would only cover
    // closing an idle dialog.
    ASSERT_TRUE(waitUntil([&] { return service().isApproving(id); }));
    QTest::mouseClick(child<QAbstractButton>(QStringLiteral("approvals_close")), Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
    // Deleted while the approval is still held at the gate, so whatever follows it must not touch
    // the dialog.
    delete dialog.data();
    expenses.gate.open();
    ASSERT_TRUE(waitUntil([&] { return statusOf(id) == ApprovalStatus::approved; }));
    settle();
    // Checked after settling, so that a late message would have had time to arrive.
    EXPECT_TRUE(messages.empty());

    // Opened again, the request shows among the decisions.
    open();
    EXPECT_EQ(historyIds(), QStringList{id});
}

// --- pictures -------------------------------------------------------------------------------

namespace {

// Based on the plain approval fixture, because the dialog here gets the app as its parent and uses
// the app's locale.
class Screenshots : public ApprovalFixture {};

}  // namespace

// Makes four rounds, desktop and phone in each of the two languages. The checks on direction, size
// and rows are part of every round.
TEST_F(Screenshots, ApprovalsDialog)
{
    Json list = Json::array();
    list.push_back(dialogTestStoredRequest(QStringLiteral("d1"), "approved", 1, QStringLiteral("Delete card template")));
    list.push_back(dialogTestStoredRequest(QStringLiteral("d2"), "rejected", 2, QStringLiteral("Delete router walled-garden entry")));
    Json backup = dialogTestStoredRequest(QStringLiteral("p1"), "pending", 3, QStringLiteral("Delete Kiv backup"));
    // The stored request is made for a zone, so the key, details and payload are replaced together
    // to keep the tile consistent.
    backup["action_key"] = "backup.delete_kiv";
    backup["details"] = "Kiv_Backup_2025-01-01_1200.zip";
    backup["payload"] = Json{{"filePath", "/home/owner/Documents/Kiv/Archives/Kiv_Backup_2025-01-01_1200.zip"}};
    Json router = dialogTestStoredRequest(QStringLiteral("p2"), "pending", 4, QStringLiteral("Change router connection settings"));
    router["action_key"] = "router.change_connection";
    router["details"] = "10.0.0.2:443 (engineer)";
    // An Arabic name, so a right-to-left requester also appears in the left-to-right pictures.
    router["requested_by"] = "سارة";
    router["payload"] = Json{{"host", "10.0.0.2"}, {"port", 443}, {"username", "engineer"}};
    list.push_back(backup);
    list.push_back(router);

    for (bool phone : {false, true}) {
        for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ar")}) {
            if (phone)
                DevicePreview::configure({QStringLiteral("--device=phone")});
            storeUsers({ownerUser()});
            // Written before the app is built, which takes its language from this preference.
            Preferences::instance().setString(LocaleProvider::kPreferenceKey, lang);
            store(list);
            // The service is one object for the whole process and still holds the list of the
            // round before, so it has to read the preferences again.
            sync(ApprovalService::instance().reloadFromPrefs());
            MyApp::Options options;
            options.connectivity = std::make_unique<FakeConnectivityMonitor>();
            auto app = std::make_unique<MyApp>(processAppServices(), std::move(options));
            const QSize window = phone ? QSize(470, 1010) : QSize(1280, 720);
            app->resize(window);
            app->show();
            LocaleProvider& appLocale = app->tree().read<LocaleProvider>();
            // The language arrives only after the app has started. A dialog made earlier could be
            // pictured in the wrong one.
            ASSERT_TRUE(waitUntil([&] { return appLocale.languageCode() == lang; }));
            actAsOwner();
            ApprovalsDialogOptions dialogOptions;
            dialogOptions.targets = targets;
            auto* shown = new ApprovalsDialog(appLocale, ApprovalService::instance(), dialogOptions, app.get());
            shown->show();
            settle();
            EXPECT_EQ(shown->layoutDirection(), lang == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
            // On the phone 470 - 32 leaves 438 pixels; on the desktop 1280 - 32 is 1248, so the
            // dialog's own limit of 560 applies.
            EXPECT_LE(shown->width(), std::min(560, window.width() - 32));
            // The minimum width has to fit as well, or the layout would force the dialog wider
            // than the phone's window.
            EXPECT_LE(shown->minimumSizeHint().width(), window.width() - 32);
            ASSERT_TRUE(indexOfKey(shown->pendingView()->model(), QStringLiteral("p2")).isValid());
            EXPECT_TRUE(indexOfKey(shown->historyView()->model(), QStringLiteral("d2")).isValid());
            saveScreenshot(shown, QStringLiteral("/approvals"), lang, window.width());
            // Deleted before the app, because it uses the app's LocaleProvider and is also the
            // app's child.
            delete shown;
            app.reset();
            // The preview setting outlives the app object, so it is put back before the next round
            // builds its own.
            DevicePreview::resetForTests();
        }
    }
}
