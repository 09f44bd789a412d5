// The mail settings dialog over the secure store: its defaults, the port that follows the
// security, the order of its checks, what a save stores, removing, and a test message that
// reaches the SMTP sink.

#include "access_fixture.h"
#include "support/focus_chain.h"

#include "features/mail/screens/email_settings_dialog.h"
#include "support/smtp/smtp_sink.h"

#include <QComboBox>

using namespace kiv;
using namespace kiv::test;

namespace {

// Each test seeds its users with start(), then calls open(); the helpers work on the dialog that
// open() leaves in `dialog`, so none of them may run before it. Values go in and out through
// widget keys such as "smtp_port", and what a save really wrote is read from accessStore(), not
// from the form.
class MailSettingsDialog : public AccessTest {
protected:
    // The dialog fetches the stored settings after it is built, so this returns only once loading
    // is over and the fields can be read or typed into. EXPECT is used because a gtest ASSERT
    // can't leave a function that returns a value; after a timeout the test goes on with the
    // failure recorded.
    EmailSettingsDialog* open()
    {
        dialog = new EmailSettingsDialog(*rbac, locale, host.get());
        dialog->show();
        EXPECT_TRUE(waitUntil([&] { return !dialog->isLoading(); }));
        return dialog;
    }
    QString field(const char* key) const { return findByKey<QLineEdit>(dialog, QString::fromLatin1(key))->text(); }
    void set(const char* key, const QString& text) { type(dialog, QString::fromLatin1(key), text); }
    QComboBox* security() const { return findByKey<QComboBox>(dialog, QStringLiteral("smtp_security")); }
    // Clicks and then waits up to ten seconds for the dialog to be idle, so the banner can be read
    // on the next line whether the checks refused the click or the store was written. A test that
    // wants to see the busy state must use click() itself.
    void press(const char* key)
    {
        click(dialog, QString::fromLatin1(key));
        EXPECT_TRUE(waitUntil([&] { return !dialog->isBusy(); }, 10000));
    }
    // A missing key comes back as an empty string, the same as a stored empty value. Tests that
    // mean "not stored" therefore ask values().contains() instead.
    QString stored(const QString& key) const { return accessStore().values().value(key); }

    EmailSettingsDialog* dialog = nullptr;
};

}  // namespace

TEST_F(MailSettingsDialog, OpensOnTheDefaultsAndThePortFollowsOnlyADefaultPort)
{
    start({owner()});
    open();
    EXPECT_EQ(field("smtp_port"), QStringLiteral("587"));
    EXPECT_EQ(security()->currentText(), smtpSecurityLabel(SmtpSecurity::startTls));
    EXPECT_EQ(field("smtp_sender_name"), QStringLiteral("Kiv"));
    EXPECT_EQ(textOf(dialog, QStringLiteral("smtp_password_label")), QStringLiteral("Password / app password"));

    // The field still holds 587, the default for STARTTLS, so the new security may replace it with
    // its own default, 465.
    security()->setCurrentIndex(0);  // SSL / TLS
    EXPECT_EQ(field("smtp_port"), QStringLiteral("465"));
    set("smtp_port", QStringLiteral("2525"));
    // 2525 is no security's default, so it counts as the user's choice and going back to the
    // second entry leaves it alone.
    security()->setCurrentIndex(1);
    EXPECT_EQ(field("smtp_port"), QStringLiteral("2525"));
}

