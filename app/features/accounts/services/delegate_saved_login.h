#pragma once
// The last successful delegate sign-in that a phone remembers: one e-mail and password in the
// process's secure store. Used only once the credential vault is registered (the sign that the
// secure store is set up). A pair with one half missing or empty reads as no saved login. No
// operation throws: store errors are logged.

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace kiv {

struct DelegateSavedCredentials {
    QString email;
    QString password;
};

class DelegateSavedLogin {
public:
    static inline const QString kEmailKey = QStringLiteral("delegate_saved_email");
    static inline const QString kPasswordKey = QStringLiteral("delegate_saved_password");

    static QCoro::Task<std::optional<DelegateSavedCredentials>> read();
    static QCoro::Task<void> save(QString email, QString password);
    static QCoro::Task<void> clear();
};

}  // namespace kiv
