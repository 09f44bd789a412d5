// Credential mail: the stored settings, the messages as a real mail server (aiosmtpd) decodes
// them, and the SMTP dialogue's failures against a scripted peer.

#include "core/network/smtp_client.h"
#include "core/security/memory_secure_store.h"
#include "core/security/secure_storage_service.h"
#include "features/mail/services/smtp_delegate_mailer.h"
#include "support/routeros/test_certificates.h"
#include "support/smtp/scripted_smtp_peer.h"
#include "support/smtp/smtp_sink.h"
#include "support/test_helpers.h"

#include <gtest/gtest.h>

#include <QTest>

using namespace kiv;
using namespace kiv::test;
using namespace std::chrono_literals;

namespace {

// Sends credential and test mail through SmtpDelegateMailer, and in one test through SmtpClient
// directly, and checks what the other end receives. Settings go through the shared in-memory
// secure store: configure() saves them, and each send reads them back, so a second mailer sees
// them too. SmtpSink stands for a working server and returns decoded messages, while
// ScriptedSmtpPeer records raw commands and can answer wrongly, stay silent or hang up. Sends
// report failure through MailDispatchResult, so the tests compare its text as well as its ok flag.
const QString kUser = QStringLiteral("mailer@kiv.test");
// The space and the accented letter make encoding mistakes show: the letter takes two bytes in
// UTF-8, and it is those bytes that get base64-encoded during login.
const QString kPassword = QStringLiteral("S3cret pass\u00e9");
const QString kFrom = QStringLiteral("noreply@kiv.test");

MemorySecureStore& mailTestMemoryStore() { return static_cast<MemorySecureStore&>(SecureStore::instance()); }

// Falls back to dump() for a value that is not a string, so a null body shows up as "null" in a
// failed comparison instead of throwing from get().
std::string str(const nlohmann::json& j) { return j.is_string() ? j.get<std::string>() : j.dump(); }

class SmtpMail : public ::testing::Test {
protected:
    // The extra authority lets the mailer accept the test servers' certificates. A mailer built
    // without it must refuse them, which the untrusted certificate test relies on.
    SmtpMail()
    {
        mailer.setStepTimeout(3s);
        mailer.addCaCertificates({TestCertificates::authority()});
    }

    // Saves through the mailer instead of writing the store's keys, so the tests use the real save
    // path. Passing nullopt as the password keeps the one already stored. Nothing is sent here;
    // the next send picks the settings up.
    void configure(SmtpSecurity security, int port, const QString& user = kUser,
                   std::optional<QString> password = kPassword, const QString& fromName = QStringLiteral("Kiv Console"))
    {
        SmtpSettings s;
        // The blanks are deliberate input: a connection through these settings works only if
        // saving trims the host.
        s.host = QStringLiteral(" 127.0.0.1 ");
        s.port = port;
        s.security = security;
        s.username = user;
        s.fromName = fromName;
        s.fromAddress = kFrom;
        sync(mailer.saveSettings(s, password));
    }

    SmtpDelegateMailer mailer;
};

}  // namespace

