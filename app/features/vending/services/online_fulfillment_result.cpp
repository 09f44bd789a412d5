/*
 * Spells a status as text and holds the shared result for a message that could not be read, which
 * carries neither a card nor parsed details.
 */
#include "online_fulfillment_result.h"

namespace kiv {

QString toString(FulfillmentStatus status)
{
    switch (status) {
    case FulfillmentStatus::success: return QStringLiteral("FulfillmentStatus.success");
    case FulfillmentStatus::parseFailed: return QStringLiteral("FulfillmentStatus.parseFailed");
    case FulfillmentStatus::replayRejected: return QStringLiteral("FulfillmentStatus.replayRejected");
    case FulfillmentStatus::stockExhausted: return QStringLiteral("FulfillmentStatus.stockExhausted");
    case FulfillmentStatus::unmatchedAmount: return QStringLiteral("FulfillmentStatus.unmatchedAmount");
    }
    // Reached only by a value outside the enum, such as one cast from an integer, and gives a null
    // string.
    return {};
}

const OnlineFulfillmentResult& OnlineFulfillmentResult::parseFailed()
{
    // Built on the first call and kept for the life of the process.
    static const OnlineFulfillmentResult result{
        FulfillmentStatus::parseFailed,
        QStringLiteral("Could not extract valid payment details (Amount / Reference)."),
        std::nullopt,
        std::nullopt,
    };
    return result;
}

}  // namespace kiv
