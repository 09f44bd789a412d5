// The adjust authority dialog: the working copy's level changes, the slot rule, the hint when
// nothing would be granted, and keys the account may no longer hold.

#include "access_fixture.h"

#include "features/accounts/screens/uad_adjust_dialog.h"
#include "features/accounts/utils/authority_draft.h"
#include "widgets/kiv_segmented_slicer.h"

#include <QCheckBox>
#include <QPushButton>

using namespace kiv;
using namespace kiv::test;

namespace {

// These two give an expected level the type std::optional<AccountType>, so it can be passed to
// setLevel and compared with slotBlockedType's result in the same form.
std::optional<AccountType> none() { return std::nullopt; }
std::optional<AccountType> level(AccountType t) { return t; }

// Runs the dialog as its opener would, through the awaited call, and keeps what that call returns.
// A test drives the widgets between open() and the arrival of answer.
class AdjustDialog : public AccessTest {
protected:
    AdjustAuthorityDialog* open(const DelegatedAccount& a)
    {
        answer.reset();
        // The lambda captures nothing and takes what it needs as parameters. Parameters are copied
        // into the coroutine's frame, while captures would die with the temporary lambda at the
        // first suspension.
        detach([](AdjustDialog* t, DelegatedAccount a) -> QCoro::Task<void> {
            t->answer = co_await showAdjustAuthorityDialog(t->host.get(), *t->rbac, t->locale, a);
        }(this, a));
        AdjustAuthorityDialog* d = nullptr;
        // The pointer is taken once the dialog is visible. When the wait fails the test is marked
        // failed, but null is still returned.
        EXPECT_TRUE(waitUntil([&] { return (d = openDialog<AdjustAuthorityDialog>()) != nullptr; }));
        return d;
    }
    // A hidden footer reads as empty, so an empty result means that no hint is on screen, whatever
    // text the label still holds.
    static QString footer(AdjustAuthorityDialog* d)
    {
        auto* l = findByKey<QLabel>(d, QStringLiteral("adjust_footer"));
        return l->isVisible() ? l->text() : QString();
    }
    // A tap on the pillar's tab of the selector.
    static void tapPillar(AdjustAuthorityDialog* d, Pillar p)
    {
        auto* selector = findByKey<KivSegmentedSlicer>(d, QStringLiteral("adjust_pillar_selector"));
        const auto& pillars = AuthorityDraft::kPillars;
        // The pillar's place in kPillars serves as the segment number, so the selector has to list
        // its tabs in that same order.
        const int index = int(std::find(pillars.begin(), pillars.end(), p) - pillars.begin());
        QTest::mouseClick(selector, Qt::LeftButton, {}, selector->segmentRect(index).center().toPoint());
    }
    static bool canSave(AdjustAuthorityDialog* d) { return findByKey<QPushButton>(d, QStringLiteral("adjust_save"))->isEnabled(); }
    // Empty while the dialog is open, then true after a save and false after a cancel. Tests wait
    // for a value before they read it.
    std::optional<bool> answer;
};

}  // namespace

