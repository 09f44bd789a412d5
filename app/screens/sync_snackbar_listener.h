#pragma once
// Shows the result of each offline batch sync as a floating message: green when every job of the
// run went through, red otherwise, nothing for a run that processed and failed nothing.

#include "core/models/sync_completion_event.h"

#include <QObject>
#include <QPointer>

#include <chrono>

namespace kiv {

class SyncCompletionSource;
class Toast;

class SyncSnackbarListener : public QObject {
    Q_OBJECT
public:
    // `source` may be none (the provisioning queue is not registered): no message then. The
    // messages float on `toast` (the root view's) while it lives.
    SyncSnackbarListener(SyncCompletionSource* source, Toast& toast, QObject* parent = nullptr);

    void onSyncCompleted(const SyncCompletionEvent& event);

    static constexpr std::chrono::milliseconds kDuration{5000};

private:
    QPointer<Toast> m_toast;
};

}  // namespace kiv
