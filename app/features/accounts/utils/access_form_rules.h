#pragma once
// The checks of the access forms, apart from their widgets: the owner's first-run form, the
// delegate sign-in lock message, and the mail server form.

#include "core/domain/mail/smtp_settings.h"

#include <QString>

#include <chrono>
#include <optional>

namespace kiv {

// --- the owner's first-run form; each field has at most one error ---
struct OwnerSetupErrors {
    enum class Email { none, required, invalid };
    bool nameRequired = false;
    Email email = Email::none;
    bool passwordTooShort = false;
    bool mismatch = false;
    bool any() const { return nameRequired || email != Email::none || passwordTooShort || mismatch; }
};
// The password is counted and compared as typed.
OwnerSetupErrors validateOwnerSetup(const QString& name, const QString& email, const QString& password,
                                    const QString& confirmation);
static constexpr int kOwnerPasswordMinLength = 6;

// --- the delegate sign-in lock: whole minutes from 1 to 60, rounded up; 5 when unknown ---
int lockedMinutes(std::optional<std::chrono::milliseconds> remaining);

// --- the mail server form ---
struct SmtpForm {
    QString host, port, username, password, senderName, senderEmail;
    SmtpSecurity security = SmtpSecurity::startTls;
    bool passwordStored = false;
};
enum class SmtpFormError { host, port, sender, password };
// The first failing check, in the order host, port, sender, password.
std::optional<SmtpFormError> validateSmtpForm(const SmtpForm& form);
// The settings the form stands for (the sender falls back to the username, the name to "Kiv").
SmtpSettings collectSmtpSettings(const SmtpForm& form);
// The port text after the security changes: the new default when it showed the old default.
QString portAfterSecurityChange(const QString& portText, SmtpSecurity from, SmtpSecurity to);

}  // namespace kiv