// All rows run in one dialog, and each sets the four fields again before saving. A row gets one
// step further than the check it follows, so the banner shows which check comes first.
TEST_F(MailSettingsDialog, ChecksInOrderAndSavesNothingOnAnError)
{
    start({owner()});
    open();
    struct Case {
        const char* host;
        const char* port;
        const char* user;
        const char* sender;
        const char* error;
    };
    // The first row has a blank host, port 0 and no sender, yet only the host is reported. 0 and
    // 70000 lie on either side of the range 1 to 65535, and "noreply@kiv" fails for want of a dot
    // in its domain. In the last row the username stands in for the empty sender, which passes
    // that check and leaves the missing password as the error.
    const Case cases[] = {
        {" ", "0", "", "", "SMTP host is required."},
        {"smtp.kiv.test", "0", "", "", "Port must be between 1 and 65535."},
        {"smtp.kiv.test", "70000", "", "", "Port must be between 1 and 65535."},
        {"smtp.kiv.test", "587", "", "", "A valid sender email address is required."},
        {"smtp.kiv.test", "587", "", "noreply@kiv", "A valid sender email address is required."},
        {"smtp.kiv.test", "587", "mailer@kiv.test", "", "Enter the SMTP password for this username."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        set("smtp_host", QString::fromLatin1(c.host));
        set("smtp_port", QString::fromLatin1(c.port));
        set("smtp_user", QString::fromLatin1(c.user));
        set("smtp_sender_email", QString::fromLatin1(c.sender));
        press("smtp_save");
        EXPECT_EQ(dialog->bannerText(), QString::fromLatin1(c.error));
        EXPECT_FALSE(dialog->bannerSuccess());
    }
    // Five of the refused saves had a usable host in the form, so a save that wrote fields before
    // finishing its checks would leave this key behind.
    EXPECT_FALSE(accessStore().values().contains(SecureStorageService::kSmtpHost));
}

TEST_F(MailSettingsDialog, TheSenderFallsBackToTheUsernameABlankPasswordKeepsTheStoredOneAndRemoveClears)
{
    start({owner()});
    open();
    set("smtp_host", QStringLiteral(" smtp.kiv.test "));
    set("smtp_user", QStringLiteral("mailer@kiv.test"));
    set("smtp_password", QStringLiteral("app-pass-1"));
    set("smtp_sender_name", QStringLiteral("  "));
    // The sender address was never typed and the sender name is two blanks, so this one save
    // covers both fallbacks: the username as the address and "Kiv" as the name. The host loses its
    // outer blanks on the way to the store.
    press("smtp_save");
    EXPECT_EQ(dialog->bannerText(), QStringLiteral("Email settings saved securely."));
    EXPECT_TRUE(dialog->bannerSuccess());
    EXPECT_EQ(stored(SecureStorageService::kSmtpHost), QStringLiteral("smtp.kiv.test"));
    EXPECT_EQ(stored(SecureStorageService::kSmtpFromAddress), QStringLiteral("mailer@kiv.test"));
    EXPECT_EQ(stored(SecureStorageService::kSmtpFromName), QStringLiteral("Kiv"));
    EXPECT_EQ(stored(SecureStorageService::kSmtpPassword), QStringLiteral("app-pass-1"));
    // After a save the password is no longer in the form; only the label tells that one is stored.
    EXPECT_TRUE(field("smtp_password").isEmpty());
    EXPECT_EQ(textOf(dialog, QStringLiteral("smtp_password_label")),
              QStringLiteral("Password (saved - leave blank to keep)"));

    // The password field is now blank while a username is set. That was an error when nothing was
    // stored; with a stored password it means "keep it".
    press("smtp_save");
    EXPECT_TRUE(dialog->bannerSuccess());
    EXPECT_EQ(stored(SecureStorageService::kSmtpPassword), QStringLiteral("app-pass-1"));

    // Two changes that are not saved, made to see what removing leaves in the form. The switch to
    // the first entry also moves the port from 587 to 465.
    security()->setCurrentIndex(0);
    set("smtp_sender_name", QStringLiteral("Kiv Hotspot"));
    press("smtp_remove");
    EXPECT_EQ(dialog->bannerText(), QStringLiteral("Email settings removed. Credentials will not be emailed."));
    EXPECT_FALSE(accessStore().values().contains(SecureStorageService::kSmtpHost));
    EXPECT_FALSE(accessStore().values().contains(SecureStorageService::kSmtpPassword));
    EXPECT_TRUE(field("smtp_host").isEmpty());
    EXPECT_TRUE(field("smtp_user").isEmpty());
    // Removing empties the host and the username but leaves port, sender name and security as they
    // stood in the form, not as they were last saved.
    EXPECT_EQ(field("smtp_port"), QStringLiteral("465"));
    EXPECT_EQ(field("smtp_sender_name"), QStringLiteral("Kiv Hotspot"));
    EXPECT_EQ(security()->currentIndex(), 0);
    EXPECT_EQ(textOf(dialog, QStringLiteral("smtp_password_label")), QStringLiteral("Password / app password"));
}

TEST_F(MailSettingsDialog, SaveAndSendTestReachesTheSinkAtTheOwnersAddress)
{
    SmtpSink sink(SmtpSink::Mode::plain);
    start({owner()});
    // The test message goes to the active user's address, so the owner has to be active before the
    // button is pressed.
    RbacSession::setActiveUser(owner());
    open();
    set("smtp_host", QStringLiteral("127.0.0.1"));
    set("smtp_port", QString::number(sink.port()));
    // The sink runs in plain mode, so encryption has to be off. The port typed just before stays,
    // as long as it is not one of the default ports.
    security()->setCurrentIndex(2);  // none
    set("smtp_sender_email", QStringLiteral("noreply@kiv.test"));
    // click() and not press(), which would wait for the end of the send and miss the busy state
    // checked next.
    click(dialog, QStringLiteral("smtp_test"));
    // While busy: every field and action off, Save a small circle instead of its text.
    EXPECT_TRUE(dialog->isBusy());
    for (const char* key : {"smtp_host", "smtp_security", "smtp_remove", "smtp_close", "smtp_test", "smtp_save"})
        EXPECT_FALSE(findByKey<QWidget>(dialog, QString::fromLatin1(key))->isEnabled()) << key;
    EXPECT_TRUE(showsBusyCircle(dialog, QStringLiteral("smtp_save")));
    ASSERT_TRUE(waitUntil([&] { return !dialog->isBusy(); }, 10000));
    EXPECT_FALSE(showsBusyCircle(dialog, QStringLiteral("smtp_save")));
    EXPECT_EQ(textOf(dialog, QStringLiteral("smtp_save")), QStringLiteral("Save"));
    EXPECT_EQ(dialog->bannerText(), QStringLiteral("Test email sent to ali@kiv.test."));
    EXPECT_TRUE(dialog->bannerSuccess());
    const auto mails = sink.messages();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails.front()["rcpt_tos"], nlohmann::json::array({"ali@kiv.test"}));
    EXPECT_EQ(mails.front()["mail_from"], "noreply@kiv.test");

    // No owner address: the sender address just saved.
    RbacSession::setActiveUser(owner(QStringLiteral("Ali"), QString()));
    // Nothing is typed again: the form still holds the values of the first send, and with no owner
    // address the sender becomes the recipient.
    press("smtp_test");
    EXPECT_EQ(dialog->bannerText(), QStringLiteral("Test email sent to noreply@kiv.test."));
    ASSERT_EQ(sink.messages().size(), 2u);
}

TEST_F(MailSettingsDialog, TabWalksTheFieldsInReadingOrderToSaveBothWays)
{
    start({owner()});
    // The expected order is the same for both languages: the chain follows the order of reading,
    // whichever side the text starts from.
    for (const char* lang : {"en", "ar"}) {
        SCOPED_TRACE(lang);
        AppLook look;
        AppLook::use(locale, QString::fromLatin1(lang));
        open();
        expectFocusChain(dialog, {QStringLiteral("smtp_host"), QStringLiteral("smtp_port"), QStringLiteral("smtp_security"),
                                  QStringLiteral("smtp_user"), QStringLiteral("smtp_password"), QStringLiteral("smtp_sender_name"),
                                  QStringLiteral("smtp_sender_email"), QStringLiteral("smtp_save")});
        // The dialog goes before `look` leaves the loop body, and the pointer is cleared so that
        // it never names a deleted dialog until open() sets it again.
        delete dialog;
        dialog = nullptr;
        settle();
    }
}
