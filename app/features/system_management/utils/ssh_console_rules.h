#pragma once
// What the SSH console decides without a screen: the port read from its field, the commands that
// ask before they run, how grave an audited command is, and the audited form of a command with
// its secrets masked.

#include <QString>
#include <QStringList>

#include <vector>

namespace kiv {

enum class LogSeverity;

namespace SshConsoleRules {

inline constexpr int kDefaultPort = 22;

// One macro: its fixed English label and the RouterOS command it sends unchanged.
struct Macro {
    QString label;
    QString command;
};
// The eight macros, always in this order.
const std::vector<Macro>& macros();
// The label of the macro with this command; the command itself when no macro has it.
QString labelFor(const QString& command);

// A whole number from 1 to 65535 (blanks around it ignored); 22 for anything else.
int port(const QString& text);

// The commands that ask for a confirmation before a macro runs them.
const QStringList& dangerousPrefixes();
bool needsConfirmation(const QString& command);

// Critical when the command holds "reboot" or "delete" (letter case counts), else warning.
LogSeverity severity(const QString& command);

// The command as the audit trail keeps it: the value of every argument named password, secret
// or passphrase, or whose name ends in "key", becomes "***" (a quoted value with its quotes).
QString maskedForAudit(const QString& command);

// The audit details of a command: "CMD: " and its masked form.
QString auditDetails(const QString& command);

}  // namespace SshConsoleRules

}  // namespace kiv
