#pragma once
// Card production's router operations over the console's router session. The session may go
// while a run's background stage still holds this: from then on the router counts as offline.

#include "features/cards/services/card_router_operations.h"

#include <QPointer>

namespace kiv {

class MikroTikApiService;

class SessionCardRouter : public CardRouterOperations {
public:
    explicit SessionCardRouter(MikroTikApiService* session);

    bool isConnected() const override;
    QCoro::Task<bool> createHotspotProfile(HotspotProfileRequest request) override;
    QCoro::Task<void> batchAddVouchers(std::vector<Voucher> vouchers, QString engine) override;
    QCoro::Task<void> pushCards(std::vector<Voucher> vouchers, QString engine, CardConfirmed confirmed) override;

private:
    QPointer<MikroTikApiService> m_session;
};

}  // namespace kiv
