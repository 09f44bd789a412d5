#pragma once
// The router connection form's rules, apart from any widget: which port a typed text means,
// how the SSL box and the cloud switch move the port, what a stored set fills in, and how a
// failed connect reads for the operator.

#include <QMap>
#include <QString>

#include <exception>
#include <optional>

namespace kiv {

// What the box under the form offers for an error.
enum class RouterErrorBoxKind { certificate, credentials, fixSuggestions };
// What went wrong, in the operator's words (the connect errors themselves are technical English).
enum class RouterErrorGist { credentials, unreachable, timeout, certificate, other };

// The form's values that a stored set fills in; what it leaves out stays as it was.
struct StoredRouterForm {
    QString host;
    std::optional<QString> port;
    std::optional<bool> useSsl;
    std::optional<QString> username;
    std::optional<QString> password;
};

// A thrown connect error as the owner reads it.
struct RouterConnectFailure {
    enum class Kind { certificate, timeout, network, http, other };
    Kind kind = Kind::other;
    QString text;
    // For a refused certificate: the host and port whose pin refused it.
    QString pinHost;
    int pinPort = 0;
};

// The port and SSL flag after a switch of the form.
struct RouterPortChoice {
    QString port;
    bool useSsl = true;
};

class RouterConnectionRules {
public:
    // The port text as a whole number; 443 with SSL and 8728 without when it is not one.
    static int effectivePort(const QString& portText, bool useSsl);
    // The SSL box: a port of exactly "443" or "80" (trimmed) follows the box, any other stays.
    static RouterPortChoice sslToggled(const QString& portText, bool useSsl);
    // The cloud switch: on forces "443" with SSL; off leaves both.
    static RouterPortChoice cloudSwitched(bool on, const QString& portText, bool useSsl);
    // The current set (the vault's keys "host", "port", "username", "password", "useSsl") as
    // form values; none when no host is stored. The password only for the owner.
    static std::optional<StoredRouterForm> formFromStored(const QMap<QString, std::optional<QString>>& stored,
                                                          bool owner);

    // A connect that answered false.
    static QString connectFailedText(int port);
    static QString certificateMismatchText();
    // A connect error, first match wins: certificate, time-out, network, HTTP, its own text.
    static RouterConnectFailure failureOf(std::exception_ptr error);
    static RouterErrorBoxKind boxKind(const QString& message);
    static RouterErrorGist gistOf(const QString& message);
    // Right to left, a menu path ("IP › Services › API") reads from the right with its arrows
    // pointing left: each arrow between right-to-left marks. Left to right the text is unchanged.
    static QString menuPathsFor(const QString& text, bool rightToLeft);
};

}  // namespace kiv