TEST_F(SmtpMail, StoredSettingsReadWithTheirFallbacks)
{
    // An absent optional leaves its key out of the store, while QString() stores an empty entry;
    // for the sender name both end in the default.
    struct Case {
        const char* name;
        std::optional<QString> port, security, fromName;
        int wantPort;
        SmtpSecurity wantSecurity;
        QString wantFromName;
    };
    // A port that is missing or does not parse follows the security mode: "abc" with ssl gives
    // 465, and no port with no mode gives 587. Mode names match by exact case, so "SSL" is unknown
    // and becomes startTls, while its valid port 2525 is kept.
    const Case cases[] = {
        {"bad port with ssl", QStringLiteral("abc"), QStringLiteral("ssl"), QStringLiteral("Shop"), 465, SmtpSecurity::ssl,
         QStringLiteral("Shop")},
        {"no port with ssl", std::nullopt, QStringLiteral("ssl"), std::nullopt, 465, SmtpSecurity::ssl, QStringLiteral("Kiv")},
        {"nothing stored", std::nullopt, std::nullopt, QString(), 587, SmtpSecurity::startTls, QStringLiteral("Kiv")},
        {"security in another case", QStringLiteral("2525"), QStringLiteral("SSL"), std::nullopt, 2525,
         SmtpSecurity::startTls, QStringLiteral("Kiv")},
        {"none", QStringLiteral("25"), QStringLiteral("none"), std::nullopt, 25, SmtpSecurity::none, QStringLiteral("Kiv")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& values = mailTestMemoryStore().values();
        values.clear();
        // Host and sender address are present in every row, which keeps the settings usable; no
        // row stores a password, hence hasPassword is false.
        values[SecureStorageService::kSmtpHost] = QStringLiteral("smtp.example.com");
        values[SecureStorageService::kSmtpFromAddress] = kFrom;
        if (c.port)
            values[SecureStorageService::kSmtpPort] = *c.port;
        if (c.security)
            values[SecureStorageService::kSmtpSecurity] = *c.security;
        if (c.fromName)
            values[SecureStorageService::kSmtpFromName] = *c.fromName;
        const SmtpSettings s = sync(mailer.loadSettings());
        EXPECT_EQ(s.port, c.wantPort);
        EXPECT_EQ(s.security, c.wantSecurity);
        EXPECT_EQ(s.fromName, c.wantFromName);
        EXPECT_FALSE(s.hasPassword);
        EXPECT_TRUE(s.isUsable());
    }
}

TEST_F(SmtpMail, SavingTrimsAndKeepsTheStoredPasswordWhenNoneIsGiven)
{
    configure(SmtpSecurity::ssl, 465, QStringLiteral(" user "), QStringLiteral(" pw "));
    // A reference to the live map, so the checks after the second save and after clearSettings()
    // see the new state without fetching it again.
    auto& values = mailTestMemoryStore().values();
    EXPECT_EQ(values.value(SecureStorageService::kSmtpHost), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(values.value(SecureStorageService::kSmtpUser), QStringLiteral("user"));
    // Unlike the host and the user name, the password keeps its outer blanks, as they may be part
    // of it.
    EXPECT_EQ(values.value(SecureStorageService::kSmtpPassword), QStringLiteral(" pw "));
    EXPECT_EQ(values.value(SecureStorageService::kSmtpSecurity), QStringLiteral("ssl"));
    EXPECT_EQ(values.value(SecureStorageService::kSmtpPort), QStringLiteral("465"));
    // Saving without a password must not wipe the stored one; the other fields are written anew.
    configure(SmtpSecurity::none, 25, QStringLiteral("user"), std::nullopt);
    EXPECT_EQ(values.value(SecureStorageService::kSmtpPassword), QStringLiteral(" pw "));
    EXPECT_TRUE(sync(mailer.loadSettings()).hasPassword);

    sync(mailer.clearSettings());
    EXPECT_TRUE(values.isEmpty());
    EXPECT_FALSE(sync(mailer.isConfigured()));
}

TEST_F(SmtpMail, UnusableOrUnreadableSettingsFailWithoutAConnection)
{
    ScriptedSmtpPeer peer;
    // Port 0 makes the settings unusable, so the send stops with the configuration message before
    // any dialogue.
    configure(SmtpSecurity::none, 0);
    MailDispatchResult r = sync(mailer.sendTest(QStringLiteral("a@b.com")));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, QStringLiteral("Email delivery is not configured. Open Email Settings first."));

    configure(SmtpSecurity::none, peer.port());
    // Only the host entry fails to read. loadSettings() logs that and returns an empty host,
    // whereas sendTest() reports the failure in its result and logs the same text.
    mailTestMemoryStore().failReads(true, SecureStorageService::kSmtpHost);
    LogCapture log;
    EXPECT_EQ(sync(mailer.loadSettings()).host, QString());
    EXPECT_TRUE(log.contains(QStringLiteral("[DelegateMail] loadSettings failed: ")));
    r = sync(mailer.sendTest(QStringLiteral("a@b.com")));
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.message.isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("[DelegateMail] Send failed: ") + r.message));
    // The peer's real port was saved just before the second send, so this count shows that an
    // unreadable host stops the send before it dials.
    EXPECT_EQ(peer.connections, 0);
}

