/*
 * Holds the console's decisions about a command as plain text, with no connection and no state
 * beyond two constant lists. A command can be looked up as a macro, tested against the prefixes
 * that need a confirmation, graded for the audit log and written there by auditDetails, which
 * masks it first. The masking reads the command once from left to right and leaves the command
 * itself unchanged.
 */
#include "ssh_console_rules.h"

#include "core/domain/accounts/audit_log_entry.h"
#include "core/utils/number_text.h"

namespace kiv::SshConsoleRules {

namespace {

bool isSecretName(QStringView name)
{
    // Argument names are compared in lower case, so "Password" is masked too; the ending "key"
    // also covers names such as "private-key".
    const QString lower = name.toString().toLower();
    return lower == QLatin1String("password") || lower == QLatin1String("secret") ||
           lower == QLatin1String("passphrase") || lower.endsWith(QLatin1String("key"));
}

// The hyphen belongs to a name, so that "private-key" is read as one name and not as "key" after a
// separator.
bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_'); }

// The end of a value starting at `from`: a quoted value runs to its closing quote (a backslash
// escapes the next character), any other to the next blank.
qsizetype valueEnd(const QString& command, qsizetype from)
{
    const qsizetype n = command.size();
    if (from < n && command.at(from) == QLatin1Char('"')) {
        qsizetype i = from + 1;
        // A backslash skips two characters, so an escaped quote does not end the value. The skip,
        // or a missing closing quote, can carry i to the end or past it, hence the std::min below.
        while (i < n && command.at(i) != QLatin1Char('"'))
            i += command.at(i) == QLatin1Char('\\') ? 2 : 1;
        return std::min(i + 1, n);
    }
    qsizetype i = from;
    while (i < n && !command.at(i).isSpace())
        ++i;
    return i;
}

}  // namespace

const std::vector<Macro>& macros()
{
    static const std::vector<Macro> all{
        {QStringLiteral("System Resources"), QStringLiteral("/system resource print")},
        {QStringLiteral("IP Routes"), QStringLiteral("/ip route print")},
        {QStringLiteral("Active Sessions"), QStringLiteral("/ip hotspot active print")},
        {QStringLiteral("Ping 8.8.8.8"), QStringLiteral("/tool ping 8.8.8.8 count=4")},
        {QStringLiteral("Interface Stats"), QStringLiteral("/interface print stats")},
        {QStringLiteral("Firewall Rules"), QStringLiteral("/ip firewall filter print")},
        {QStringLiteral("DHCP Leases"), QStringLiteral("/ip dhcp-server lease print")},
        {QStringLiteral("Reboot Router"), QStringLiteral("/system reboot")},
    };
    return all;
}

QString labelFor(const QString& command)
{
    // The whole command must be equal; a macro's command with anything added is its own label.
    for (const Macro& macro : macros())
        if (macro.command == command)
            return macro.label;
    return command;
}

int port(const QString& text)
{
    const std::optional<std::int64_t> value = NumberText::integer(text);
    // The range is checked on the 64-bit value before the cast, so 70000 gives the default port
    // and is not cut down to some other number.
    if (!value || *value < 1 || *value > 65535)
        return kDefaultPort;
    return static_cast<int>(*value);
}

const QStringList& dangerousPrefixes()
{
    static const QStringList prefixes{QStringLiteral("/system reboot"), QStringLiteral("/system shutdown"),
                                      QStringLiteral("/system reset-configuration"),
                                      QStringLiteral("/ip firewall filter remove"), QStringLiteral("/file remove")};
    return prefixes;
}

bool needsConfirmation(const QString& command)
{
    // A prefix test, so arguments after it do not matter: "/file remove old.txt" asks, "/file
    // print" does not. Of the macros only the reboot asks.
    for (const QString& prefix : dangerousPrefixes())
        if (command.startsWith(prefix))
            return true;
    return false;
}

LogSeverity severity(const QString& command)
{
    // Judged by the words in the command, apart from the list of dangerous prefixes.
    return command.contains(QLatin1String("reboot")) || command.contains(QLatin1String("delete")) ? LogSeverity::critical
                                                                                                : LogSeverity::warning;
}

QString maskedForAudit(const QString& command)
{
    // For example, `set password="a b" name=x` becomes `set password=*** name=x`: the name is
    // copied, the "=" follows, and the quoted value is replaced together with its blank.
    QString out;
    out.reserve(command.size());
    const qsizetype n = command.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = command.at(i);
        // A quoted text outside an argument is copied whole, so an "=" inside it is no argument.
        if (c == QLatin1Char('"')) {
            const qsizetype end = valueEnd(command, i);
            out += QStringView(command).mid(i, end - i);
            i = end;
            continue;
        }
        if (!isNameChar(c) || (i > 0 && isNameChar(command.at(i - 1)))) {
            out += c;
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < n && isNameChar(command.at(j)))
            ++j;
        const QStringView name = QStringView(command).mid(i, j - i);
        out += name;
        if (j < n && command.at(j) == QLatin1Char('=')) {
            out += QLatin1Char('=');
            // The value's end is needed for harmless arguments as well: they are copied whole and
            // the scan resumes after them, so their characters are not taken for names.
            const qsizetype end = valueEnd(command, j + 1);
            if (isSecretName(name))
                out += QStringLiteral("***");
            else
                out += QStringView(command).mid(j + 1, end - j - 1);
            i = end;
        } else {
            // A word without "=" directly after it is no argument; the scan goes on at the
            // character that ended it.
            i = j;
        }
    }
    return out;
}

QString auditDetails(const QString& command) { return QStringLiteral("CMD: ") + maskedForAudit(command); }

}  // namespace kiv::SshConsoleRules
