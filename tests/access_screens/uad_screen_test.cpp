// The delegated accounts screen: who may see it, the slots, the account cards, the credentials
// dialog after a mail and later, the live approvals count, and re-issue and delete.

#include "access_fixture.h"

#include "core/models/keyed_rows_model.h"
#include "core/routing/app_routes.h"
#include "features/accounts/data/approval_service.h"
#include "features/accounts/screens/approvals_dialog.h"
#include "features/accounts/screens/create_account_dialog.h"
#include "features/accounts/screens/uad_adjust_dialog.h"
#include "features/accounts/screens/uad_credentials_dialog.h"
#include "features/accounts/screens/uad_screen.h"
#include "features/accounts/widgets/delegated_account_delegate.h"
#include "support/focus_chain.h"
#include "support/row_views.h"
#include "support/smtp/smtp_sink.h"
#include "widgets/confirm_dialog.h"
#include "widgets/fitted_list_view.h"
#include "widgets/navigator.h"
#include "widgets/notice_banner.h"
#include "widgets/stand_in_page.h"

#include <QClipboard>
#include <QLabel>
#include <QGuiApplication>
#include <QPushButton>
#include <QToolButton>

using namespace kiv;
using namespace kiv::test;

namespace {

// Drives a real UadScreen on top of a Navigator stack and reads back what it shows. A test seeds
// users and accounts with start(), sets the active user where it needs one, then calls
// openScreen(), which fills the `nav` and `screen` the other helpers read. Card helpers go from an
// account name to a row id, and from that id to texts, badges and clicks; a click that opens a
// dialog is followed by waitForDialog(). The credentials table test needs none of this and builds
// its dialogs directly.
nlohmann::ordered_json pendingRequest(const QString& id)
{
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["id"] = id.toStdString();
    j["action_key"] = "clients.delete_zone";
    j["title"] = "Delete zone";
    j["details"] = "zone";
    j["payload"] = nlohmann::ordered_json{{"zone", "North"}};
    j["requested_by"] = "sara";
    j["requested_at"] = "2025-01-01T10:00:00.000";
    j["status"] = "pending";
    // Null rather than left out: a request that is still pending has no decision time.
    j["decided_at"] = nullptr;
    return j;
}

class UadScreenTest : public AccessTest {
protected:
    // `approvalOptions`: what the approvals dialog would be opened with elsewhere.
    void openScreen(std::function<ApprovalsDialogOptions()> approvalOptions = {})
    {
        // Replacing `nav` destroys the earlier navigator with its pages, so a second call within
        // one test leaves the old `screen` pointer invalid until it is set again below.
        nav = std::make_unique<Navigator>();
        nav->setRoutes({
            {routes::home, [] { return new StandInPage(QStringLiteral("HomeScreen"), routes::home); }},
            {routes::uad, [this, approvalOptions] {
                 return new UadScreen(*rbac, ApprovalService::instance(), locale, *nav, approvalOptions);
             }},
        });
        nav->resize(1280, 800);
        nav->show();
        // Home goes under the accounts screen so that the denied view has a page to return to, and
        // names() can then show that only home is left.
        nav->pushNamed(routes::home);
        nav->pushNamed(routes::uad);
        // The cast gives null when the page on top is not a UadScreen.
        screen = qobject_cast<UadScreen*>(nav->currentWidget());
        settle();
    }
    FittedListView* accounts() const { return screen->accountsView(); }
    // The id of the shown card of the account named `name`.
    QString card(const QString& name) const
    {
        const QAbstractItemModel* model = accounts()->model();
        // A hidden list ends the loop before its first row, so accounts the model holds but the
        // screen does not show count as having no card. With duplicate names the first row wins.
        for (int r = 0; r < model->rowCount() && accounts()->isVisible(); ++r)
            if (model->index(r, 0).data().toString() == name)
                return model->index(r, 0).data(KeyedRowsModel::KeyRole).toString();
        // ADD_FAILURE because an ASSERT macro returns without a value and would not compile in a
        // function returning QString. The test is marked failed and goes on with an empty id.
        ADD_FAILURE() << "no card for " << name.toStdString();
        return QString();
    }
    // What the card shows: the name, the badges in order, the e-mail line and the authority line.
    QStringList texts(const QString& id) const { return rowTexts(accounts(), id); }
    // Cuts the name off the front and the e-mail and authority lines off the end. The Mixed
    // account has six texts: mid(1, 6 - 3) takes the three from index 1, which are its two pillar
    // badges and "Pending first sign-in". The count relies on the other three lines being there
    // even when the account has no e-mail.
    QStringList badges(const QString& id) const
    {
        const QStringList all = texts(id);
        return all.mid(1, all.size() - 3);
    }
    // The assertion returns from press() only, not from the calling test, so a click that found no
    // action shows up again as a dialog that never opens.
    void press(const QString& id, const QString& action) const { ASSERT_TRUE(clickRowAction(accounts(), id, 0, action)); }
    // The filled marks of one slot row share a single object name, `key` plus "_filled", so they
    // are counted rather than looked up. Only visible ones count, which needs the navigator to be
    // shown: a widget under a hidden parent is not visible.
    int filled(const char* key) const
    {
        int n = 0;
        for (QWidget* w : screen->findChildren<QWidget*>(QString::fromLatin1(key) + QStringLiteral("_filled")))
            n += w->isVisible() ? 1 : 0;
        return n;
    }
    // Polls until a dialog of type D is open. The predicate stores each look-up in `d`, so the
    // pointer that ended the wait is the one returned. On a timeout the failure is recorded and
    // null comes back.
    template <typename D>
    D* waitForDialog()
    {
        D* d = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (d = openDialog<D>(screen)) != nullptr; }));
        return d;
    }

    std::unique_ptr<Navigator> nav;
    UadScreen* screen = nullptr;
};

}  // namespace

