#pragma once
// The outcome of one payment message: a card dispensed, or why not.

#include "core/data/local/tables/vouchers_table.h"
#include "features/vending/services/parsed_payment_sms.h"

#include <QMetaType>
#include <QString>

#include <optional>

namespace kiv {

enum class FulfillmentStatus { success, parseFailed, replayRejected, stockExhausted, unmatchedAmount };

// "FulfillmentStatus.success", …
QString toString(FulfillmentStatus status);

struct OnlineFulfillmentResult {
    FulfillmentStatus status = FulfillmentStatus::parseFailed;
    QString message;  // one line for the operator
    std::optional<VoucherRecord> card;  // the card dispensed (success only)
    std::optional<ParsedPaymentSms> parsed;  // none only when parsing failed

    // The one result of every message that could not be read.
    static const OnlineFulfillmentResult& parseFailed();
};

}  // namespace kiv

Q_DECLARE_METATYPE(kiv::OnlineFulfillmentResult)
