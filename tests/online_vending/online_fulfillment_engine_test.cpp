// The fulfilment engine over a real database: the card sold with its sale and income rows, the
// delivery state by message channel, replays, empty pools and unmatched amounts with their audit
// rows, database failures, the activity log, and payments processed at the same time.

#include "online_vending_fixture.h"

#include "features/vending/services/online_fulfillment_engine.h"
#include "local_data/shop_store_helpers.h"

#include <QCoro/QCoroTimer>

using namespace kiv;
using namespace kiv::test;

namespace {

// Sends wallet messages to m_engine and compares the traces a payment leaves: the returned result,
// the emitted signal, the database rows and the activity log. A test starts from the stock and
// packages made in SetUp, builds a message with payment() or uses kSample, and runs it to the end
// through process(). The database, m_emitted and m_sent keep growing through a test, so the order
// of its steps matters: a reference sold earlier is a replay, and a card sold earlier is gone. A
// message sender has to be set before the payment that should use it.
const QString kSample = QStringLiteral("تم استلام مبلغ 95 ر.ي من 771234567 رقم الحوالة 9928172");
const QString kSender = QStringLiteral("JAIB-WALLET");

// Builds text of the same shape as kSample: payment("95", "9928172") gives exactly that string. An
// empty phone also drops the word before it, so the parser sees a message with no phone part at
// all.
QString payment(const QString& amount, const QString& ref, const QString& phone = QStringLiteral("771234567"))
{
    return QStringLiteral("تم استلام مبلغ ") + amount + QStringLiteral(" ر.ي") +
           (phone.isEmpty() ? QString() : QStringLiteral(" من ") + phone) + QStringLiteral(" رقم الحوالة ") + ref;
}

struct SentMessage {
    QString phone;
    QString message;
};

class OnlineFulfillmentEngineTest : public OnlineVendingFixture {
protected:
    // The base SetUp installs the fake clock, so it runs before the first database write. Day has
    // three free cards, Week has one but is disabled, and Month is enabled without cards; the
    // tests count on exactly these four cards and on the prices being different.
    void SetUp() override
    {
        OnlineVendingFixture::SetUp();
        addPoolCards(*m_db, QStringLiteral("Day"), {QStringLiteral("K7Q2X91"), QStringLiteral("K7Q2X92"), QStringLiteral("K7Q2X93")});
        addPoolCards(*m_db, QStringLiteral("Week"), {QStringLiteral("W5512")});
        addPackage(*m_db, QStringLiteral("tpl-day"), QStringLiteral("Day"), 95.0);
        addPackage(*m_db, QStringLiteral("tpl-week"), QStringLiteral("Week"), 150.0, /*enabled=*/false);
        addPackage(*m_db, QStringLiteral("tpl-month"), QStringLiteral("Month"), 500.0);  // no pool cards
        QObject::connect(&m_engine, &OnlineFulfillmentEngine::onFulfillmentResult,
                         [this](const OnlineFulfillmentResult& r) { m_emitted.push_back(r); });
    }

    // A sender that answers `answer` and remembers what it was given.
    void useSender(bool answer)
    {
        // The answer is captured by value because the engine keeps this function after useSender()
        // has returned. Phone and message are recorded before the answer is given, so a refused
        // message is in m_sent too.
        m_engine.setMessageSender([this, answer](QString phone, QString message) -> QCoro::Task<bool> {
            m_sent.push_back({phone, message});
            co_return answer;
        });
    }

    // Waits until the engine's coroutine has finished, so rows, log lines and signals can be
    // checked right after the call. An exception inside the coroutine comes out here, which the
    // database error test needs.
    OnlineFulfillmentResult process(const QString& text, const QString& sender = kSender)
    {
        return sync(m_engine.processIncomingPaymentSms(text, sender));
    }