// Walks one draft through the level changes in turn; each step starts from the selection the one
// before left, so their order matters.
TEST(AuthorityDraftRules, LevelChangesOfferKeepOrDropThePillarsKeys)
{
    DelegatedAccount a;
    a.pillarAccess = {{Pillar::system, AccountType::editor}};
    a.grantedPermissions = {QStringLiteral("sys_generate_vouchers"), QStringLiteral("sys_view_logs")};
    AuthorityDraft draft(a);

    // The account holds nothing for clients, so there is no earlier choice to keep and both view
    // keys come selected.
    draft.setLevel(Pillar::clients, level(AccountType::viewer));  // from none: every offered key
    EXPECT_TRUE(draft.isSelected(QStringLiteral("cli_view_clients")));
    EXPECT_TRUE(draft.isSelected(QStringLiteral("cli_view_reports")));
    draft.setLevel(Pillar::clients, level(AccountType::editor));  // up to editor: all nine
    EXPECT_EQ(draft.offered(Pillar::clients).size(), 9);
    for (const QString& key : draft.offered(Pillar::clients))
        EXPECT_TRUE(draft.isSelected(key)) << key.toStdString();

    // Of the two system keys, sys_generate_vouchers is not offered to a viewer and drops out.
    // sys_view_logs survives, and because one key survived the other two view keys are not added.
    draft.setLevel(Pillar::system, level(AccountType::viewer));  // down: the kept view key only
    EXPECT_EQ(draft.effectivePerms().filter(QStringLiteral("sys_")), QStringList{QStringLiteral("sys_view_logs")});
    // Prepares the opposite case: sys_print_cards is left as the one selected system key, and a
    // viewer cannot hold it. The step down would leave nothing, so all the view keys are selected
    // instead.
    draft.setLevel(Pillar::system, level(AccountType::editor));
    draft.clearAll(Pillar::system);
    draft.setSelected(QStringLiteral("sys_print_cards"), true);
    draft.setLevel(Pillar::system, level(AccountType::viewer));  // no view key kept: all three
    EXPECT_EQ(draft.effectivePerms().filter(QStringLiteral("sys_")),
              (QStringList{"sys_view_dashboard", "sys_view_reports", "sys_view_logs"}));

    // Dropping the pillar also forgets its selection. The nine keys held as an editor do not
    // return with the later viewer level, which gives the two view keys as it did the first time.
    draft.setLevel(Pillar::clients, none());
    EXPECT_TRUE(draft.effectivePerms().filter(QStringLiteral("cli_")).isEmpty());
    EXPECT_FALSE(draft.isSelected(QStringLiteral("cli_view_clients")));
    draft.setLevel(Pillar::clients, level(AccountType::viewer));  // back: afresh
    EXPECT_EQ(draft.effectivePerms().filter(QStringLiteral("cli_")),
              (QStringList{"cli_view_clients", "cli_view_reports"}));
}

// The two numbers are the editors and viewers already counted. A block depends on the type the
// whole account would change to, not on the level of a single pillar.
TEST(AuthorityDraftRules, OnlyAChangeToAFullTypeIsSlotBlocked)
{
    DelegatedAccount viewerAccount;
    viewerAccount.pillarAccess = {{Pillar::clients, AccountType::viewer}};
    AuthorityDraft draft(viewerAccount);
    draft.setLevel(Pillar::clients, level(AccountType::editor));
    // The draft now makes a viewer into an editor. With three editors there is no room for a
    // fourth; with two the change takes the third slot and nothing is blocked.
    EXPECT_EQ(draft.slotBlockedType(3, 1), level(AccountType::editor));
    EXPECT_EQ(draft.slotBlockedType(2, 1), none());

    DelegatedAccount editorAccount;
    editorAccount.pillarAccess = {{Pillar::system, AccountType::editor}};
    AuthorityDraft kept(editorAccount);
    // A viewer level on a second pillar leaves the account an editor. It already fills one of the
    // three editor slots, so the full counts do not stand in its way.
    kept.setLevel(Pillar::finance, level(AccountType::viewer));
    EXPECT_EQ(kept.slotBlockedType(3, 3), none());  // still an editor
}

TEST_F(AdjustDialog, RaisingAViewerWithNoFreeEditorSlotCannotBeSaved)
{
    const DelegatedAccount sara = viewer(QStringLiteral("Sara"), Pillar::clients);
    // Sara is stored beside three editors, so the editor type is full while she is still a viewer.
    start({owner()}, {editor(QStringLiteral("A")), editor(QStringLiteral("B")), editor(QStringLiteral("C")), sara});
    RbacSession::setActiveUser(owner());
    AdjustAuthorityDialog* d = open(sara);
    EXPECT_EQ(textOf(d, QStringLiteral("adjust_title")), QStringLiteral("Adjust Authority - Sara"));
    tapPillar(d, Pillar::clients);
    // The dialog starts from the stored level, so the block seen below comes from the click and
    // not from the way it opened.
    EXPECT_TRUE(findByKey<QCheckBox>(d, QStringLiteral("adjust_level_clients_viewer"))->isChecked());
    click(d, QStringLiteral("adjust_level_clients_editor"));
    EXPECT_EQ(footer(d), QStringLiteral("No free Editor slot for this change."));
    EXPECT_FALSE(canSave(d));
    // Cancelling still answers the opener, with false, so the awaiting call ends after a blocked
    // change too.
    click(d, QStringLiteral("adjust_cancel"));
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(*answer);
}