TEST_F(UadScreenTest, AnyoneButTheOwnerSeesOnlyTheDeniedViewAndReturnsHome)
{
    start({owner()}, {editor(QStringLiteral("Sara"))});
    // The guest pass has to come first: it sets no active user, while the delegate pass leaves one
    // behind.
    for (const bool delegate : {false, true}) {
        SCOPED_TRACE(delegate ? "delegate" : "guest");
        if (delegate) {
            SystemUser u = rbac->delegatedAccounts().front().toSystemUser();
            // The delegate is given the permission to manage users on top of its own, which shows
            // that the permission alone does not open the screen.
            u.additionalPermissions.insert(SystemPermission::canManageUsers);
            RbacSession::setActiveUser(u);
        }
        openScreen();
        ASSERT_TRUE(screen);
        EXPECT_TRUE(screen->showsAccessDenied());
        EXPECT_EQ(textOf(screen, QStringLiteral("uad_denied_title")), QStringLiteral("OWNER ACCESS ONLY"));
        // A null look-up means the button is not built for the denied view at all; a merely hidden
        // one would still be found.
        EXPECT_EQ(screen->findChild<QWidget*>(QStringLiteral("uad_fab")), nullptr);
        EXPECT_EQ(screen->findChild<QWidget*>(QStringLiteral("uad_nav_rail")), nullptr);
        click(screen, QStringLiteral("uad_return_home"));
        settle();
        // Exactly one name is left, so the accounts page was taken off the stack instead of a
        // second home being pushed over it. `screen` is not used after the click.
        EXPECT_EQ(nav->names(), QStringList{routes::home});
    }
}

