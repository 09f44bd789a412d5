/*
 * Joins a payment's fields into one line for people to read; text goes in as it stands, without
 * quotes or escaping.
 */
#include "parsed_payment_sms.h"

#include "core/utils/dart_format.h"

namespace kiv {

QString ParsedPaymentSms::toString() const
{
    return QStringLiteral("ParsedPaymentSms(wallet: ") + wallet + QStringLiteral(", amount: ") +
           DartFormat::doubleToString(amount) + QStringLiteral(", phone: ") + phone.value_or(QStringLiteral("null")) +
           QStringLiteral(", ref: ") + ref + QLatin1Char(')');
}

}  // namespace kiv
