#pragma once
// What a wallet's payment message says: which wallet, how much, who paid, and the transfer
// reference that makes the payment redeemable once.

#include <QString>

#include <optional>

namespace kiv {

struct ParsedPaymentSms {
    QString wallet;  // "Jaib", "Jawali", "M-Floos", "Kuraimi", "OneCash" or "Generic"
    double amount = 0.0;  // rials, > 0
    std::optional<QString> phone;  // nine digits
    QString ref;  // never empty

    // "ParsedPaymentSms(wallet: Jaib, amount: 95.0, phone: 771234567, ref: 9928172)"; a missing
    // phone prints as "null".
    QString toString() const;

    bool operator==(const ParsedPaymentSms&) const = default;
};

}  // namespace kiv