    // Gives one string per sale with the columns joined by "|", in the order of the SELECT.
    // Changing the column list changes the strings the tests expect.
    QStringList sales() const
    {
        return rowTexts(*m_db, QStringLiteral("SELECT voucher_username, wallet_name, wallet_reference, amount_paid, customer_phone, "
                                              "sms_delivery_status FROM online_vending_sales ORDER BY id"));
    }
    QStringList auditRows() const
    {
        return rowTexts(*m_db, QStringLiteral("SELECT action, performed_by, details FROM audit_logs ORDER BY id"));
    }

    // The base class owns m_db and is built first, so the database exists when the engine receives
    // it.
    OnlineFulfillmentEngine m_engine{m_db};
    std::vector<OnlineFulfillmentResult> m_emitted;
    std::vector<SentMessage> m_sent;
};

}  // namespace

TEST_F(OnlineFulfillmentEngineTest, SellsTheExactCardWithItsSaleAndIncome)
{
    useSender(true);
    bool emittedBeforeReturn = false;
    // This second connection writes to a local variable, so the engine must not emit again once
    // the test body has ended. It shows that listeners hear of the sale before the caller gets the
    // result.
    QObject::connect(&m_engine, &OnlineFulfillmentEngine::onFulfillmentResult, [&] { emittedBeforeReturn = true; });
    const OnlineFulfillmentResult result = process(kSample);
    EXPECT_TRUE(emittedBeforeReturn);

    ASSERT_EQ(result.status, FulfillmentStatus::success);
    EXPECT_EQ(result.message, QStringLiteral("Voucher dispensed successfully (PIN: K7Q2X91)."));
    // Stops the test here if no card came back, because the next line dereferences the optional.
    ASSERT_TRUE(result.card);
    EXPECT_EQ(result.card->username, QStringLiteral("K7Q2X91"));
    EXPECT_EQ(result.parsed->toString(), QStringLiteral("ParsedPaymentSms(wallet: Jaib, amount: 95.0, phone: 771234567, ref: 9928172)"));
    ASSERT_EQ(m_emitted.size(), 1u);
    EXPECT_EQ(m_emitted[0].message, result.message);

    EXPECT_EQ(sales(), QStringList{QStringLiteral("K7Q2X91|Jaib|9928172|95.0|771234567|DELIVERED")});
    // Status 1 marks the sold card; the free cards are counted with status 0 further down.
    EXPECT_EQ(rowTexts(*m_db, QStringLiteral("SELECT status FROM vouchers WHERE username = 'K7Q2X91'")), QStringList{"1"});
    EXPECT_EQ(rowTexts(*m_db, QStringLiteral("SELECT type, category, amount, note, operator_hash FROM ledger_entries")),
              QStringList{QStringLiteral("income|Income from Online Selling|95.0|Online Sale [Day] - Jaib Ref: 9928172|SYSTEM_AUTO")});
    EXPECT_TRUE(auditRows().isEmpty());

    ASSERT_EQ(m_sent.size(), 1u);
    EXPECT_EQ(m_sent[0].phone, QStringLiteral("771234567"));
    EXPECT_EQ(m_sent[0].message, QStringLiteral("عزيزي العميل، كرت النت الخاص بك:\nالرقم: K7Q2X91\nالباقة: Day\nشكراً لاختياركم شبكتنا."));

    QStringList log = m_engine.activityLogs();
    for (QString& line : log)
        line = line.mid(11);  // "[HH:MM:SS] "
    // The log is newest first, so this list reads backwards in time: the sale is logged before its
    // message is sent, and the processing line, which came first, stands last.
    EXPECT_EQ(log, (QStringList{
                       QStringLiteral("SMS PIN dispatched successfully to 771234567"),
                       QStringLiteral("CARD DISPENSED: Voucher \"K7Q2X91\" allocated for Ref 9928172"),
                       QStringLiteral("Parsed Payment: Jaib | 95.0 YER | Ref: 9928172 | Phone: 771234567"),
                       QStringLiteral("Processing SMS body (54 chars)..."),
                   }));
    // The loop above cut off 11 characters without looking at them, so the time stamp's form is
    // checked separately.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\] ")).match(m_engine.activityLogs().front()).hasMatch());
}

