/*
 * Turns the text typed into the owner set-up and mail server forms into error flags or settings;
 * each result depends on the arguments alone. Validation and collectSmtpSettings read port and
 * sender through the same two helpers, so the values checked are the values collected. The
 * collecting step checks nothing itself, so validateSmtpForm comes first.
 */
#include "access_form_rules.h"

#include "core/domain/accounts/delegated_account.h"

#include <algorithm>

namespace kiv {

OwnerSetupErrors validateOwnerSetup(const QString& name, const QString& email, const QString& password,
                                    const QString& confirmation)
{
    OwnerSetupErrors e;
    e.nameRequired = name.trimmed().isEmpty();
    if (email.trimmed().isEmpty())
        e.email = OwnerSetupErrors::Email::required;
    else if (!email.contains(QLatin1Char('@')))
        e.email = OwnerSetupErrors::Email::invalid;
    e.passwordTooShort = password.size() < kOwnerPasswordMinLength;
    e.mismatch = confirmation != password;
    return e;
}

int lockedMinutes(std::optional<std::chrono::milliseconds> remaining)
{
    if (!remaining)
        return 5;
    const long long seconds = remaining->count() / 1000;
    // Adding 59 rounds up in integer division: 61000 ms is 61 s, and (61 + 59) / 60 gives 2. For
    // 500 ms the result is 0, which the clamp lifts to 1, as it does a negative rest.
    const long long minutes = (seconds + 59) / 60;
    return int(std::clamp<long long>(minutes, 1, 60));
}

namespace {
QString senderAddress(const SmtpForm& form)
{
    const QString sender = form.senderEmail.trimmed();
    return sender.isEmpty() ? form.username.trimmed() : sender;
}

// Empty text, letters and numbers too large for int give nullopt, so they cannot pass for a real
// port 0.
std::optional<int> portOf(const QString& text)
{
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(port) : std::nullopt;
}
}  // namespace

std::optional<SmtpFormError> validateSmtpForm(const SmtpForm& form)
{
    if (form.host.trimmed().isEmpty())
        return SmtpFormError::host;
    const std::optional<int> port = portOf(form.port);
    if (!port || *port < 1 || *port > 65535)
        return SmtpFormError::port;
    // With no sender typed, the username has to be a valid address itself.
    if (!DelegatedAccount::isValidEmail(senderAddress(form)))
        return SmtpFormError::sender;
    // A password is asked for only together with a username, and one already stored is enough.
    if (!form.username.trimmed().isEmpty() && !form.passwordStored && form.password.isEmpty())
        return SmtpFormError::password;
    return std::nullopt;
}

SmtpSettings collectSmtpSettings(const SmtpForm& form)
{
    SmtpSettings s;
    s.host = form.host.trimmed();
    // The 0 stands for unreadable text and cannot occur once validateSmtpForm has passed.
    s.port = portOf(form.port).value_or(0);
    s.security = form.security;
    s.username = form.username.trimmed();
    const QString name = form.senderName.trimmed();
    s.fromName = name.isEmpty() ? QStringLiteral("Kiv") : name;
    s.fromAddress = senderAddress(form);
    // Only the fact that a password exists goes into the settings; the typed text stays in the
    // form, for the caller to deal with.
    s.hasPassword = form.passwordStored || !form.password.isEmpty();
    return s;
}

QString portAfterSecurityChange(const QString& portText, SmtpSecurity from, SmtpSecurity to)
{
    // A port that differs from the old default counts as the user's own choice and is kept.
    if (portText.trimmed() == QString::number(smtpSecurityDefaultPort(from)))
        return QString::number(smtpSecurityDefaultPort(to));
    return portText;
}

}  // namespace kiv
