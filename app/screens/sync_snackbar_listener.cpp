/*
 * Turns each completed sync run into one message on the toast, which is held weakly and may be
 * gone by then.
 */
#include "sync_snackbar_listener.h"

#include "core/contracts/sync_completion_source.h"
#include "core/theme/app_colors.h"
#include "widgets/toast.h"

namespace kiv {

SyncSnackbarListener::SyncSnackbarListener(SyncCompletionSource* source, Toast& toast, QObject* parent)
    : QObject(parent), m_toast(&toast)
{
    if (source)
        connect(source, &SyncCompletionSource::syncCompleted, this, &SyncSnackbarListener::onSyncCompleted);
}

void SyncSnackbarListener::onSyncCompleted(const SyncCompletionEvent& event)
{
    Toast* toast = m_toast;
    if ((event.processed == 0 && event.failed == 0) || !toast)
        return;
    // Both tests are needed: with total 5, processed 4 and failed 0, nothing failed but one job is
    // unaccounted for, so the red message appears with "4 succeeded, 0 failed".
    if (event.processed == event.total && event.failed == 0) {
        toast->showMessage({QStringLiteral("\u2713 %1 offline batch(es) synced to router").arg(event.processed),
                            AppColors::success, kDuration, QStringLiteral("cloud_done")});
    } else {
        toast->showMessage({QStringLiteral("\u26A0 Sync: %1 succeeded, %2 failed").arg(event.processed).arg(event.failed),
                            AppColors::danger, kDuration, QStringLiteral("cloud_off")});
    }
}

}  // namespace kiv
