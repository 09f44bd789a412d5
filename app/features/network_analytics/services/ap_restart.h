#pragma once
// The radio restart of one access point: its wireless interface (the AP key, else its MAC) is
// disabled and enabled again through the router gateway, which finds the interface by name and
// acts on its id. Only a connected gateway is asked, only for a user who may act on the router.
// The outcome and its floating message text; the screen shows the ring while it runs.

#include "core/domain/fleet/modem_fleet_stat.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

namespace kiv {

class AppStrings;
class RouterGateway;

class ApRestart {
public:
    enum class Kind { noPermission, offline, restarted, failed, error };
    struct Outcome {
        Kind kind = Kind::error;
        QString detail;  // the failure's message, code or the error's text
        bool operator==(const Outcome&) const = default;
    };

    static QString interfaceName(const ModemFleetStat& stat);
    // Whether the restart may start: the right and a connected gateway (noPermission, offline,
    // or none).
    static std::optional<Outcome> refusal(bool mayAct, const RouterGateway* gateway);
    // Runs the restart on a gateway that passed refusal(); never throws.
    static QCoro::Task<Outcome> run(std::shared_ptr<RouterGateway> gateway, ModemFleetStat stat);
    static QString message(const AppStrings& s, const Outcome& outcome, const ModemFleetStat& stat);
};

}  // namespace kiv
