#pragma once
// The contract between the kiv program and the app library it loads from data/app.so.
// Both sides are built by the same compiler against the same Qt, so a C++ interface with
// virtual members is safe to pass across; only the entry point has C linkage so that it can be
// found by name.

#include <QStringList>
#include <exception>
#include <functional>

class QWidget;

namespace kiv {

// What the host window offers to the app.
class KivHost {
public:
    virtual ~KivHost() = default;
    // Every command-line argument after the program name, unchanged.
    virtual QStringList arguments() const = 0;
    // Makes the widget the window's only content, filling it.
    virtual void setContent(QWidget* content) = 0;
    // Replaces the host's printing of exceptions that escape an event handler on the UI thread.
    // The hook receives the exception; the host keeps running afterwards.
    using UiErrorHook = std::function<void(std::exception_ptr, const char* library)>;
    virtual void setUiErrorHook(UiErrorHook hook) = 0;
};

}  // namespace kiv

// The app library's entry point: returns 0 when the app has started.
extern "C" using KivAppMainFn = int(kiv::KivHost* host);
#define KIV_APP_ENTRY_POINT "kiv_app_main"
