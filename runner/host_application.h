#pragma once
// The program's QApplication: an exception that escapes an event handler on the UI thread goes
// to the app's hook (the crash log) instead of ending the process.

#include "kiv_host.h"

#include <QApplication>

namespace kiv {

class HostApplication : public QApplication {
public:
    HostApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    void setUiErrorHook(KivHost::UiErrorHook hook) { m_hook = std::move(hook); }

private:
    KivHost::UiErrorHook m_hook;
};

}  // namespace kiv
