#pragma once
// Reads a mobile wallet's payment message (Arabic or English): the wallet, the amount, the
// payer's phone and the transfer reference.
//
// The rules were written as ECMAScript patterns; QRegularExpression is PCRE2, so they are spelt
// out here with ECMAScript's meaning: its white-space set (ASCII and the Unicode blanks, never
// PCRE's \s), ASCII digits [0-9], \b between ASCII word characters only, end of text as \z (PCRE's
// $ also matches before a final line feed), and Latin keywords in explicit ASCII letter classes.

#include "features/vending/services/parsed_payment_sms.h"

#include <QString>

#include <optional>

namespace kiv {

class PaymentSmsParser {
public:
    // Arabic-Indic (U+0660–0669) and Extended Arabic-Indic (U+06F0–06F9) digits become ASCII
    // digits; nothing else changes (Arabic decimal and thousands signs stay).
    static QString normalizeDigits(const QString& text);

    // None unless an amount and a reference are found, and a phone too when no wallet is named.
    static std::optional<ParsedPaymentSms> parse(const QString& sender, const QString& text);
};

}  // namespace kiv