TEST_F(UadScreenTest, SlotsCountEditorsAndViewersAndTheEmptyStateShowsWithoutAccounts)
{
    start({owner()});
    RbacSession::setActiveUser(owner());
    openScreen();
    EXPECT_TRUE(findByKey<QWidget>(screen, QStringLiteral("uad_empty"))->isVisible());
    EXPECT_EQ(textOf(screen, QStringLiteral("uad_slots_editor_text")), QStringLiteral("Editor Slots: 0/3"));
    EXPECT_EQ(textOf(screen, QStringLiteral("uad_slots_viewer_text")), QStringLiteral("Viewer Slots: 0/3"));
    EXPECT_EQ(textOf(screen, QStringLiteral("uad_accounts_created")), QStringLiteral("0 of 6 accounts created"));

    // The old screen was built on *rbac, so it is destroyed before start() seeds the accounts
    // anew. `screen` dangles from here until openScreen() sets it.
    nav.reset();
    start({owner()}, {editor(QStringLiteral("A")), editor(QStringLiteral("B")), editor(QStringLiteral("C")),
                      viewer(QStringLiteral("D")), viewer(QStringLiteral("E"))});
    openScreen();
    EXPECT_FALSE(findByKey<QWidget>(screen, QStringLiteral("uad_empty"))->isVisible());
    // Three editors fill all three editor slots and two viewers fill two of three, giving 5 of 6.
    // One viewer slot is still free when the add button is clicked.
    EXPECT_EQ(filled("uad_slots_editor"), 3);
    EXPECT_EQ(filled("uad_slots_viewer"), 2);
    EXPECT_EQ(textOf(screen, QStringLiteral("uad_accounts_created")), QStringLiteral("5 of 6 accounts created"));
    click(screen, QStringLiteral("uad_fab"));
    settle();
    ASSERT_TRUE(screen->createDialog());
    EXPECT_TRUE(screen->createDialog()->isVisible());
}

// Each account stands for one way of wording a card: different access per pillar, one access type
// over every pillar, a hand-picked permission list, and an account without an e-mail. The badge
// form changes too: a single pillar gives separate pillar and type badges, several give one joined
// badge each.
TEST_F(UadScreenTest, CardsShowBadgesAndTheirAuthority)
{
    DelegatedAccount mixed = account(QStringLiteral("Mixed"), QStringLiteral("mixed@kiv.test"),
                                     {{Pillar::system, AccountType::editor}, {Pillar::clients, AccountType::viewer}});
    mixed.mustChangePassword = true;
    const DelegatedAccount all = account(QStringLiteral("All"), QStringLiteral("all@kiv.test"),
                                         DelegatedAccount::accessFor(Pillar::all, AccountType::viewer));
    // The expected "13/14" comes from 14 system editor defaults. One is removed, leaving 13, and a
    // finance permission is added, so the list again has 14 entries. The added one lies outside
    // the account's only pillar, so the card counts 13.
    QStringList thirteen = PillarPermissions::getDefaults(Pillar::system, AccountType::editor);
    thirteen.removeAll(QStringLiteral("sys_print_cards"));
    thirteen << QStringLiteral("fin_record_income");  // not offered: not counted
    const DelegatedAccount custom = account(QStringLiteral("Custom"), QStringLiteral("custom@kiv.test"),
                                            {{Pillar::system, AccountType::editor}}, thirteen);
    const DelegatedAccount legacy = account(QStringLiteral("Legacy"), QString(), {{Pillar::finance, AccountType::viewer}},
                                            std::nullopt, std::nullopt);
    start({owner()}, {mixed, all, custom, legacy});
    RbacSession::setActiveUser(owner());
    openScreen();

    QString c = card(QStringLiteral("Mixed"));
    EXPECT_EQ(badges(c), (QStringList{"System Management · Editor", "Clients Registry · Viewer", "Pending first sign-in"}));
    EXPECT_EQ(texts(c).last(), QStringLiteral("Full authority by pillar"));
    c = card(QStringLiteral("All"));
    EXPECT_EQ(badges(c), (QStringList{"System Management · Viewer", "Clients Registry · Viewer", "Financial Center · Viewer"}));
    EXPECT_EQ(texts(c).last(), QStringLiteral("Full view access"));
    c = card(QStringLiteral("Custom"));
    EXPECT_EQ(badges(c), (QStringList{"System Management", "Editor"}));
    EXPECT_EQ(texts(c).last(), QStringLiteral("Custom authority (13/14)"));
    c = card(QStringLiteral("Legacy"));
    // The e-mail line is always second from the end, just before the authority line, however many
    // badges come before it.
    EXPECT_EQ(texts(c).at(texts(c).size() - 2), QStringLiteral("No email - legacy account (cannot sign in)"));
    // Without an address there is nowhere to send a new password, so resending is disabled and its
    // tooltip says why. Showing the credentials stays possible, and that dialog gives the mask in
    // place of a password.
    EXPECT_FALSE(rowActionEnabled(accounts(), c, 0, DelegatedAccountDelegate::kResend));
    EXPECT_TRUE(rowActionEnabled(accounts(), c, 0, DelegatedAccountDelegate::kShow));
    EXPECT_EQ(rowActionToolTip(accounts(), c, 0, DelegatedAccountDelegate::kResend),
              QStringLiteral("Resend unavailable (no email on this legacy account)"));

    press(c, DelegatedAccountDelegate::kShow);
    auto* d = waitForDialog<UadCredentialsDialog>();
    ASSERT_TRUE(d);
    EXPECT_EQ(textOf(d, QStringLiteral("cred_value_email")), QStringLiteral("Not set (legacy account)"));
    EXPECT_EQ(textOf(d, QStringLiteral("cred_value_password")), DelegatedAccount::kPasswordMask);
    EXPECT_TRUE(d->banner()->text().startsWith(QStringLiteral("This account predates email sign-in")));
}

