#pragma once
// What a delegate's sign-in check, a self-service reset request and an issue of credentials
// give back.

#include "core/domain/mail/smtp_settings.h"
#include "delegated_account.h"

#include <chrono>
#include <optional>

namespace kiv {

enum class DelegateAuthStatus { ok, invalidCredentials, locked, mustChangePassword };

struct DelegateAuthResult {
    DelegateAuthStatus status = DelegateAuthStatus::invalidCredentials;
    std::optional<DelegatedAccount> account;            // for ok and mustChangePassword
    std::optional<std::chrono::milliseconds> lockRemaining;  // for locked
};

enum class PasswordResetOutcome { submitted, emailNotConfigured, rateLimited };

// A new or re-issued account, whose display password is the temporary password, and whether its
// credential mail was delivered.
struct DelegateIssueResult {
    DelegatedAccount account;
    MailDispatchResult mail;
};

}  // namespace kiv
