#pragma once
// What a production run needs of the router session: its connection state, the card profile
// and the batch push. SessionCardRouter is the console's, over MikroTikApiService; the runs
// only see this.

#include "core/domain/cards/voucher.h"
#include "core/services/hotspot_profile_request.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <cstddef>
#include <functional>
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

    // The same, telling `confirmed` the index of each card the router has confirmed, as soon as
    // it has. Here: every card once the whole list went through; the session tells card by card.
    using CardConfirmed = std::function<void(std::size_t index)>;
    virtual QCoro::Task<void> pushCards(std::vector<Voucher> vouchers, QString engine, CardConfirmed confirmed)
    {
        const std::size_t n = vouchers.size();
        co_await batchAddVouchers(std::move(vouchers), std::move(engine));
        for (std::size_t i = 0; confirmed && i < n; ++i)
            confirmed(i);
    }
};

}  // namespace kiv
