#pragma once
// What the home page opens that lives elsewhere: the delegate sign-in dialog (with the e-mail to
// start from, if any), answering whether a delegate signed in. Without a dialog set, the button
// does nothing beyond a log line.

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace kiv {

struct HomeScreenHooks {
    std::function<QCoro::Task<bool>(QWidget* parent, std::optional<QString> initialEmail)> showDelegateSignInDialog;
};

// The hooks the program's home page gets.
HomeScreenHooks defaultHomeScreenHooks();

}  // namespace kiv
