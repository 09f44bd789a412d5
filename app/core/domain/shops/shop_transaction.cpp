#include "shop_transaction.h"

#include "core/utils/clock.h"

#include <QUuid>

namespace kiv {

ShopTransaction::ShopTransaction(Args args)
    : id(args.id ? *args.id : QUuid::createUuid().toString(QUuid::WithoutBraces)),
      shopId(std::move(args.shopId)),
      cardCounts(std::move(args.cardCounts)),
      totalAmount(args.totalAmount),
      amountReceived(args.amountReceived),
      costOfGoodsSold(args.costOfGoodsSold),
      date(args.date ? *args.date : clock().now()),
      type(args.type),
      proposedCardCounts(std::move(args.proposedCardCounts)),
      proposedTotalAmount(args.proposedTotalAmount),
      proposedAmountReceived(args.proposedAmountReceived),
      adjustmentStatus(std::move(args.adjustmentStatus)),
      proposedKivCounts(std::move(args.proposedKivCounts)),
      kivCounts(std::move(args.kivCounts))
{
}

ShopTransaction ShopTransaction::copyWith(Changes changes) const
{
    ShopTransaction copy = *this;
    copy.adjustmentStatus = std::move(changes.adjustmentStatus);
    if (changes.amountReceived)
        copy.amountReceived = *changes.amountReceived;
    if (changes.cardCounts)
        copy.cardCounts = std::move(*changes.cardCounts);
    if (changes.kivCounts)
        copy.kivCounts = std::move(changes.kivCounts);
    if (changes.totalAmount)
        copy.totalAmount = *changes.totalAmount;
    copy.proposedAmountReceived = changes.proposedAmountReceived;
    copy.proposedCardCounts = std::move(changes.proposedCardCounts);
    copy.proposedKivCounts = std::move(changes.proposedKivCounts);
    copy.proposedTotalAmount = changes.proposedTotalAmount;
    return copy;
}

}  // namespace kiv
