// The create form of a delegated account: what it offers for each pillar and type, the slots,
// the refusal of a full type and the result handed to the opener.

#include "access_fixture.h"
#include "support/focus_chain.h"

#include "features/accounts/screens/create_account_dialog.h"
#include "support/smtp/smtp_sink.h"

#include <QCheckBox>
#include <QPushButton>

using namespace kiv;
using namespace kiv::test;

namespace {

// Opens the form over the host and collects what it hands to its opener. Tests read the form
// through its visible widgets and change it through clicks, typed text or choosePillar.
class CreateAccountDialogTest : public AccessTest {
protected:
    // Clears the results of an earlier opening, so a test may open the form more than once. The
    // callback writes into this fixture, and settle lets the form finish laying itself out before
    // it is read.
    CreateAccountDialog* open()
    {
        results.clear();
        dialog = openCreateAccountDialog(host.get(), *rbac, locale,
                                         [this](const DelegateIssueResult& r) { results.push_back(r); });
        settle();
        return dialog;
    }
    // The permission tiles shown, in their order.
    QStringList tiles() const
    {
        QStringList out;
        // Hidden boxes are left out, as tiles of another pillar or type may still be children of
        // the dialog. mid(12) cuts the prefix "create_perm_", so create_perm_sys_view_logs is
        // listed as sys_view_logs.
        for (QCheckBox* box : dialog->findChildren<QCheckBox*>())
            if (box->objectName().startsWith(QStringLiteral("create_perm_")) && box->isVisible())
                out << box->objectName().mid(12);
        return out;
    }
    // Uses the same filter and order as tiles(), so the two lists are equal exactly when each
    // shown tile is ticked.
    QStringList ticked() const
    {
        QStringList out;
        for (QCheckBox* box : dialog->findChildren<QCheckBox*>())
            if (box->objectName().startsWith(QStringLiteral("create_perm_")) && box->isVisible() && box->isChecked())
                out << box->objectName().mid(12);
        return out;
    }
    // The key ends in the type's name, as in create_type_editor.
    QPushButton* tile(AccountType type) const
    {
        return findByKey<QPushButton>(dialog, QStringLiteral("create_type_") + accountTypeName(type));
    }
    bool canCreate() const { return findByKey<QPushButton>(dialog, QStringLiteral("create_submit"))->isEnabled(); }
    // The spaces around both entries are deliberate: a created account has to come out trimmed,
    // while a refused form has to keep the text as it was typed.
    void fillPerson()
    {
        type(dialog, QStringLiteral("create_name"), QStringLiteral("  Huda Saleh "));
        type(dialog, QStringLiteral("create_email"), QStringLiteral("  huda@kiv.test "));
    }

    CreateAccountDialog* dialog = nullptr;
    std::vector<DelegateIssueResult> results;
};

}  // namespace

TEST_F(CreateAccountDialogTest, OpensOnFourStepsWithTheEditorChosenAndChecksTheAddress)
{
    start({owner()});
    RbacSession::setActiveUser(owner());
    open();
    // Both steps exist as widgets and differ only in being shown, so the test is on visibility and
    // not on whether they are found.
    EXPECT_TRUE(findByKey<QWidget>(dialog, QStringLiteral("create_step_4"))->isVisible());
    EXPECT_FALSE(findByKey<QWidget>(dialog, QStringLiteral("create_step_5"))->isVisible());
    EXPECT_TRUE(tile(AccountType::editor)->isChecked());
    EXPECT_FALSE(tile(AccountType::viewer)->isChecked());
    // No account is stored, so all three editor slots are free.
    EXPECT_TRUE(tile(AccountType::editor)->text().endsWith(QStringLiteral("3 slot(s) remaining")));
    EXPECT_FALSE(canCreate());

    auto* error = findByKey<QLabel>(dialog, QStringLiteral("create_email_error"));
    EXPECT_FALSE(error->isVisible());
    // The domain has no dot, which is enough for the address to be refused. The error appears
    // while typing, without a press on create.
    type(dialog, QStringLiteral("create_email"), QStringLiteral("huda@kiv"));
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), QStringLiteral("Enter a valid email address"));
    // Replaces the bad address with one that has spaces around it. The error goes, so the spaces
    // are not counted against it.
    fillPerson();
    EXPECT_FALSE(error->isVisible());
    EXPECT_FALSE(canCreate());  // no pillar yet
    dialog->choosePillar(Pillar::finance);
    EXPECT_TRUE(canCreate());
    // A name of spaces alone counts as empty and takes back the permission to create, although the
    // other entries are still complete.
    type(dialog, QStringLiteral("create_name"), QStringLiteral("   "));
    EXPECT_FALSE(canCreate());
}

