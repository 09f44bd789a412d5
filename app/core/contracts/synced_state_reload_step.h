#pragma once
// After every LAN sync apply the state holders read the synced state again. They live above the
// core, so the core keeps only their steps, in order; the app's start-up hands them in
// (providers/lan_sync_reload_steps.h). A holder's step does nothing while the root view has not
// created (registered) it.

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

namespace kiv {

struct SyncedStateReloadStep {
    // Printed before the step's error.
    QString failurePrefix;
    std::function<QCoro::Task<void>()> run;
};

}  // namespace kiv