TEST_F(SmtpMail, DeliversOverEachSecurityWithLogin)
{
    struct Case {
        const char* name;
        SmtpSink::Mode sink;
        SmtpSecurity security;
        bool wantTls;
    };
    // The mode none does not forbid TLS: with a server offering STARTTLS the connection is
    // upgraded, and it stays plain only where there is no offer. The other two modes must end up
    // encrypted.
    const Case cases[] = {
        {"ssl", SmtpSink::Mode::ssl, SmtpSecurity::ssl, true},
        {"startTls", SmtpSink::Mode::startTls, SmtpSecurity::startTls, true},
        {"none upgrades when offered", SmtpSink::Mode::startTls, SmtpSecurity::none, true},
        {"none stays plain otherwise", SmtpSink::Mode::plain, SmtpSecurity::none, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new sink for each row, so exactly one message is expected and a leftover from another
        // mode cannot satisfy the checks.
        SmtpSink sink(c.sink, kUser, kPassword);
        configure(c.security, sink.port());
        LogCapture log;
        const MailDispatchResult r = sync(mailer.sendTest(QStringLiteral("owner@kiv.test")));
        ASSERT_TRUE(r.ok) << r.message.toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("[DelegateMail] Email dispatched to owner@kiv.test")));
        const auto messages = sink.messages();
        ASSERT_EQ(messages.size(), 1u);
        const nlohmann::json& m = messages.front();
        EXPECT_EQ(m["tls"], c.wantTls);
        // LOGIN is chosen here although the account would also work with PLAIN; the next test
        // covers the sink that leaves LOGIN out.
        EXPECT_EQ(m["mechanism"], "LOGIN");
        EXPECT_EQ(m["login"], kUser.toStdString());
        // mail_from and rcpt_tos are the envelope from the SMTP commands, separate from the From
        // and To headers inside the message.
        EXPECT_EQ(m["mail_from"], kFrom.toStdString());
        EXPECT_EQ(m["rcpt_tos"], nlohmann::json::array({"owner@kiv.test"}));
        EXPECT_EQ(m["subject"], "Kiv - SMTP test message");
        EXPECT_EQ(m["content_type"], "multipart/alternative");
        EXPECT_EQ(m["plain"], "This is a test message from Kiv. Your email settings work.\n");
        EXPECT_EQ(m["html"], "<p>This is a test message from Kiv. Your email settings work.</p>");
    }
}

TEST_F(SmtpMail, PlainWhenLoginIsNotOfferedAndNoAuthWithoutAUsername)
{
    {
        // The last argument takes LOGIN out of the server's offer, which leaves PLAIN as the
        // usable mechanism.
        SmtpSink sink(SmtpSink::Mode::startTls, kUser, kPassword, true);
        configure(SmtpSecurity::startTls, sink.port());
        const MailDispatchResult r = sync(mailer.sendTest(QStringLiteral("owner@kiv.test")));
        ASSERT_TRUE(r.ok) << r.message.toStdString();
        EXPECT_EQ(sink.messages().at(0)["mechanism"], "PLAIN");
    }
    {
        SmtpSink sink(SmtpSink::Mode::startTls);
        // The user name decides whether to authenticate: a stored password without one is ignored,
        // and the sink records a null mechanism.
        configure(SmtpSecurity::startTls, sink.port(), QString(), QStringLiteral("stored but unused"));
        const MailDispatchResult r = sync(mailer.sendTest(QStringLiteral("owner@kiv.test")));
        ASSERT_TRUE(r.ok) << r.message.toStdString();
        EXPECT_TRUE(sink.messages().at(0)["mechanism"].is_null());
    }
}

