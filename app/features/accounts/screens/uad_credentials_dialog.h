#pragma once
// One delegated account's sign-in details: its name, its sign-in e-mail and, where this run of
// the console still holds it and the mail did not deliver it, the temporary password; each with
// a copy button. A banner says whether the credentials were mailed and what to do otherwise.

#include "core/domain/accounts/delegated_account.h"
#include "core/domain/mail/smtp_settings.h"

#include <QCoro/QCoroTask>
#include <QDialog>

#include <optional>

namespace kiv {

class LocaleProvider;
class NoticeBanner;

class UadCredentialsDialog : public QDialog {
    Q_OBJECT
public:
    UadCredentialsDialog(LocaleProvider& locale, const DelegatedAccount& account,
                         std::optional<MailDispatchResult> mail, QWidget* parent);
    NoticeBanner* banner() const { return m_banner; }

private:
    NoticeBanner* m_banner;
};

QCoro::Task<void> showCredentialsDialog(QWidget* parent, LocaleProvider& locale, DelegatedAccount account,
                                        std::optional<MailDispatchResult> mail = std::nullopt);

}  // namespace kiv
