#pragma once
// What a production run needs of the router session: its connection state, the card profile
// and the batch push. The console's implementation goes through MikroTikApiService; the runs
// only see this.

#include "features/system_management/models/voucher.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <vector>

namespace kiv {

struct CardProfileRequest {
    double dataLimit = 0;
    QString dataUnit;
    QString downloadSpeed;
    QString profileName;
    QString engine;
    double activePeriod = 0;
    QString activePeriodUnit;
    QString uploadSpeed;
    double totalValidity = 0;
    QString validityUnit;
};

class CardRouterOperations {
public:
    virtual ~CardRouterOperations() = default;
    virtual bool isConnected() const = 0;
    // True when the profile is there; false when the router refused or is offline.
    virtual QCoro::Task<bool> createHotspotProfile(CardProfileRequest request) = 0;
    // Creates one router user per card in order; throws the error of the first card it cannot
    // create.
    virtual QCoro::Task<void> batchAddVouchers(std::vector<Voucher> vouchers, QString engine) = 0;
};

}  // namespace kiv