TEST_F(SmtpMail, CredentialMessagesArriveAsWritten)
{
    SmtpSink sink(SmtpSink::Mode::startTls, kUser, kPassword);
    // A sender name outside ASCII cannot go into a plain header as it is, so it has to be encoded
    // and must decode back to the same text.
    configure(SmtpSecurity::startTls, sink.port(), kUser, kPassword, QStringLiteral("\u0643\u064a\u0641 \u0644\u0644\u0634\u0628\u0643\u0627\u062a"));
    // The flag selects the wording: false sends the message for newly created access, true the one
    // for a password reset. Both names and the second password carry characters that HTML treats
    // specially.
    ASSERT_TRUE(sync(mailer.sendCredentials(QStringLiteral("A&B <x>"), false, QStringLiteral("Ab3xYz9Kpq"),
                                            QStringLiteral("sara@kiv.test")))
                    .ok);
    ASSERT_TRUE(sync(mailer.sendCredentials(QStringLiteral("O'Neil \"Q\" \u0633\u0627\u0631\u0629"), true,
                                            QStringLiteral("Zz9&<>\"'"), QStringLiteral("q@kiv.test")))
                    .ok);
    const auto messages = sink.messages();
    ASSERT_EQ(messages.size(), 2u);

    const nlohmann::json& created = messages[0];
    EXPECT_EQ(created["subject"], "Kiv - Your access credentials");
    EXPECT_EQ(created["from_name"], "\u0643\u064a\u0641 \u0644\u0644\u0634\u0628\u0643\u0627\u062a");
    EXPECT_EQ(created["from_address"], kFrom.toStdString());
    EXPECT_EQ(created["to"], "sara@kiv.test");
    EXPECT_EQ(created["rcpt_tos"], nlohmann::json::array({"sara@kiv.test"}));
    // The plain part must show the name exactly as given; escaping belongs to the HTML part alone.
    EXPECT_EQ(str(created["plain"]),
              "Hello A&B <x>,\n"
              "\n"
              "The business owner has granted you access to Kiv.\n"
              "\n"
              "Sign-in email : sara@kiv.test\n"
              "Temporary password : Ab3xYz9Kpq\n"
              "\n"
              "How to sign in: open Kiv, go to the Home screen and choose \"Delegate Sign In\". You will be asked to "
              "set your own password the first time you sign in.\n"
              "\n"
              "If you did not expect this email, you can ignore it or contact the business owner.\n");
    // Here the same name is escaped, so "A&B <x>" becomes "A&amp;B &lt;x&gt;" and cannot be taken
    // for markup.
    EXPECT_EQ(str(created["html"]),
              "<div style=\"font-family:Segoe UI,Arial,sans-serif;max-width:520px;color:#0F172A\">"
              "<h2 style=\"margin:0 0 12px\">Your Kiv access has been created</h2>"
              "<p>Hello A&amp;B &lt;x&gt;,</p>"
              "<p>The business owner has granted you access to Kiv.</p>"
              "<table style=\"border-collapse:collapse;margin:16px 0\">"
              "<tr><td style=\"padding:6px 14px 6px 0;color:#64748B\">Sign-in email</td>"
              "<td style=\"padding:6px 0\"><b>sara@kiv.test</b></td></tr>"
              "<tr><td style=\"padding:6px 14px 6px 0;color:#64748B\">Temporary password</td>"
              "<td style=\"padding:6px 0\"><b style=\"font-family:Consolas,monospace;font-size:16px\">Ab3xYz9Kpq</b></td></tr>"
              "</table>"
              "<p>Open Kiv, go to the Home screen and choose <b>Delegate Sign In</b>. You will be asked to set your own "
              "password the first time you sign in.</p>"
              "<p style=\"color:#64748B;font-size:12px\">If you did not expect this email, you can ignore it or contact "
              "the business owner.</p>"
              "</div>");

    const nlohmann::json& reset = messages[1];
    EXPECT_EQ(reset["subject"], "Kiv - Your password has been reset");
    const std::string plain = str(reset["plain"]);
    // Cuts before the line break that directly precedes "Sign-in". That break is the blank line's
    // own, so the compared text still ends with the one after "sign in.".
    EXPECT_EQ(plain.substr(0, plain.find("\nSign-in")),
              "Hello O'Neil \"Q\" \u0633\u0627\u0631\u0629,\n\nA password reset was requested for your Kiv account. Use "
              "the temporary password below to sign in.\n");
    EXPECT_NE(plain.find("Temporary password : Zz9&<>\"'\n"), std::string::npos);
    const std::string html = str(reset["html"]);
    EXPECT_NE(html.find("<h2 style=\"margin:0 0 12px\">Your password has been reset</h2>"
                        "<p>Hello O'Neil &quot;Q&quot; \u0633\u0627\u0631\u0629,</p>"
                        "<p>A password reset was requested for your Kiv account. Use the temporary password below to "
                        "sign in.</p>"),
              std::string::npos);
    // Double quotes are escaped but the apostrophe is not: Zz9&<>"' arrives as
    // Zz9&amp;&lt;&gt;&quot;'. The surrounding ">" and "</b>" make sure that the whole password is
    // matched.
    EXPECT_NE(html.find(">Zz9&amp;&lt;&gt;&quot;'</b>"), std::string::npos);
}

