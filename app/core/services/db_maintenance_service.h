#pragma once
// Card retention: cards whose life ended (used up, expired, kicked) and that are flagged as
// removed from the router are removed from the router once more and then deleted from the
// database, when older than the settings' retention days. The router work is sized by its CPU
// load. One pass per call; built anew with the session's current gateway for every pass.

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace kiv {

class RouterGateway;

struct GcResult {
    int deleted = 0;  // database rows deleted
};

class DbMaintenanceService {
public:
    static inline const QString kTag = QStringLiteral("DbMaintenanceService");
    static inline const QString kUsedDaysKey = QStringLiteral("cfg_purge_used_days");
    static inline const QString kExpiredDaysKey = QStringLiteral("cfg_purge_expired_days");

    struct Tier {
        int chunk;
        int pauseMs;
    };
    // Names per removal request and the pause between requests for a CPU load; none at 96 %
    // or more (the pass stops).
    static std::optional<Tier> tierFor(int cpuLoad);

    explicit DbMaintenanceService(std::shared_ptr<RouterGateway> gateway) : m_gateway(std::move(gateway)) {}

    // Never throws for a router failure; a database error reaches the caller.
    QCoro::Task<GcResult> purgeExpiredVouchersFromRouter();

private:
    QCoro::Task<int> cpuLoad();

    std::shared_ptr<RouterGateway> m_gateway;
};

}  // namespace kiv
