#pragma once
// What became of a run's router push: nothing failed, or why not; how many of the batch's cards
// the router confirmed. The cards it did not confirm wait in the provisioning queue.

#include <QMetaType>
#include <QString>

#include <optional>

namespace kiv {

struct PushReport {
    std::optional<QString> failure;
    QString batchId;
    int onRouter = 0;
    int total = 0;

    int pending() const { return total > onRouter ? total - onRouter : 0; }
};

}  // namespace kiv

Q_DECLARE_METATYPE(kiv::PushReport)