TEST_F(AdjustDialog, WithAFreeSlotTheChangeIsSavedAndReported)
{
    const DelegatedAccount sara = viewer(QStringLiteral("Sara"), Pillar::clients);
    // The same set-up with one editor fewer: the change takes the third and last slot.
    start({owner()}, {editor(QStringLiteral("A")), editor(QStringLiteral("B")), sara});
    RbacSession::setActiveUser(owner());
    AdjustAuthorityDialog* d = open(sara);
    tapPillar(d, Pillar::clients);
    EXPECT_EQ(d->selectedPillar(), Pillar::clients);
    // The selector takes its theme from the selected pillar, so this shows that the tap reached
    // the look as well as the selection.
    EXPECT_EQ(findByKey<KivSegmentedSlicer>(d, QStringLiteral("adjust_pillar_selector"))->theme(),
              KivSlicerTheme::royalBlue);
    click(d, QStringLiteral("adjust_level_clients_editor"));
    EXPECT_TRUE(footer(d).isEmpty());
    // Raising the level ticked all nine client keys, so this leaves eight.
    click(d, QStringLiteral("adjust_perm_cli_return_cards"));  // untick one
    // A level set on another tab is saved together with this one.
    tapPillar(d, Pillar::finance);
    click(d, QStringLiteral("adjust_level_finance_viewer"));
    // Going back shows that the unticked key is held in the draft and is not ticked afresh when a
    // tab is drawn again.
    tapPillar(d, Pillar::clients);
    EXPECT_FALSE(findByKey<QCheckBox>(d, QStringLiteral("adjust_perm_cli_return_cards"))->isChecked());
    click(d, QStringLiteral("adjust_save"));
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_TRUE(*answer);
    EXPECT_EQ(messageTexts(), QStringList{QStringLiteral("Authority updated for Sara")});
    // Sara was stored last and an update keeps her place, so back() is her record.
    const DelegatedAccount saved = rbac->delegatedAccounts().back();
    EXPECT_EQ(saved.accountType(), AccountType::editor);
    EXPECT_EQ(saved.pillarAccess, (PillarAccess{{Pillar::clients, AccountType::editor}, {Pillar::finance, AccountType::viewer}}));
    // Eight client keys, which is nine less the unticked one, and the two view keys that came with
    // the finance viewer level.
    EXPECT_EQ(saved.grantedPermissions.size(), 10);
    EXPECT_FALSE(saved.grantedPermissions.contains(QStringLiteral("cli_return_cards")));
}

TEST_F(AdjustDialog, NothingGrantedShowsTheHintAndDroppedKeysAreNeverSaved)
{
    // One key of each kind: sys_view_logs fits the account, sys_generate_vouchers is beyond a
    // viewer, and cli_view_clients belongs to a pillar it does not hold.
    DelegatedAccount sara = account(QStringLiteral("Sara"), QStringLiteral("sara@kiv.test"),
                                    {{Pillar::system, AccountType::viewer}},
                                    QStringList{"sys_view_logs", "sys_generate_vouchers", "cli_view_clients"});
    start({owner()}, {sara});
    RbacSession::setActiveUser(owner());
    AdjustAuthorityDialog* d = open(sara);
    // The two keys that do not fit are already left out on opening, before anything is clicked.
    EXPECT_EQ(d->draft().effectivePerms(), QStringList{QStringLiteral("sys_view_logs")});

    // The level stays viewer here but has no key left, which is refused just as having no pillar
    // is.
    click(d, QStringLiteral("adjust_clear_all_system"));
    EXPECT_EQ(footer(d), QStringLiteral("Grant access to at least one pillar with at least one permission."));
    EXPECT_FALSE(canSave(d));
    // With no level there are no keys to choose from, so the select-all button goes too; it still
    // exists and is merely hidden.
    click(d, QStringLiteral("adjust_level_system_none"));
    EXPECT_FALSE(findByKey<QWidget>(d, QStringLiteral("adjust_select_all_system"))->isVisible());
    EXPECT_FALSE(canSave(d));
    // Coming from none, the level selects all three view keys again, which makes the draft fit to
    // save without a single tile being ticked.
    click(d, QStringLiteral("adjust_level_system_viewer"));
    EXPECT_TRUE(canSave(d));
    click(d, QStringLiteral("adjust_save"));
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    // The saved list is the draft's effective keys. The two misfits from the stored record are
    // gone from it, not just hidden in the dialog.
    EXPECT_EQ(rbac->delegatedAccounts().front().grantedPermissions,
              (QStringList{"sys_view_dashboard", "sys_view_reports", "sys_view_logs"}));
}