TEST_F(OnlineFulfillmentEngineTest, DeliveryStateFollowsTheMessageChannel)
{
    struct Case {
        const char* name;
        std::optional<bool> sender;  // none: no channel
        QString phone;
        QString state;
        QString logLine;
    };
    // The three cases use up the three Day cards, so a fourth successful case would need another
    // card in SetUp.
    const std::vector<Case> cases{
        {"no phone", true, QString(), QStringLiteral("PENDING"),
         QStringLiteral("NOTE: No customer phone detected in SMS. Card preserved in sales ledger.")},
        {"no channel", std::nullopt, QStringLiteral("771234567"), QStringLiteral("PENDING"),
         QStringLiteral("NOTE: No SMS channel on this console: the PIN was not sent to 771234567; the sale stays PENDING.")},
        {"refused", false, QStringLiteral("701234567"), QStringLiteral("FAILED"),
         QStringLiteral("WARNING: Failed to dispatch SMS to 701234567")},
    };
    // Gives each case its own reference, R1 to R3. With a shared one, the second case would be
    // rejected as a replay before its delivery was tried.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.sender)
            useSender(*c.sender);
        else
            m_engine.setMessageSender({});
        const QString ref = QStringLiteral("R") + QString::number(++n);
        const OnlineFulfillmentResult result = process(payment(QStringLiteral("95"), ref, c.phone));
        EXPECT_EQ(result.status, FulfillmentStatus::success);  // the card is sold whatever the delivery
        EXPECT_EQ(rowTexts(*m_db, QStringLiteral("SELECT sms_delivery_status FROM online_vending_sales WHERE wallet_reference = ?"), {ref}),
                  QStringList{c.state});
        EXPECT_EQ(m_engine.activityLogs().front().mid(11), c.logLine);
    }
    EXPECT_EQ(m_sent.size(), 1u);  // only the refusing channel was asked
}

TEST_F(OnlineFulfillmentEngineTest, RefusesAReplayFromAnyWalletWithoutAnAuditRow)
{
    ASSERT_EQ(process(kSample).status, FulfillmentStatus::success);
    // Only the reference is the same; the wallet, amount, phone and sender differ. No enabled
    // package costs 150, so getting replayRejected instead of unmatchedAmount also shows that the
    // reference decides before the price does.
    const OnlineFulfillmentResult replay = process(QStringLiteral("جوالي: تحويل 150 ريال الرقم 731112222 مرجع 9928172"), QStringLiteral("x"));
    EXPECT_EQ(replay.status, FulfillmentStatus::replayRejected);
    EXPECT_EQ(replay.message, QStringLiteral("Duplicate Transaction: Reference \"9928172\" was already redeemed."));
    EXPECT_EQ(replay.parsed->wallet, QStringLiteral("Jawali"));
    EXPECT_EQ(m_engine.activityLogs().front().mid(11), QStringLiteral("REPLAY REJECTED: Reference 9928172 was already processed."));
    EXPECT_EQ(sales().size(), 1);
    EXPECT_TRUE(auditRows().isEmpty());
}

