#pragma once
// What a production run needs of the router session: its connection state, the card profile
// and the batch push. SessionCardRouter is the console's, over MikroTikApiService; the runs
// only see this.

#include "core/services/hotspot_profile_request.h"
#include "features/system_management/models/voucher.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <vector>

namespace kiv {

class CardRouterOperations {
public:
    virtual ~CardRouterOperations() = default;
    virtual bool isConnected() const = 0;
    // True when the profile is there; false when the router refused or is offline.
    virtual QCoro::Task<bool> createHotspotProfile(HotspotProfileRequest request) = 0;
    // Creates one router user per card in order; throws the error of the first card it cannot
    // create.
    virtual QCoro::Task<void> batchAddVouchers(std::vector<Voucher> vouchers, QString engine) = 0;
};

}  // namespace kiv