TEST(UadCredentials, TheBannerAndPasswordRowFollowTheMailResult)
{
    LocaleProvider locale;
    DelegatedAccount issued;
    issued.username = QStringLiteral("Sara");
    issued.email = QStringLiteral("sara@kiv.test");
    issued.pillarAccess = {{Pillar::system, AccountType::viewer}};
    issued.displayPassword = QStringLiteral("Abc23456xy");
    // Differs from `issued` only in holding the mask, as an account does when its plain password
    // is no longer at hand.
    DelegatedAccount readBack = issued;
    readBack.displayPassword = DelegatedAccount::kPasswordMask;
    struct Case {
        const char* name;
        DelegatedAccount account;
        std::optional<MailDispatchResult> mail;
        const char* rowLabel;  // none: no password row
        const char* bannerStart;
    };
    // The mail result has three states: delivered, failed, and absent when no mail was sent just
    // now. Only delivery removes the password row; after a failure the row is needed to pass the
    // password on. With no result the row shows whatever the account holds, plain text or mask.
    const Case cases[] = {
        {"delivered", issued, MailDispatchResult::success(), nullptr, "Credentials were emailed to sara@kiv.test."},
        {"not delivered", issued, MailDispatchResult::failure(QStringLiteral("Connection refused")), "Abc23456xy",
         "The email was NOT delivered (Connection refused)."},
        {"later in this run", issued, std::nullopt, "Abc23456xy", "Passwords are stored hashed"},
        {"read back", readBack, std::nullopt, "••••••••••", "Passwords are stored hashed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UadCredentialsDialog d(locale, c.account, c.mail, nullptr);
        auto* row = d.findChild<QLabel*>(QStringLiteral("cred_value_password"));
        EXPECT_EQ(row != nullptr, c.rowLabel != nullptr);
        // Guards the dereference: when a row is missing or unexpected, the check above has already
        // failed and the loop moves on to the next case.
        if (row && c.rowLabel)
            EXPECT_EQ(row->text(), QString::fromUtf8(c.rowLabel));
        EXPECT_TRUE(d.banner()->text().startsWith(QString::fromUtf8(c.bannerStart))) << d.banner()->text().toStdString();
    }
    // Collects the row captions in the order the dialog holds them, picked out by their "role"
    // property. The lambda runs at once, so its dialog is gone before the comparison.
    const std::vector<QString> labels = [&] {
        UadCredentialsDialog d(locale, issued, std::nullopt, nullptr);
        std::vector<QString> out;
        for (QLabel* l : d.findChildren<QLabel*>())
            if (l->property("role").toString() == QLatin1String("titleSmall"))
                out.push_back(l->text());
        return out;
    }();
    EXPECT_EQ(labels, (std::vector<QString>{"Name:", "Sign-in email:", "Temporary password:"}));
}

TEST_F(UadScreenTest, TheKeysReachTheCardsAndAdjustTheCurrentAccount)
{
    start({owner()}, {editor(QStringLiteral("Sara")), viewer(QStringLiteral("Omar"))});
    RbacSession::setActiveUser(owner());
    openScreen();
    const QStringList chain = walkFocusChain(findByKey(screen, QStringLiteral("uad_approvals")), true);
    EXPECT_TRUE(chain.contains(QStringLiteral("uad_accounts"))) << chain.join(',').toStdString();
    accounts()->setFocus(Qt::TabFocusReason);
    // Starts from a known row, so that Down moves from row 0 to row 1.
    accounts()->setCurrentIndex(accounts()->model()->index(0, 0));
    QTest::keyClick(accounts(), Qt::Key_Down);
    // The name is read from the model, so the test does not depend on whether Sara or Omar is
    // listed first.
    const QString second = accounts()->currentIndex().data().toString();
    QTest::keyClick(accounts(), Qt::Key_Space);
    auto* d = waitForDialog<AdjustAuthorityDialog>();
    ASSERT_TRUE(d);
    EXPECT_TRUE(visibleTexts(d).join('|').contains(second)) << second.toStdString();
}

TEST_F(UadScreenTest, TheApprovalsButtonFollowsThePendingCountLive)
{
    start({owner()});
    RbacSession::setActiveUser(owner());
    openScreen();
    auto* approvals = findByKey<QPushButton>(screen, QStringLiteral("uad_approvals"));
    // With nothing pending the button carries no number at all, not "(0)".
    ASSERT_TRUE(waitUntil([&] { return approvals->text() == QStringLiteral("Approvals"); }));
    // Writes straight to the preferences, behind the service's back. The service learns of the two
    // requests only through the reload below, and the button must follow without the screen being
    // reopened.
    Preferences::instance().setString(
        ApprovalService::kPreferenceKey,
        QString::fromStdString(nlohmann::ordered_json::array({pendingRequest("r1"), pendingRequest("r2")}).dump()));
    sync(ApprovalService::instance().reloadFromPrefs());
    EXPECT_EQ(approvals->text(), QStringLiteral("Approvals (2)"));
    EXPECT_TRUE(approvals->property("pending").toBool());
    sync(ApprovalService::instance().reject(QStringLiteral("r1")));
    EXPECT_EQ(approvals->text(), QStringLiteral("Approvals (1)"));
}

TEST_F(UadScreenTest, ItsApprovalsLeaveTheRegistrysCorrectionsOut)
{
    start({owner()});
    RbacSession::setActiveUser(owner());
    // Offered the registry's two waiting corrections and their queue, as the home bell offers them.
    QObject registry;
    // The lambdas capture or point to `registry`, a local of this test, so the dialog is closed
    // before the test returns.
    openScreen([&registry] {
        ApprovalsDialogOptions options;
        options.showClientAdjustments = true;
        options.clientAdjustmentCount = [] { return 2; };
        options.clientAdjustmentsHolder = &registry;
        // Would build a label findable by its object name; finding none in the dialog shows that
        // the screen dropped the queue it was offered.
        options.makeCompactQueue = [] {
            auto* queue = new QLabel(QStringLiteral("queue"));
            queue->setObjectName(QStringLiteral("compact_queue"));
            return queue;
        };
        return options;
    });
    findByKey<QPushButton>(screen, QStringLiteral("uad_approvals"))->click();
    auto* dialog = waitForDialog<ApprovalsDialog>();
    ASSERT_TRUE(dialog);
    settle();
    EXPECT_FALSE(visibleTexts(dialog).contains(QStringLiteral("Clients Registry adjustments")));
    EXPECT_EQ(dialog->findChild<QWidget*>(QStringLiteral("compact_queue")), nullptr);
    dialog->reject();
    settle();
}

TEST_F(UadScreenTest, ResendShowsTheDeliveredCredentialsAndDeleteAsksFirst)
{
    // Created first because mailThrough() needs its port.
    SmtpSink sink(SmtpSink::Mode::plain);
    start({owner()}, {viewer(QStringLiteral("Sara")), viewer(QStringLiteral("Omar"))});
    mailThrough(sink.port());
    RbacSession::setActiveUser(owner());
    openScreen();

    press(card(QStringLiteral("Sara")), DelegatedAccountDelegate::kResend);
    auto* confirm = waitForDialog<ConfirmDialog>();
    ASSERT_TRUE(confirm);
    EXPECT_EQ(textOf(confirm, QStringLiteral("confirm_dialog_text")),
              QStringLiteral("A new password will be generated and emailed to sara@kiv.test. The current password stops "
                             "working immediately."));
    confirm->confirmButton()->click();
    auto* credentials = waitForDialog<UadCredentialsDialog>();
    ASSERT_TRUE(credentials);
    // No password row, because the mail was delivered; the table test above covers the other
    // outcomes.
    EXPECT_EQ(credentials->findChild<QLabel*>(QStringLiteral("cred_value_password")), nullptr);
    EXPECT_TRUE(credentials->banner()->text().startsWith(QStringLiteral("Credentials were emailed to sara@kiv.test.")));
    EXPECT_EQ(sink.messages().size(), 1u);
    // A row's copy button puts its value on the clipboard and says so for a second.
    click(credentials, QStringLiteral("cred_copy_email"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("sara@kiv.test"));
    // back() on an empty vector is undefined, so an empty list must stop the test here.
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().text, QStringLiteral("Sign-in email copied to clipboard"));
    EXPECT_EQ(messages.back().duration, std::chrono::milliseconds(1000));
    // Emptied so that the later wait for any message cannot be met by the copy notice.
    messages.clear();
    click(credentials, QStringLiteral("cred_close"));
    settle();

    // A confirmation closed from outside counts as no.
    press(card(QStringLiteral("Omar")), DelegatedAccountDelegate::kDelete);
    confirm = waitForDialog<ConfirmDialog>();
    ASSERT_TRUE(confirm);
    EXPECT_EQ(textOf(confirm, QStringLiteral("confirm_dialog_text")).section(QLatin1Char('\n'), 0, 0),
              QStringLiteral("Delete Omar (omar@kiv.test)?"));
    confirm->close();
    settle();
    EXPECT_EQ(rbac->delegatedAccounts().size(), 2u);

    // A refusal is shown as it stands.
    press(card(QStringLiteral("Omar")), DelegatedAccountDelegate::kDelete);
    confirm = waitForDialog<ConfirmDialog>();
    // The user changes while the confirmation is already open, so the owner check must happen when
    // the deletion runs, not only when the screen or dialog opens.
    RbacSession::setActiveUser(RbacSession::guest());
    confirm->confirmButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !messages.empty(); }));
    EXPECT_FALSE(messages.back().text.contains(QStringLiteral("Exception: ")));
    EXPECT_TRUE(messages.back().text.contains(QStringLiteral("requires Owner role"))) << messages.back().text.toStdString();
    EXPECT_EQ(rbac->delegatedAccounts().size(), 2u);

    // The refused deletion left Omar in place, so the same card can be pressed again as the owner.
    RbacSession::setActiveUser(owner());
    press(card(QStringLiteral("Omar")), DelegatedAccountDelegate::kDelete);
    confirm = waitForDialog<ConfirmDialog>();
    confirm->confirmButton()->click();
    ASSERT_TRUE(waitUntil([&] { return rbac->delegatedAccounts().size() == 1u; }));
    // Waited for separately from the account's removal, since the notice may come later. The
    // refusal is still in `messages`, so back() is valid and the text has to be compared.
    ASSERT_TRUE(waitUntil([&] { return messages.back().text == QStringLiteral("Account Omar deleted"); }));
    EXPECT_EQ(messages.back().colour, Toast::errorColor());
}
