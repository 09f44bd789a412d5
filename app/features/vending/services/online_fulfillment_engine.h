#pragma once
// Turns a wallet's payment message into a dispensed card: parse it, refuse a reference already
// redeemed, sell the free pool card of the package priced at the amount (one transaction with
// its sale and income rows), send the customer the PIN where a message channel exists, and
// report the outcome through onFulfillmentResult and the activity log (200 lines).
//
// The desktop has no SMS channel: without a sender a sale keeps the delivery state "PENDING"
// (nothing was sent, it can still be sent); a channel plugs in with setMessageSender.
// PINs never reach the debug log; the activity log and the result keep them for the operator.

#include "features/vending/services/online_fulfillment_result.h"
#include "features/vending/services/vending_diagnostic_log.h"

#include "core/data/local/system_database.h"
#include "core/data/local/vouchers_database.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

namespace kiv {

class AppDatabase;

class OnlineFulfillmentEngine : public QObject {
    Q_OBJECT
public:
    // Hands a message to the customer's phone; true when it was accepted for delivery.
    using MessageSender = std::function<QCoro::Task<bool>(QString phone, QString message)>;
    static constexpr int kMaxLogLines = 200;

    // The process-wide engine over the locator's database, created on first use, without sender.
    static OnlineFulfillmentEngine& instance();
    static void resetForTests();

    explicit OnlineFulfillmentEngine(std::shared_ptr<AppDatabase> db, MessageSender sender = {}, QObject* parent = nullptr);
    ~OnlineFulfillmentEngine() override;

    void setMessageSender(MessageSender sender) { m_sender = std::move(sender); }

    // Newest first.
    QStringList activityLogs() const { return m_log.lines(); }

    static QString normalizeDigits(const QString& text);
    static std::optional<ParsedPaymentSms> parsePaymentSms(const QString& sender, const QString& text);

    // One result, also emitted by onFulfillmentResult before it is returned. A failing database
    // read or sale throws, and nothing is emitted.
    QCoro::Task<OnlineFulfillmentResult> processIncomingPaymentSms(QString text, QString sender);

    // True or false as the sender answered; none when there is no sender.
    QCoro::Task<std::optional<bool>> sendCustomerPinSms(QString phone, QString message);

    // The Arabic message with the card's PIN and package.
    static QString customerMessage(const VoucherRecord& card);

signals:
    void onFulfillmentResult(const kiv::OnlineFulfillmentResult& result);

private:
    QCoro::Task<OnlineFulfillmentResult> fulfil(QString text, ParsedPaymentSms parsed);
    QCoro::Task<OnlineFulfillmentResult> paidWithoutCard(FulfillmentStatus status, QString auditAction, QString auditDetails,
                                                         QString logText, QString message, ParsedPaymentSms parsed);
    QCoro::Task<void> deliverPin(const VoucherRecord& card, const ParsedPaymentSms& parsed);
    OnlineFulfillmentResult replayResult(const ParsedPaymentSms& parsed);

    std::shared_ptr<AppDatabase> m_db;
    SystemDatabase m_system;
    VouchersDatabase m_vouchers;
    MessageSender m_sender;
    VendingDiagnosticLog m_log{QStringLiteral("[ONLINE ENGINE] "), kMaxLogLines};
};

}  // namespace kiv