TEST_F(CreateAccountDialogTest, AllPillarsMakesAViewerOfEveryViewKeyAndKeepsTheTypeAfterwards)
{
    start({owner()});
    open();
    // The editor is the type chosen on opening, so picking all pillars has to change it to viewer
    // by itself.
    dialog->choosePillar(Pillar::all);
    EXPECT_EQ(dialog->accountType(), AccountType::viewer);
    // No editor is stored, yet the tile is disabled and reads as full: with all pillars the editor
    // type is not on offer, whatever the count.
    EXPECT_FALSE(tile(AccountType::editor)->isEnabled());
    EXPECT_TRUE(tile(AccountType::editor)->text().endsWith(QStringLiteral("All slots used")));
    // Three system, two client and two finance keys, in the order of the pillars. They come ticked
    // without a click.
    const QStringList views{"sys_view_dashboard", "sys_view_reports", "sys_view_logs", "cli_view_clients",
                            "cli_view_reports", "fin_view_financials", "fin_view_analytics"};
    EXPECT_EQ(tiles(), views);
    EXPECT_EQ(ticked(), views);

    // Narrowing to one pillar reduces the keys to its own three but does not bring the editor
    // back; the type stays as the wider choice left it.
    dialog->choosePillar(Pillar::system);
    EXPECT_EQ(dialog->accountType(), AccountType::viewer);
    EXPECT_EQ(ticked(), (QStringList{"sys_view_dashboard", "sys_view_reports", "sys_view_logs"}));
}

TEST_F(CreateAccountDialogTest, ASystemEditorGroupsItsFourteenKeysAndClearAllDisablesCreate)
{
    start({owner()});
    open();
    fillPerson();
    dialog->choosePillar(Pillar::system);
    // Pressing the type tile leaves the form an editor whether or not it already was one, and the
    // full set of keys comes ticked.
    tile(AccountType::editor)->click();
    EXPECT_EQ(ticked(), tiles());
    // Operate 8, then the critical 3, then view only 3.
    EXPECT_EQ(tiles(), (QStringList{"sys_generate_vouchers", "sys_print_cards", "sys_delete_inventory",
                                    "sys_manage_templates", "sys_create_backups", "sys_access_router",
                                    "sys_kick_sessions", "sys_modify_settings", "sys_delete_backups",
                                    "sys_delete_templates", "sys_delete_router_settings", "sys_view_dashboard",
                                    "sys_view_reports", "sys_view_logs"}));
    // Group titles carry no key of their own, so they are recognised by their role property.
    // Hidden ones are skipped for the same reason as hidden tiles.
    QStringList headers;
    for (QLabel* l : dialog->findChildren<QLabel*>())
        if (l->property("role").toString() == QLatin1String("groupTitle") && l->isVisible())
            headers << l->text();
    EXPECT_EQ(headers, (QStringList{"Operate", "Critical - needs Owner approval", "View only"}));

    // Clearing empties the selection but leaves the person, pillar and type in place, so the
    // missing keys alone disable create, and selecting all enables it again.
    click(dialog, QStringLiteral("create_clear_all"));
    settle();
    EXPECT_TRUE(ticked().isEmpty());
    EXPECT_FALSE(canCreate());
    click(dialog, QStringLiteral("create_select_all"));
    settle();
    EXPECT_EQ(ticked().size(), 14);
    EXPECT_TRUE(canCreate());
}

