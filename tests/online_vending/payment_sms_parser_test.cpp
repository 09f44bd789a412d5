// The payment message parser: wallet, amount, phone and reference from Arabic and English
// messages, with ECMAScript's blanks, digits and word boundaries.

#include "features/vending/services/online_fulfillment_engine.h"

#include <gtest/gtest.h>

using namespace kiv;

namespace {

std::optional<ParsedPaymentSms> expected(const char* wallet, double amount, std::optional<QString> phone, const char* ref)
{
    return ParsedPaymentSms{QString::fromUtf8(wallet), amount, std::move(phone), QString::fromUtf8(ref)};
}

QString printed(const std::optional<ParsedPaymentSms>& p)
{
    return p ? p->toString() : QStringLiteral("none");
}

const QString kPhone = QStringLiteral("771234567");

}  // namespace

TEST(OnlineFulfillmentParser, ReadsWalletAmountPhoneAndReference)
{
    struct Case {
        const char* sender;
        QString text;
        std::optional<ParsedPaymentSms> result;
    };
    const std::vector<Case> cases{
        // The sandbox sample, also in both Arabic digit sets.
        {"JAIB-WALLET", QStringLiteral("تم استلام مبلغ 95 ر.ي من 771234567 رقم الحوالة 9928172"), expected("Jaib", 95.0, kPhone, "9928172")},
        {"JAIB-WALLET", QStringLiteral("تم استلام مبلغ ٩٥ ر.ي من ٧٧١٢٣٤٥٦٧ رقم الحوالة ٩٩٢٨١٧٢"), expected("Jaib", 95.0, kPhone, "9928172")},
        {"JAIB-WALLET", QStringLiteral("تم استلام مبلغ ۹۵ ر.ي من ۷۷۱۲۳۴۵۶۷ رقم الحوالة ۹۹۲۸۱۷۲"), expected("Jaib", 95.0, kPhone, "9928172")},
        // Numbers are read whole, grouped or plain.
        {"JAIB", QStringLiteral("مبلغ 5000 ريال رقم العملية 55501"), expected("Jaib", 5000.0, std::nullopt, "55501")},
        {"JAIB", QStringLiteral("مبلغ 5000"  " رقم العملية 55501"), expected("Jaib", 5000.0, std::nullopt, "55501")},
        {"JAIB", QStringLiteral("مبلغ 1,500 ريال رقم العملية 55502"), expected("Jaib", 1500.0, std::nullopt, "55502")},
        {"JAIB", QStringLiteral("مبلغ 1،500 ريال رقم العملية 55503"), expected("Jaib", 1500.0, std::nullopt, "55503")},
        {"JAIB", QStringLiteral("مبلغ 1,500.50 ريال رقم العملية 55504"), expected("Jaib", 1500.5, std::nullopt, "55504")},
        // A first rule reading 0 gives way to the next.
        {"JAIB", QStringLiteral("مبلغ 0 وصل 2000 YER من 771234567 Ref: 881"), expected("Jaib", 2000.0, kPhone, "881")},
        // ECMAScript blanks: NBSP and the thin space U+2009.
        {"JAIB", QStringLiteral("وصل 750\u2009YER من\u00A0771234567 Txn\u00A0X1"), expected("Jaib", 750.0, kPhone, "X1")},
        // Without a named wallet a phone is required; the sender is compared in upper case.
        {"BANK", QStringLiteral("مبلغ 300 ريال رقم العملية 12345"), std::nullopt},
        {"jawali", QStringLiteral("مبلغ 300 ريال رقم العملية 12345"), expected("Jawali", 300.0, std::nullopt, "12345")},
        {"BANK", QStringLiteral("مبلغ 300 ريال من 781112222 رقم العملية 12345"), expected("Generic", 300.0, QStringLiteral("781112222"), "12345")},
        // "ONE CASH" counts only in the text, in any case.
        {"ONE CASH", QStringLiteral("مبلغ 300 ريال رقم العملية 12345"), std::nullopt},
        {"bank", QStringLiteral("one cash: received 300 YER Ref 4455 from 733334444"), expected("OneCash", 300.0, QStringLiteral("733334444"), "4455")},
        {"bank", QStringLiteral("ون كاش مبلغ 40 ريال Ref 4456"), expected("OneCash", 40.0, std::nullopt, "4456")},
        {"MFLOOS", QStringLiteral("Amount 200 YER Reference: AB12CD"), expected("M-Floos", 200.0, std::nullopt, "AB12CD")},
        {"KURAIMI", QStringLiteral("200 yr Ref12345"), expected("Kuraimi", 200.0, std::nullopt, "12345")},
        // Ref, Txn and Reference only as whole Latin words.
        {"JAIB", QStringLiteral("Refill of 100 YER done. Ref: 7781"), expected("Jaib", 100.0, std::nullopt, "7781")},
        {"JAIB", QStringLiteral("Your preferred plan 100 YER, Ref: 7781"), expected("Jaib", 100.0, std::nullopt, "7781")},
        // No keyword: the first bare token that is neither the phone nor the whole amount.
        {"JAIB", QStringLiteral("مبلغ 150000 ريال 771234567 ABC1234"), expected("Jaib", 150000.0, kPhone, "ABC1234")},
        {"JAIB", QStringLiteral("عملية رقم: Q-77 مبلغ 10 ريال"), expected("Jaib", 10.0, std::nullopt, "Q-77")},
        // Nothing readable.
        {"JAIB", QStringLiteral("مرحبا 771234567"), std::nullopt},
        {"JAIB", QStringLiteral("مبلغ 95 ريال"), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(printed(OnlineFulfillmentEngine::parsePaymentSms(QString::fromUtf8(c.sender), c.text)), printed(c.result))
            << c.sender << " | " << c.text.toStdString();
}

TEST(OnlineFulfillmentParser, TextFormsAndDigits)
{
    EXPECT_EQ(OnlineFulfillmentEngine::normalizeDigits(QStringLiteral("٠١٢٣٤٥٦٧٨٩ ۰۱۲۳۴۵۶۷۸۹ ٫٬ ߁")),
              QStringLiteral("0123456789 0123456789 ٫٬ ߁"));
    EXPECT_EQ(expected("Jaib", 95.0, kPhone, "9928172")->toString(),
              QStringLiteral("ParsedPaymentSms(wallet: Jaib, amount: 95.0, phone: 771234567, ref: 9928172)"));
    EXPECT_EQ(expected("Generic", 1500.5, std::nullopt, "A1")->toString(),
              QStringLiteral("ParsedPaymentSms(wallet: Generic, amount: 1500.5, phone: null, ref: A1)"));
    EXPECT_EQ(toString(FulfillmentStatus::replayRejected), QStringLiteral("FulfillmentStatus.replayRejected"));
    EXPECT_EQ(OnlineFulfillmentResult::parseFailed().message,
              QStringLiteral("Could not extract valid payment details (Amount / Reference)."));
}
