#pragma once
// The outcome of one run of the provisioning queue that processed or failed at least one job.

#include <QMetaType>

namespace kiv {

struct SyncCompletionEvent {
    int processed = 0;
    int failed = 0;
    int total = 0;
};

}  // namespace kiv

Q_DECLARE_METATYPE(kiv::SyncCompletionEvent)