TEST_F(CreateAccountDialogTest, WithThreeEditorsTheRefusalIsShownAndTheEntriesStay)
{
    // Three stored editors fill the type before the form opens.
    start({owner()}, {editor(QStringLiteral("A")), editor(QStringLiteral("B")), editor(QStringLiteral("C"))});
    RbacSession::setActiveUser(owner());
    open();
    fillPerson();
    dialog->choosePillar(Pillar::clients);
    // The tile cannot be pressed, but the choice made on opening is not moved to viewer. Create
    // therefore stays enabled, and the refusal comes when the form is submitted.
    EXPECT_FALSE(tile(AccountType::editor)->isEnabled());
    EXPECT_TRUE(tile(AccountType::editor)->isChecked());  // still the chosen type
    EXPECT_TRUE(tile(AccountType::editor)->text().endsWith(QStringLiteral("All slots used")));
    click(dialog, QStringLiteral("create_submit"));
    ASSERT_TRUE(waitUntil([&] { return !messages.empty(); }));
    EXPECT_EQ(messageTexts(), QStringList{QStringLiteral("Maximum 3 editor accounts reached.")});
    // A refusal ends the submitting state, so the user can change the entries and try again.
    EXPECT_FALSE(dialog->isSubmitting());
    // Still with its spaces: trimming applies to the account that is made and not to the field.
    EXPECT_EQ(findByKey<QLineEdit>(dialog, QStringLiteral("create_name"))->text(), QStringLiteral("  Huda Saleh "));
    EXPECT_EQ(dialog->pillar(), std::optional<Pillar>(Pillar::clients));
    // All nine client keys an editor can hold are still ticked after the refusal.
    EXPECT_EQ(ticked().size(), 9);
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(rbac->delegatedAccounts().size(), 3u);
}

TEST_F(CreateAccountDialogTest, ACreatedAccountIsHandedOverOnceWithItsMailResult)
{
    SmtpSink sink(SmtpSink::Mode::plain);
    start({owner()});
    // Comes after start, because the mail settings are saved through the provider, and takes the
    // port on which the sink is listening.
    mailThrough(sink.port());
    RbacSession::setActiveUser(owner());
    // Every log line of the create, to look for the temporary password in.
    static QStringList logLines;
    // The list is static because the message handler is a plain function pointer, so its lambda
    // can capture nothing. It is emptied here in case the test runs more than once in a process.
    logLines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& line) { logLines << line; });
    open();
    fillPerson();
    dialog->choosePillar(Pillar::finance);
    click(dialog, QStringLiteral("create_submit"));
    // The click returns before the account is made, so the busy state can be checked at once,
    // before the event loop runs again.
    EXPECT_TRUE(dialog->isSubmitting());
    EXPECT_TRUE(showsBusyCircle(dialog, QStringLiteral("create_submit")));
    // The form cannot be cancelled while the account is being made and its mail sent.
    EXPECT_FALSE(findByKey<QPushButton>(dialog, QStringLiteral("create_cancel"))->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !results.empty(); }, 10000));
    dialog->submit();  // a second press while the form stays submitting does nothing
    settle();
    // The extra submit came after the first result. One result, one mail and one stored account
    // together show that it started no second run.
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results.front().mail.ok) << results.front().mail.message.toStdString();
    // Both entries were typed with spaces around them and arrive trimmed.
    EXPECT_EQ(results.front().account.email, QStringLiteral("huda@kiv.test"));
    EXPECT_EQ(results.front().account.username, QStringLiteral("Huda Saleh"));
    EXPECT_EQ(sink.messages().size(), 1u);
    EXPECT_EQ(rbac->delegatedAccounts().size(), 1u);
    qInstallMessageHandler(previous);
    // The result handed to the opener still carries the readable password. The loops below check
    // that neither the log lines nor the details of the audit trail contain it.
    const QString temporary = results.front().account.displayPassword;
    ASSERT_TRUE(results.front().account.isPasswordVisible());
    for (const QString& line : logLines)
        EXPECT_FALSE(line.contains(temporary)) << line.toStdString();
    for (const AuditLogEntry& entry : rbac->auditTrail())
        EXPECT_FALSE(entry.details.contains(temporary)) << entry.details.toStdString();
}

TEST_F(CreateAccountDialogTest, TabWalksTheStepsInReadingOrderBothWays)
{
    start({owner()});
    RbacSession::setActiveUser(owner());
    // English runs left to right and Arabic right to left. The chain follows the steps and not the
    // screen side, so the same list of keys is expected for both.
    for (const char* lang : {"en", "ar"}) {
        SCOPED_TRACE(lang);
        AppLook look;
        AppLook::use(locale, QString::fromLatin1(lang));
        CreateAccountDialog* d = open();
        ASSERT_TRUE(d);
        // Create stays disabled (out of the chain) until the form is complete.
        expectFocusChain(d, {QStringLiteral("create_name"), QStringLiteral("create_email"), QStringLiteral("create_pillar"),
                             QStringLiteral("create_type_editor"), QStringLiteral("create_type_viewer"), QStringLiteral("create_cancel")});
        // Closes this form before the language changes, so that the next round builds a new one.
        d->reject();
        settle();
    }
}