TEST_F(SmtpMail, BodyLinesStartingWithADotArriveIntact)
{
    // This test skips the mailer and its stored settings and hands a MimeMessage straight to
    // SmtpClient, which allows body text that the mailer never writes.
    SmtpSink sink(SmtpSink::Mode::plain);
    SmtpServer server;
    server.host = QStringLiteral("127.0.0.1");
    server.port = sink.port();
    // The sink offers no TLS, so the client has to be allowed to go on over a plain connection.
    server.allowInsecure = true;
    SmtpClient client(server);
    MimeMessage m;
    m.fromAddress = kFrom;
    m.toAddress = QStringLiteral("to@kiv.test");
    m.subject = QStringLiteral("dots");
    // In SMTP a line holding a single dot ends the message, so the sender doubles leading dots and
    // the server strips one. The first line would cut the body short without that, and "..two"
    // must come back with both its dots.
    m.plainText = QStringLiteral(".\n..two\n.end\nlast line with trailing blank \n");
    // A long line whose soft breaks put a dot at the start of a line on the wire.
    m.html = QString(75, QLatin1Char('x')) + QStringLiteral(".after") + QString(74, QLatin1Char('y')) + QStringLiteral(".");
    sync(client.send(m));
    const auto messages = sink.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(str(messages[0]["plain"]), m.plainText.toStdString());
    EXPECT_EQ(str(messages[0]["html"]), m.html.toStdString());
    // Confirms that the HTML exercised the case at all. A quoted-printable line holds at most 76
    // characters, so 75 x's and the "=" of the soft break fill the first one and ".after" opens
    // the next.
    EXPECT_TRUE(sink.raw(0).contains("\r\n.after"));  // the dot reached the server unstuffed
}

TEST_F(SmtpMail, AnUntrustedCertificateEndsTheSendWithoutAPlainRetry)
{
    // Lacks the test authority but reads the same store, so configure() on the fixture's mailer
    // sets this one up as well.
    SmtpDelegateMailer untrusting;
    untrusting.setStepTimeout(3s);
    // Even none, which accepts servers without TLS, must give up once an offered upgrade fails;
    // falling back would send the login in clear text.
    for (SmtpSecurity security : {SmtpSecurity::none, SmtpSecurity::startTls}) {
        SCOPED_TRACE(smtpSecurityName(security).toStdString());
        SmtpSink sink(SmtpSink::Mode::startTls, kUser, kPassword);
        configure(security, sink.port());
        const MailDispatchResult r = sync(untrusting.sendTest(QStringLiteral("owner@kiv.test")));
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.message.startsWith(QStringLiteral("TLS negotiation failed"))) << r.message.toStdString();
        EXPECT_TRUE(sink.messages().empty());
    }
    // With ssl the handshake comes before any SMTP line, so the failure counts as a failed
    // connection and the peer has seen no commands.
    ScriptedSmtpPeer tlsPeer(true);
    configure(SmtpSecurity::ssl, tlsPeer.port());
    const MailDispatchResult r = sync(untrusting.sendTest(QStringLiteral("owner@kiv.test")));
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.startsWith(QStringLiteral("Could not connect to 127.0.0.1:"))) << r.message.toStdString();
    EXPECT_TRUE(tlsPeer.commands.isEmpty());
}

