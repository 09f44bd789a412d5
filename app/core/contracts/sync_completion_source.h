#pragma once
// What announces finished offline batch syncs to the root view's listener. The provisioning queue
// derives from it and is registered in the locator under this key too, so that the listener
// connects to it once it exists.

#include "core/models/sync_completion_event.h"

#include <QObject>

namespace kiv {

class SyncCompletionSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    void syncCompleted(const kiv::SyncCompletionEvent& event);
};

}  // namespace kiv