TEST_F(OnlineFulfillmentEngineTest, AnEmptyPoolOrAnUnmatchedAmountIsAuditedOnce)
{
    // Month is enabled at 500 but has no cards, so the price matches and the failure comes from
    // the stock.
    const OnlineFulfillmentResult empty = process(payment(QStringLiteral("500"), QStringLiteral("E1")));
    EXPECT_EQ(empty.status, FulfillmentStatus::stockExhausted);
    EXPECT_EQ(empty.message, QStringLiteral("Stock is currently exhausted for profile \"Month\"."));
    EXPECT_FALSE(empty.card);
    EXPECT_EQ(m_engine.activityLogs().front().mid(11), QStringLiteral("OUT OF STOCK: No available cards in Online Hub for \"Month\"."));
    EXPECT_EQ(auditRows(), QStringList{QStringLiteral(
                               "VENDING_OUT_OF_STOCK|VendingEngine|Money received but stock exhausted for Month. Ref: E1. Phone: 771234567.")});

    // 150 is the price of a disabled package only.
    const OnlineFulfillmentResult unmatched = process(payment(QStringLiteral("150"), QStringLiteral("U1"), QString()));
    EXPECT_EQ(unmatched.status, FulfillmentStatus::unmatchedAmount);
    EXPECT_EQ(unmatched.message, QStringLiteral("Transferred amount (150.0 YER) does not match any active Online Package."));
    EXPECT_EQ(m_engine.activityLogs().front().mid(11), QStringLiteral("MISMATCH: Amount 150.0 YER has no matching online package."));
    // Row 0 is the audit row of the empty pool above, so this payment's row is at index 1. value()
    // returns an empty string when the row is missing, which fails the comparison instead of
    // reading out of range.
    EXPECT_EQ(auditRows().value(1), QStringLiteral(
                                        "VENDING_UNMATCHED_PAYMENT|VendingEngine|Money received but no package matches price: 150.0 YER. "
                                        "Ref: U1. Phone: unknown."));
    EXPECT_TRUE(sales().isEmpty());
    // Three Day cards and one Week card are still free: neither refused payment has taken a card.
    EXPECT_EQ(countRows(*m_db, QStringLiteral("vouchers"), QStringLiteral("status = 0")), 4);
}

TEST_F(OnlineFulfillmentEngineTest, AnUnreadableMessageIsAnOutcomeAndADatabaseErrorIsNot)
{
    const OnlineFulfillmentResult failed = process(QStringLiteral("hello"));
    EXPECT_EQ(failed.status, FulfillmentStatus::parseFailed);
    EXPECT_FALSE(failed.parsed);
    // An unreadable text is still reported to listeners, with a result that has no parsed payment.
    EXPECT_EQ(m_emitted.size(), 1u);
    EXPECT_EQ(m_engine.activityLogs().front().mid(11),
              QStringLiteral("PARSE ERROR: Failed to extract amount or reference from: \"hello\""));

    sync(m_db->close());
    // With the database closed the error reaches the caller as an exception, and the count below
    // stays at 1 because no result is emitted for it.
    EXPECT_ANY_THROW(process(kSample));
    EXPECT_EQ(m_emitted.size(), 1u);
}

TEST_F(OnlineFulfillmentEngineTest, TheActivityLogKeepsTheNewest200Lines)
{
    // 100 messages of two lines fill the log to exactly 200, so nothing has been dropped yet and
    // the oldest line is still the first message's processing line.
    for (int i = 1; i <= 100; ++i)  // two lines each
        process(QStringLiteral("unreadable %1").arg(i));
    QStringList log = m_engine.activityLogs();
    ASSERT_EQ(log.size(), 200);
    EXPECT_TRUE(log.back().endsWith(QStringLiteral("] Processing SMS body (12 chars)...")));

    process(QStringLiteral("unreadable 101"));
    log = m_engine.activityLogs();
    ASSERT_EQ(log.size(), 200);
    // A message logs its processing line first and its error second, so the error is at the front.
    // For the same reason index 198 holds the error of message 2 and index 199 its processing
    // line.
    EXPECT_TRUE(log.front().endsWith(QStringLiteral("from: \"unreadable 101\"")));
    // The two oldest lines, those of the first message, are gone.
    EXPECT_TRUE(log[198].endsWith(QStringLiteral("from: \"unreadable 2\"")));
    // The closing quote is part of the search; without it "unreadable 10" and "unreadable 101"
    // would match as well.
    EXPECT_FALSE(log.join('\n').contains(QStringLiteral("\"unreadable 1\"")));
}