TEST_F(SmtpMail, DialogueFailuresGiveTheirTexts)
{
    // Also bounds the two silent greeting rows, which have to wait the whole step out before they
    // fail.
    mailer.setStepTimeout(1500ms);  // room for a TLS handshake on a loaded machine
    using Reply = std::optional<QByteArray>;
    struct Case {
        const char* name;
        bool tls;
        SmtpSecurity security;
        QByteArray greeting;
        QByteArray ehloReply;
        // Returning nullopt leaves the line to the peer's normal answer, so a row only overrides
        // the step it wants to break. Rows with an empty function change nothing beyond the
        // greeting or the EHLO reply.
        std::function<Reply(const QByteArray&)> respond;
        QString want;
        bool quitSent;
    };
    const QByteArray greeting = QByteArrayLiteral("220 scripted.test ESMTP\r\n");
    const QByteArray ehlo = QByteArrayLiteral("250-scripted.test\r\n250 AUTH LOGIN PLAIN\r\n");
    // An empty greeting makes the peer stay silent. The hint to try ssl appears only on the plain
    // connection, since it would make no sense where TLS is already in use.
    const Case cases[] = {
        {"silent greeting on a plain connection", false, SmtpSecurity::startTls, {}, ehlo, {},
         QStringLiteral("Timed out while waiting for greeting (try ssl)."), true},
        {"silent greeting on a TLS connection", true, SmtpSecurity::ssl, {}, ehlo, {},
         QStringLiteral("Timed out while waiting for greeting."), true},
        {"neither LOGIN nor PLAIN", false, SmtpSecurity::none, greeting,
         QByteArrayLiteral("250-scripted.test\r\n250 AUTH CRAM-MD5 XOAUTH2\r\n"), {},
         QStringLiteral("The server does not support LOGIN or PLAIN authentication method."), true},
        {"credentials refused", false, SmtpSecurity::none, greeting, ehlo,
         [](const QByteArray& line) -> Reply {
             // LOGIN sends the password as a base64 line of its own, which lets the peer refuse
             // exactly that step. In the resulting text each reply line loses its code: "535-5.7.8
             // Username..." turns into "< 5.7.8 Username...", with 535 named once at the front.
             if (line == QString(kPassword).toUtf8().toBase64())
                 return QByteArrayLiteral("535-5.7.8 Username and Password not accepted.\r\n535 5.7.8 Learn more\r\n");
             return std::nullopt;
         },
         QStringLiteral("Authentication Failed (code: 535), response:\n< 5.7.8 Username and Password not accepted.\n< "
                        "5.7.8 Learn more"),
         true},
        {"user name refused names no credentials", false, SmtpSecurity::none, greeting, ehlo,
         [](const QByteArray& line) -> Reply {
             // The refused line is the encoded user name, and the error puts <credentials> in its
             // place so that the value does not reach messages or logs.
             if (line == kUser.toUtf8().toBase64())
                 return QByteArrayLiteral("501 5.5.2 Cannot decode\r\n");
             return std::nullopt;
         },
         QStringLiteral("After sending <credentials>, response did not start with any of: [334].\nResponse from server: "
                        "< 501 5.5.2 Cannot decode"),
         true},
        {"closed in the middle of a reply", false, SmtpSecurity::none, greeting, ehlo,
         [](const QByteArray& line) -> Reply {
             // The dash in "250-" promises another line, so the client is still waiting when the
             // peer closes. No QUIT is expected because the socket is gone.
             if (line.startsWith("MAIL FROM"))
                 return QByteArrayLiteral("250-first line\r\n") + ScriptedSmtpPeer::kClose;
             return std::nullopt;
         },
         QStringLiteral("Socket was closed even though a response was expected."), false},
        {"an unexpected code", false, SmtpSecurity::none, greeting, ehlo,
         [](const QByteArray& line) -> Reply {
             // Both 250 and 251 accept a recipient, so 452 is reported as unexpected. Unlike the
             // refused login, this text keeps the code on every reply line, with the dash shown as
             // a space.
             if (line.startsWith("RCPT TO"))
                 return QByteArrayLiteral("452-4.5.3 Too many recipients\r\n452 4.5.3 Try later\r\n");
             return std::nullopt;
         },
         QStringLiteral("After sending RCPT TO:<to@kiv.test>, response did not start with any of: [250, 251].\n"
                        "Response from server: < 452 4.5.3 Too many recipients\n< 452 4.5.3 Try later"),
         true},
        {"startTls against a server without STARTTLS", false, SmtpSecurity::startTls, greeting, ehlo, {},
         QStringLiteral("Aborting because connection is not secure"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedSmtpPeer peer(c.tls);
        peer.greeting = c.greeting;
        peer.ehloReply = c.ehloReply;
        peer.respond = c.respond;
        configure(c.security, peer.port());
        LogCapture log;
        const MailDispatchResult r = sync(mailer.sendTest(QStringLiteral("to@kiv.test")));
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message, c.want);
        EXPECT_TRUE(log.contains(QStringLiteral("[DelegateMail] Mailer error: ") + c.want));
        EXPECT_TRUE(peer.messages.isEmpty());
        if (c.quitSent) {
            // The send may return before the peer has read the last line, so this keeps the event
            // loop running for up to two seconds until QUIT arrives.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !peer.commands.isEmpty() && peer.commands.last() == "QUIT"; }, 2000))
                << peer.commands.join(" | ").toStdString();
        }
        // Checks the readable password and its base64 form, since the encoded one is just as easy
        // to turn back.
        for (const QString& secret : {kPassword, QString(kPassword.toUtf8().toBase64())})
            EXPECT_FALSE(r.message.contains(secret));
    }
}

TEST_F(SmtpMail, HeloFallbackAuthenticatesWithPlain)
{
    ScriptedSmtpPeer peer;
    // Only EHLO is refused; HELO and everything after it get the peer's normal answers.
    peer.respond = [](const QByteArray& line) -> std::optional<QByteArray> {
        if (line.startsWith("EHLO"))
            return QByteArrayLiteral("502 5.5.1 EHLO not supported\r\n");
        return std::nullopt;
    };
    configure(SmtpSecurity::none, peer.port());
    const MailDispatchResult r = sync(mailer.sendTest(QStringLiteral("to@kiv.test")));
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    // Stops the test before the indexed checks below if the dialogue was too short.
    ASSERT_GE(peer.commands.size(), 3);
    EXPECT_TRUE(peer.commands[0].startsWith("EHLO "));
    EXPECT_TRUE(peer.commands[1].startsWith("HELO "));
    // A HELO reply lists no mechanisms, so the client goes for PLAIN unasked. Its single argument
    // is the base64 of NUL, user, NUL, password, where the part before the first NUL, the
    // authorization identity, is left empty. The first NUL is built as a QByteArray because a
    // string literal would end at it.
    EXPECT_EQ(peer.commands[2], "AUTH PLAIN " + (QByteArray(1, '\0') + kUser.toUtf8() + '\0' + kPassword.toUtf8()).toBase64());
    EXPECT_EQ(peer.messages.size(), 1);
}

TEST_F(SmtpMail, HeaderValuesCannotAddHeadersOrCommands)
{
    ScriptedSmtpPeer peer;
    // The line breaks in the sender name would start two extra header lines if they were written
    // out unchanged.
    configure(SmtpSecurity::none, peer.port(), QString(), std::nullopt,
              QStringLiteral("Kiv\r\nBcc: victim@evil.test\nX-Injected: yes"));
    ASSERT_TRUE(sync(mailer.sendTest(QStringLiteral("to@kiv.test"))).ok);
    ASSERT_EQ(peer.messages.size(), 1);
    const QByteArray message = peer.messages.first();
    // The first empty line ends the headers, so text in the body cannot affect the checks.
    const QByteArray headers = message.left(message.indexOf("\r\n\r\n"));
    for (const QByteArray& line : headers.split('\n')) {
        EXPECT_FALSE(line.startsWith("Bcc") || line.startsWith("X-Injected")) << line.toStdString();
        // Splitting at the line feed leaves the normal carriage return at the end of a line. That
        // one is dropped first, and any other would be a stray break inside a value.
        EXPECT_FALSE(line.chopped(line.endsWith('\r') ? 1 : 0).contains('\r'));
    }

    // The first value would close the address bracket and add a second RCPT TO command, the second
    // holds a lone bracket, and the third just ends in a line break. That last one is refused too,
    // not trimmed.
    for (const QString& recipient : {QStringLiteral("to@kiv.test>\r\nRCPT TO:<victim@evil.test"),
                                     QStringLiteral("a<b@kiv.test"), QStringLiteral("to@kiv.test\n")}) {
        // The peer already counted the successful send above, so the check compares with the count
        // before this attempt; no change means the address was refused before connecting.
        const int connections = peer.connections;
        const MailDispatchResult r = sync(mailer.sendTest(recipient));
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message, QStringLiteral("The recipient address is not valid."));
        EXPECT_EQ(peer.connections, connections);
    }
}
