/*
 * Turns an incoming payment message into a sold network card. The text is parsed, its reference is
 * checked against earlier sales, and one database transaction then yields a card or the reason
 * there is none. Only after a sale is the PIN sent to the customer and the sale's SMS status
 * updated. A payment that finds no card gets an audit entry instead. Errors in auditing, sending
 * and status updates are caught, so they do not hide the outcome, which is both emitted as a
 * signal and returned.
 */
#include "online_fulfillment_engine.h"

#include "features/vending/services/payment_sms_parser.h"

#include "core/data/local/app_database.h"
#include "core/di/service_locator.h"
#include "core/observability/debug_log.h"
#include "core/utils/dart_format.h"
#include "core/utils/state_error.h"

namespace kiv {

namespace {

// Never disposed: it lives until the process ends.
OnlineFulfillmentEngine*& global()
{
    static OnlineFulfillmentEngine* engine = nullptr;
    return engine;
}

const QString kAuditActor = QStringLiteral("VendingEngine");

}  // namespace

// Made at the first call, so the database must be registered with the service locator before that.
OnlineFulfillmentEngine& OnlineFulfillmentEngine::instance()
{
    if (!global())
        global() = new OnlineFulfillmentEngine(getIt().getShared<AppDatabase>());
    return *global();
}

// References obtained from instance before this call dangle afterwards; the next call to instance
// makes a new engine.
void OnlineFulfillmentEngine::resetForTests()
{
    delete global();
    global() = nullptr;
}

// m_system and m_vouchers are built over *m_db, since db has been moved from, so m_db must stay
// declared ahead of them.
OnlineFulfillmentEngine::OnlineFulfillmentEngine(std::shared_ptr<AppDatabase> db, MessageSender sender, QObject* parent)
    : QObject(parent), m_db(std::move(db)), m_system(*m_db), m_vouchers(*m_db), m_sender(std::move(sender))
{
}

OnlineFulfillmentEngine::~OnlineFulfillmentEngine() = default;

QString OnlineFulfillmentEngine::normalizeDigits(const QString& text)
{
    return PaymentSmsParser::normalizeDigits(text);
}

std::optional<ParsedPaymentSms> OnlineFulfillmentEngine::parsePaymentSms(const QString& sender, const QString& text)
{
    return PaymentSmsParser::parse(sender, text);
}

// The wording is fixed Arabic whatever the console's language. The username is what the logs and
// results call the PIN.
QString OnlineFulfillmentEngine::customerMessage(const VoucherRecord& card)
{
    return QStringLiteral("عزيزي العميل، كرت النت الخاص بك:\nالرقم: ") + card.username + QStringLiteral("\nالباقة: ") +
           card.profileName + QStringLiteral("\nشكراً لاختياركم شبكتنا.");
}

// The arguments are taken by value so that the coroutine keeps its own copies across suspensions.
// Directly connected listeners get the result before the awaiting caller does.
QCoro::Task<OnlineFulfillmentResult> OnlineFulfillmentEngine::processIncomingPaymentSms(QString text, QString sender)
{
    m_log.add(QStringLiteral("Processing SMS body (") + QString::number(text.size()) + QStringLiteral(" chars)..."));
    const std::optional<ParsedPaymentSms> parsed = parsePaymentSms(sender, text);
    OnlineFulfillmentResult result;
    if (!parsed) {
        m_log.add(QStringLiteral("PARSE ERROR: Failed to extract amount or reference from: \"") + text + QLatin1Char('"'));
        result = OnlineFulfillmentResult::parseFailed();
    } else {
        m_log.add(QStringLiteral("Parsed Payment: ") + parsed->wallet + QStringLiteral(" | ") +
                  DartFormat::doubleToString(parsed->amount) + QStringLiteral(" YER | Ref: ") + parsed->ref +
                  QStringLiteral(" | Phone: ") + parsed->phone.value_or(QStringLiteral("Unknown")));
        result = co_await fulfil(text, *parsed);
    }
    emit onFulfillmentResult(result);
    co_return result;
}

QCoro::Task<OnlineFulfillmentResult> OnlineFulfillmentEngine::fulfil(QString text, ParsedPaymentSms parsed)
{
    // A quick exit for a repeated message. The sale itself reports a used reference too, so the
    // decision does not rest on this check alone.
    if (co_await m_system.isWalletReferenceExists(parsed.ref))
        co_return replayResult(parsed);

    const OnlineSaleResult sale =
        co_await m_system.executeOnlineSaleTransaction(parsed.amount, parsed.phone, text, parsed.wallet, parsed.ref);
    const QString amount = DartFormat::doubleToString(parsed.amount);
    const QString phone = parsed.phone.value_or(QStringLiteral("unknown"));
    // Each case but sold returns, so the code below the switch runs for a completed sale only.
    switch (sale.status) {
    case OnlineSaleStatus::replayedReference:
        // Another message with this reference was sold between the check above and the sale.
        co_return replayResult(parsed);
    case OnlineSaleStatus::noFreeCard: {
        const QString profile = sale.profileName.value_or(QString());
        co_return co_await paidWithoutCard(
            FulfillmentStatus::stockExhausted, QStringLiteral("VENDING_OUT_OF_STOCK"),
            QStringLiteral("Money received but stock exhausted for ") + profile + QStringLiteral(". Ref: ") + parsed.ref +
                QStringLiteral(". Phone: ") + phone + QLatin1Char('.'),
            QStringLiteral("OUT OF STOCK: No available cards in Online Hub for \"") + profile + QStringLiteral("\"."),
            QStringLiteral("Stock is currently exhausted for profile \"") + profile + QStringLiteral("\"."), parsed);
    }
    case OnlineSaleStatus::noPackageAtPrice:
        co_return co_await paidWithoutCard(
            FulfillmentStatus::unmatchedAmount, QStringLiteral("VENDING_UNMATCHED_PAYMENT"),
            QStringLiteral("Money received but no package matches price: ") + amount + QStringLiteral(" YER. Ref: ") +
                parsed.ref + QStringLiteral(". Phone: ") + phone + QLatin1Char('.'),
            QStringLiteral("MISMATCH: Amount ") + amount + QStringLiteral(" YER has no matching online package."),
            QStringLiteral("Transferred amount (") + amount + QStringLiteral(" YER) does not match any active Online Package."),
            parsed);
    case OnlineSaleStatus::sold:
        break;
    }

    // A sold status must come with a voucher, as the optional is read without a test.
    const VoucherRecord card = *sale.voucher;
    // The debug log's copy of this line masks the PIN.
    const QString head = QStringLiteral("CARD DISPENSED: Voucher \"");
    const QString tail = QStringLiteral("\" allocated for Ref ") + parsed.ref;
    m_log.add(head + card.username + tail, head + QStringLiteral("****") + tail);
    // deliverPin takes references into this coroutine's frame, which stays alive while it waits;
    // detaching the call instead of awaiting it could leave them dangling. A failed send does not
    // change the result: the card is sold, so it stays success.
    co_await deliverPin(card, parsed);
    co_return OnlineFulfillmentResult{FulfillmentStatus::success,
                                      QStringLiteral("Voucher dispensed successfully (PIN: ") + card.username +
                                          QStringLiteral(")."),
                                      card, parsed};
}

// Serves both the early check and the sale's own answer, so a repeat looks the same whichever
// finds it. No card is attached.
OnlineFulfillmentResult OnlineFulfillmentEngine::replayResult(const ParsedPaymentSms& parsed)
{
    m_log.add(QStringLiteral("REPLAY REJECTED: Reference ") + parsed.ref + QStringLiteral(" was already processed."));
    return {FulfillmentStatus::replayRejected,
            QStringLiteral("Duplicate Transaction: Reference \"") + parsed.ref + QStringLiteral("\" was already redeemed."),
            std::nullopt, parsed};
}

QCoro::Task<OnlineFulfillmentResult> OnlineFulfillmentEngine::paidWithoutCard(FulfillmentStatus status, QString auditAction,
                                                                              QString auditDetails, QString logText,
                                                                              QString message, ParsedPaymentSms parsed)
{
    // The money arrived and no card left: the audit row is the operator's trace of it.
    try {
        co_await m_vouchers.insertAuditLog(auditAction, auditDetails, kAuditActor);
    } catch (...) {
        debugPrint(QStringLiteral("[ONLINE ENGINE] Audit log write failed (non-fatal): ") +
                   exceptionText(std::current_exception()));
    }
    m_log.add(logText);
    co_return OnlineFulfillmentResult{status, message, std::nullopt, parsed};
}

// Sends the PIN and records how that went. Without a phone number or an SMS channel the sale's
// status is left as it was; DELIVERED or FAILED is written only after a send was tried.
QCoro::Task<void> OnlineFulfillmentEngine::deliverPin(const VoucherRecord& card, const ParsedPaymentSms& parsed)
{
    if (!parsed.phone || parsed.phone->isEmpty()) {
        m_log.add(QStringLiteral("NOTE: No customer phone detected in SMS. Card preserved in sales ledger."));
        co_return;
    }
    const QString phone = *parsed.phone;
    const std::optional<bool> sent = co_await sendCustomerPinSms(phone, customerMessage(card));
    // This tests whether the optional holds a value, not whether the send succeeded: false inside
    // it is a failed send and goes on below.
    if (!sent) {
        m_log.add(QStringLiteral("NOTE: No SMS channel on this console: the PIN was not sent to ") + phone +
                  QStringLiteral("; the sale stays PENDING."));
        co_return;
    }
    // A failed status write must not hide the send's real outcome, which is logged afterwards
    // either way.
    try {
        co_await m_system.updateOnlineSaleSmsStatus(parsed.ref, *sent ? QStringLiteral("DELIVERED") : QStringLiteral("FAILED"));
    } catch (...) {
        debugPrint(QStringLiteral("[ONLINE ENGINE] Failed to update SMS status in DB: ") +
                   exceptionText(std::current_exception()));
    }
    m_log.add(*sent ? QStringLiteral("SMS PIN dispatched successfully to ") + phone
                    : QStringLiteral("WARNING: Failed to dispatch SMS to ") + phone);
}

// Three answers: no value when no channel is set, the channel's own answer when it returns, and
// false when it throws.
QCoro::Task<std::optional<bool>> OnlineFulfillmentEngine::sendCustomerPinSms(QString phone, QString message)
{
    if (!m_sender)
        co_return std::nullopt;
    try {
        co_return co_await m_sender(phone, message);
    } catch (...) {
        // The channel's error may quote what it was given: the PIN stays out of the log.
        debugPrint(QStringLiteral("[ONLINE ENGINE] SMS channel failed for ") + phone + QStringLiteral(": ") +
                   exceptionText(std::current_exception()).replace(message, QStringLiteral("<message>")));
    }
    co_return false;
}

}  // namespace kiv
