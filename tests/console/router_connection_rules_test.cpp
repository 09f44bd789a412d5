// The router connection form's pure rules: the port a text means, the SSL box and cloud switch,
// a stored set as form values, and how each connect error reads and which box it gets.

#include "core/network/gateway_errors.h"
#include "core/network/gateway_exception.h"
#include "core/network/transport_failure.h"
#include "core/services/router_connect_error.h"
#include "core/services/ssl_pin_mismatch_exception.h"
#include "features/router_session/utils/router_connection_rules.h"

#include <gtest/gtest.h>

namespace kiv::test {
namespace {

using Rules = RouterConnectionRules;
using Kind = RouterConnectFailure::Kind;

// A text that reads as a whole number is used as it is; anything else gives 443 with SSL and 8728
// without.
TEST(RouterConnectionScreen, EffectivePortFallsBackByTheSslFlag)
{
    // " 8291 " is read without its blanks, while "12.5" is not a whole number and gives 443. "80"
    // with SSL stays 80: a readable port is not corrected to suit the flag.
    const struct {
        const char* text;
        bool ssl;
        int port;
    } cases[] = {
        {"abc", false, 8728}, {"abc", true, 443}, {"", true, 443},   {"", false, 8728},
        {"8729", false, 8729}, {" 8291 ", true, 8291}, {"12.5", true, 443}, {"80", true, 80},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Rules::effectivePort(QString::fromLatin1(c.text), c.ssl), c.port) << c.text << " ssl=" << c.ssl;
}

TEST(RouterConnectionScreen, SslBoxMovesOnlyTheWellKnownPortsAndCloudForcesTls)
{
    // The third column is the port after the box was set to the second. Just the pair 80 and 443
    // is swapped, and only when it does not fit the new setting: 443 with SSL on stays 443. 8729
    // and 8443 stay even with SSL off, since moving them would lose a port the user chose.
    const struct {
        const char* port;
        bool ssl;
        const char* after;
    } toggles[] = {
        {"8729", false, "8729"}, {"8729", true, "8729"}, {"80", true, "443"},   {"443", false, "80"},
        {" 443 ", false, "80"},  {"443", true, "443"},   {"8443", false, "8443"},
    };
    for (const auto& c : toggles) {
        const RouterPortChoice choice = Rules::sslToggled(QString::fromLatin1(c.port), c.ssl);
        EXPECT_EQ(choice.port, QString::fromLatin1(c.after)) << c.port;
        EXPECT_EQ(choice.useSsl, c.ssl);
    }

    // Switching to the cloud replaces both values, here 8728 in the clear by 443 with TLS.
    const RouterPortChoice on = Rules::cloudSwitched(true, QStringLiteral("8728"), false);
    EXPECT_EQ(on.port, QStringLiteral("443"));
    EXPECT_TRUE(on.useSsl);
    // Switching back leaves port and box as they are, so the 8728 from before the cloud does not
    // return by itself.
    const RouterPortChoice off = Rules::cloudSwitched(false, QStringLiteral("443"), true);
    EXPECT_EQ(off.port, QStringLiteral("443"));
    EXPECT_TRUE(off.useSsl);
    const RouterPortChoice offPlain = Rules::cloudSwitched(false, QStringLiteral("8728"), false);
    EXPECT_EQ(offPlain.port, QStringLiteral("8728"));
    EXPECT_FALSE(offPlain.useSsl);
}

// An unset value in the result tells the form to keep what it has, which is not the same as an
// empty text.
TEST(RouterConnectionScreen, StoredSetFillsTheFormAndThePasswordOnlyForTheOwner)
{
    using Stored = QMap<QString, std::optional<QString>>;
    // Varies the port and the SSL flag alone, the two values that depend on each other; either may
    // be missing.
    const auto set = [](std::optional<QString> port, std::optional<QString> ssl) {
        return Stored{{"host", QStringLiteral("10.0.0.1")},
                      {"port", port},
                      {"useSsl", ssl},
                      {"username", QStringLiteral("ops")},
                      {"password", QStringLiteral("pw")}};
    };
    // A missing SSL flag is worked out from the port: 443 means on, 8728 means off. A stored flag
    // wins over the port, so 8728 with "true" is on. With neither there is nothing to go by and
    // the box is left alone. An empty port counts as a missing one.
    const struct {
        std::optional<QString> port, ssl;
        std::optional<QString> formPort;
        std::optional<bool> formSsl;
    } cases[] = {
        {QStringLiteral("443"), std::nullopt, QStringLiteral("443"), true},
        {QStringLiteral("8728"), std::nullopt, QStringLiteral("8728"), false},
        {QStringLiteral("8728"), QStringLiteral("true"), QStringLiteral("8728"), true},
        {QStringLiteral("443"), QStringLiteral("false"), QStringLiteral("443"), false},
        {std::nullopt, QStringLiteral("false"), std::nullopt, false},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {QString(), QStringLiteral("true"), std::nullopt, true},
    };
    for (const auto& c : cases) {
        const auto form = Rules::formFromStored(set(c.port, c.ssl), true);
        // Stops here when there is no form, as the lines below read through it.
        ASSERT_TRUE(form);
        EXPECT_EQ(form->host, QStringLiteral("10.0.0.1"));
        EXPECT_EQ(form->port, c.formPort) << c.port.value_or("none").toStdString();
        EXPECT_EQ(form->useSsl, c.formSsl) << c.port.value_or("none").toStdString();
        EXPECT_EQ(form->username, QStringLiteral("ops"));
        EXPECT_EQ(form->password, QStringLiteral("pw"));
    }
    // The last argument says whether the user is the owner; with false the stored "pw" is
    // withheld.
    EXPECT_FALSE(Rules::formFromStored(set(QStringLiteral("443"), QStringLiteral("true")), false)->password);
    // Without a host there is no form at all, whether the key is missing or, as in the next line,
    // empty beside a stored port.
    EXPECT_FALSE(Rules::formFromStored({}, true));
    EXPECT_FALSE(Rules::formFromStored({{"host", QString()}, {"port", QStringLiteral("443")}}, true));
    // Empty user name and password leave the form's own.
    const auto blank = Rules::formFromStored({{"host", QStringLiteral("h")}, {"username", QString()},
                                              {"password", QString()}},
                                             true);
    EXPECT_FALSE(blank->username);
    EXPECT_FALSE(blank->password);
}

TEST(RouterConnectionScreen, EachConnectErrorHasItsTextAndBox)
{
    // Taking the error by value with its own type matters: the pointer then holds that exact
    // exception, and the rules can tell the types apart.
    const auto fail = [](auto error) { return Rules::failureOf(std::make_exception_ptr(error)); };

    const RouterConnectFailure pin = fail(SslPinMismatchException(GatewayErrors::kSecurityAlert, "10.0.0.9", 8729));
    EXPECT_EQ(pin.kind, Kind::certificate);
    EXPECT_EQ(pin.text, QStringLiteral("⚠️ SSL Certificate Mismatch Detected\n\nThe router is presenting a DIFFERENT "
                                       "certificate than the one previously trusted. This happens after a certificate "
                                       "renewal.\n\nTap \"Reset SSL Certificate\" to clear the old certificate and "
                                       "reconnect automatically."));
    // Host and port come from the exception and not from the form, so a reset can name the very
    // pin that refused.
    EXPECT_EQ(pin.pinHost, QStringLiteral("10.0.0.9"));
    EXPECT_EQ(pin.pinPort, 8729);
    // The box is chosen from the text alone, so rewording a message can change the box it gets.
    EXPECT_EQ(Rules::boxKind(pin.text), RouterErrorBoxKind::certificate);

    const QString timedOut = QStringLiteral("Connection timed out after 25 seconds. Verify the router IP, port, and "
                                            "that the firewall allows inbound connections.");
    // Three different errors count as a timeout: the connect's own limit, the transport's and the
    // gateway's read timeout. The user gets one fixed text, and the error's own words ("late",
    // "x") are dropped.
    const RouterConnectFailure timeout = fail(RouterConnectTimeout(QStringLiteral("TimeoutException: late")));
    EXPECT_EQ(timeout.kind, Kind::timeout);
    EXPECT_EQ(timeout.text, timedOut);
    EXPECT_EQ(fail(TransportFailure::timeout(QStringLiteral("x"))).text, timedOut);
    EXPECT_EQ(fail(GatewayException(GatewayErrors::kReadTimeout, QStringLiteral("x"))).kind, Kind::timeout);

    const RouterConnectFailure net = fail(TransportFailure::socket(QStringLiteral("Connection refused")));
    EXPECT_EQ(net.kind, Kind::network);
    EXPECT_EQ(net.text, QStringLiteral("Network unreachable: SocketException: Connection refused. Check that the "
                                       "router is online and the correct port is open."));
    // A protocol failure is reported as an HTTP error, apart from the network ones, because the
    // router did answer and the advice differs.
    const RouterConnectFailure http = fail(TransportFailure(GatewayErrorKind::protocol, QStringLiteral("bad frame")));
    EXPECT_EQ(http.kind, Kind::http);
    EXPECT_EQ(http.text,
              QStringLiteral("HTTP error: bad frame. Ensure the REST/API service is enabled on the router."));

    const QString rejected = QStringLiteral("Connection Failed: Authentication Rejected by 10.0.0.1\n\n…");
    // An error that already carries text for the user passes through unchanged.
    const RouterConnectFailure other = fail(RouterConnectError(rejected));
    EXPECT_EQ(other.kind, Kind::other);
    EXPECT_EQ(other.text, rejected);
    EXPECT_EQ(Rules::boxKind(rejected), RouterErrorBoxKind::credentials);
    // The phrase is found anywhere in the text and in any letter case.
    EXPECT_EQ(Rules::boxKind(QStringLiteral("xx AUTHENTICATION REJECTED xx")), RouterErrorBoxKind::credentials);
    EXPECT_EQ(Rules::boxKind(QStringLiteral("Authentication failed (HTTP_401): …")), RouterErrorBoxKind::credentials);
    // The same beginning without an HTTP code belongs in the credentials box as well.
    EXPECT_EQ(Rules::boxKind(QStringLiteral("Authentication failed: invalid user name or password (6)")),
              RouterErrorBoxKind::credentials);
    EXPECT_EQ(Rules::boxKind(net.text), RouterErrorBoxKind::fixSuggestions);
    EXPECT_EQ(Rules::boxKind(timedOut), RouterErrorBoxKind::fixSuggestions);
    // An error of no special kind shows its own what() text.
    EXPECT_EQ(fail(std::runtime_error("plain")).text, QStringLiteral("plain"));

    // The port is put into the advice, so 8728 here comes back as "port 8728" in the text.
    EXPECT_EQ(Rules::connectFailedText(8728),
              QStringLiteral("Connection failed. Check credentials, ensure the REST/API service is enabled on the "
                             "router (IP › Services › www-ssl), and that port 8728 is not blocked by the firewall."));
    // The text says "Check credentials" and still gets the suggestions box: that word alone does
    // not make it a login failure.
    EXPECT_EQ(Rules::boxKind(Rules::connectFailedText(8728)), RouterErrorBoxKind::fixSuggestions);
}

TEST(RouterConnectionScreen, ErrorsHaveAGistAndMenuPathsReadFromTheRightInArabic)
{
    // Like the box, the gist is read from the message text. The general failure text counts as
    // unreachable although it mentions credentials, and an HTTP_500 matches none of the known
    // cases and falls to other.
    const std::vector<std::pair<QString, RouterErrorGist>> cases = {
        {QStringLiteral("Authentication failed (HTTP_401): Username or password is incorrect."), RouterErrorGist::credentials},
        {QStringLiteral("Connection Failed: Authentication Rejected by 10.0.0.1"), RouterErrorGist::credentials},
        {Rules::connectFailedText(8728), RouterErrorGist::unreachable},
        {QStringLiteral("Network unreachable: SocketException: Connection refused."), RouterErrorGist::unreachable},
        {QStringLiteral("Connection timed out after 25 seconds."), RouterErrorGist::timeout},
        {Rules::certificateMismatchText(), RouterErrorGist::certificate},
        {QStringLiteral("Router internal error (HTTP_500)"), RouterErrorGist::other},
    };
    for (const auto& [message, gist] : cases)
        EXPECT_EQ(Rules::gistOf(message), gist) << message.toStdString();

    const QString tip = QStringLiteral("(IP › Services › API)");
    // For a language read from the left the tip comes back unchanged.
    EXPECT_EQ(Rules::menuPathsFor(tip, false), tip);
    // U+200F, the right-to-left mark. An arrow between two Latin words would take their direction,
    // so it needs a mark on each side to point the right way in Arabic text; the words themselves
    // are not touched.
    const QString rlm(QChar(0x200F));
    EXPECT_EQ(Rules::menuPathsFor(tip, true),
              QStringLiteral("(IP ") + rlm + QStringLiteral("›") + rlm + QStringLiteral(" Services ") + rlm + QStringLiteral("›") + rlm +
                  QStringLiteral(" API)"));
}

}  // namespace
}  // namespace kiv::test
