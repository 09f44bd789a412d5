#pragma once
// The console's main window, for dialogs that background work opens: the active window may be
// a short-lived dialog (a confirmation, a screen's own) that goes while the new dialog is open.

class QWidget;

namespace kiv {

// The first visible top-level window that is not a dialog or a popup; nullptr when none is.
QWidget* mainWindow();

}  // namespace kiv