TEST_F(OnlineFulfillmentEngineTest, NoDebugLineHoldsAPin)
{
    // Starts capturing before the first payment. The three payments then cover a working sender,
    // no sender, and one that throws.
    LogCapture debug;
    useSender(true);
    process(payment(QStringLiteral("95"), QStringLiteral("P1")));
    m_engine.setMessageSender({});
    process(payment(QStringLiteral("95"), QStringLiteral("P2")));
    m_engine.setMessageSender([](QString, QString message) -> QCoro::Task<bool> {
        // The exception text carries the whole customer message, PIN included, so logging it
        // unmasked would fail the test.
        throw std::runtime_error(("gateway refused: " + message).toStdString());
        // Never reached, but it makes the lambda a coroutine. Without it the exception would leave
        // the call itself instead of being stored in the returned task.
        co_return true;
    });
    process(payment(QStringLiteral("95"), QStringLiteral("P3")));
    // The sale whose sender threw is stored like the other two.
    ASSERT_EQ(sales().size(), 3);
    // Shows that the engine's lines are being captured; with an empty capture the loop below would
    // pass without checking anything.
    EXPECT_TRUE(debug.contains(QStringLiteral("[ONLINE ENGINE] [")));
    EXPECT_TRUE(debug.contains(QStringLiteral("CARD DISPENSED: Voucher \"****\" allocated for Ref P1")));
    // K7Q2X9 is the common start of the three Day PINs, so one search finds any of them.
    for (const QString& line : debug.lines())
        EXPECT_FALSE(line.contains(QStringLiteral("K7Q2X9"))) << line.toStdString();
    // The masking applies to the debug output; the activity log shown to the operator keeps the
    // full PIN.
    EXPECT_TRUE(m_engine.activityLogs().join('\n').contains(QStringLiteral("K7Q2X93")));
}

TEST_F(OnlineFulfillmentEngineTest, ConcurrentPaymentsSellEachCardOnce)
{
    // Eight payments for the last card: one sold, seven find the pool empty.
    addPoolCards(*m_db, QStringLiteral("Solo"), {QStringLiteral("S1")});
    addPackage(*m_db, QStringLiteral("tpl-solo"), QStringLiteral("Solo"), 70.0);
    // Starts eight payments before waiting for the first one, so they overlap inside the engine.
    // Waiting for each as it was made would run them one after another and test no race.
    auto runAll = [this](const std::function<QString(int)>& text) {
        std::vector<QCoro::Task<OnlineFulfillmentResult>> tasks;
        for (int i = 0; i < 8; ++i)
            tasks.push_back(m_engine.processIncomingPaymentSms(text(i), kSender));
        std::map<FulfillmentStatus, int> counts;
        // A task can only be moved, so each is handed over to sync(). Counting by status keeps the
        // check independent of which payment wins.
        for (auto& t : tasks)
            ++counts[sync(std::move(t)).status];
        return counts;
    };
    // The references L0 to L7 differ, so the seven losers fail for lack of stock and not as
    // replays.
    auto lastCard = runAll([](int i) { return payment(QStringLiteral("70"), QStringLiteral("L%1").arg(i)); });
    EXPECT_EQ(lastCard, (std::map<FulfillmentStatus, int>{{FulfillmentStatus::success, 1}, {FulfillmentStatus::stockExhausted, 7}}));
    EXPECT_EQ(countRows(*m_db, QStringLiteral("audit_logs"), QStringLiteral("action = 'VENDING_OUT_OF_STOCK'")), 7);

    // Eight payments with one reference, cards to spare: one sold, seven replays, no audit row.
    auto oneRef = runAll([](int) { return payment(QStringLiteral("95"), QStringLiteral("SAME")); });
    // All three Day cards are free at this point, so the single sale is due to the shared
    // reference and not to a shortage.
    EXPECT_EQ(oneRef, (std::map<FulfillmentStatus, int>{{FulfillmentStatus::success, 1}, {FulfillmentStatus::replayRejected, 7}}));
    // Still the seven rows of the first run: the replays added none.
    EXPECT_EQ(countRows(*m_db, QStringLiteral("audit_logs")), 7);
    EXPECT_EQ(countRows(*m_db, QStringLiteral("online_vending_sales"), QStringLiteral("wallet_reference = 'SAME'")), 1);
    // Two runs of eight: rejected payments emit a result as sold ones do.
    EXPECT_EQ(m_emitted.size(), 16u);
}
