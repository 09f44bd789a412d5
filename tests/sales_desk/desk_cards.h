#pragma once
// Cards as the sales desk lists them, for the desk's tests.

#include "core/domain/cards/voucher.h"

namespace kiv::test {

// A card whose id differs from its user name, so that a test sees which one reaches the store.
inline Voucher deskCard(const QString& username, VoucherStatus status, const QString& profileId,
                        const QString& profileName, const QString& batch, double price)
{
    Voucher v;
    v.id = QStringLiteral("id_") + username;
    v.username = username;
    v.status = status;
    v.profileId = profileId;
    v.profileName = profileName;
    v.batchName = batch;
    v.price = price;
    return v;
}

}  // namespace kiv::test
