#include "shop.h"

#include "core/utils/clock.h"

#include <QUuid>

namespace kiv {

namespace {

const QString kSerialPrefix = QStringLiteral("KIV-");
constexpr int kSerialDigits = 8;

// Without an id either: the current microseconds without their first 8 digits.
QString serialFromClock()
{
    return kSerialPrefix + QString::number(clock().nowUs()).mid(kSerialDigits);
}

}  // namespace

QString Shop::serialFromId(const QString& id)
{
    QString kept;
    for (QChar c : id) {
        const char16_t u = c.unicode();
        if ((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9'))
            kept.append(c.toUpper());
    }
    if (kept.size() < kSerialDigits)
        kept = kept.leftJustified(kSerialDigits, QLatin1Char('0'));
    else
        kept.truncate(kSerialDigits);
    return kSerialPrefix + kept;
}

Shop::Shop(Args args)
    : id(args.id ? *args.id : QUuid::createUuid().toString(QUuid::WithoutBraces)),
      name(std::move(args.name)),
      address(std::move(args.address)),
      location(std::move(args.location)),
      ownerName(std::move(args.ownerName)),
      ownerPhone(std::move(args.ownerPhone)),
      lastTransactionDate(std::move(args.lastTransactionDate)),
      serialNo(args.serialNo ? *args.serialNo : args.id ? serialFromId(*args.id) : serialFromClock()),
      adjustmentStatus(std::move(args.adjustmentStatus)),
      proposedShopInfo(std::move(args.proposedShopInfo)),
      openingBalance(args.openingBalance)
{
}

Shop Shop::copyWith(std::optional<QString> newAdjustmentStatus, std::optional<QVariantMap> newProposedShopInfo) const
{
    Shop copy = *this;
    copy.adjustmentStatus = std::move(newAdjustmentStatus);
    copy.proposedShopInfo = std::move(newProposedShopInfo);
    return copy;
}

}  // namespace kiv
