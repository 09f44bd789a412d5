// Printed production runs through the console's router session against the wire-level REST
// router: a 1,000-card run from the call to the printer, and a router that goes away in the
// middle of the push and gets the rest of the batch from the queue once it is back.

#include "support/pdf_probe.h"
#include "cards/production_peer_fixture.h"

#include "core/security/pin_hash.h"
#include "features/cards/services/production_run_builder.h"

#include <QFileInfo>

namespace kiv::test {
namespace {

// Drives printed hotspot runs through the production engine, the database, the print sink and a
// REST peer whose model holds the router's users, then compares these places card by card. run()
// builds the parameters, starts the run and returns once the push has reported too. The cards it
// returns are the reference for the checks. Printing and the queue's job may come later still, so
// the tests wait for those separately. The second test cuts the push short with a peer rule and
// lets the queue finish it.
class ProductionPeerTest : public ProductionPeerFixture {
protected:
    struct Outcome {
        std::vector<Voucher> cards;
        // Holds the failure text of the push and is empty when the push went through. It is empty
        // as well when no report came, but run() has then already failed the test.
        std::optional<QString> pushFailure;
    };
    // A printed hotspot run under the fake clock, until the push has reported.
    Outcome run(int count)
    {
        Outcome outcome;
        ProductionRunParams params;
        params.cardTemplate = goldCardTemplate(kGoldCard);
        params.count = count;
        params.provisioningEngine = QStringLiteral("hotspot");
        ProductionRunBuilder::applyTemplate(params.printLayout, params.cardTemplate);
        params.printLayout.hotspotDns = ProductionEngineService::kDefaultHotspotHost;
        ProductionRun production(params);
        // The outer optional tells whether the push reported at all, the inner one holds its
        // failure. An engaged outer with an empty inner is a success.
        auto reported = std::make_shared<std::optional<std::optional<QString>>>();
        // Connected before the run starts, so that a report sent while the run is still going is
        // not missed.
        QObject::connect(&production, &ProductionRun::pushFinished, [reported](const PushReport& r) { *reported = r.failure; });
        // The coroutine lambda captures nothing and takes what it needs as parameters: the closure
        // is a temporary, and captures would die with it while the coroutine may still be
        // suspended. The referenced objects live in this function's frame.
        const std::exception_ptr error =
            runPaced([](ProductionEngineService& e, ProductionRun& run, std::vector<Voucher>& out) -> QCoro::Task<void> {
                out = co_await e.executeProductionRun(run);
            }(*engine, production, outcome.cards),
                     [](std::int64_t) {});
        EXPECT_FALSE(error) << exceptionText(error).toStdString();
        // The run hands over its cards without waiting for the push, so the report needs a wait of
        // its own.
        runPacedUntil([&] { return reported->has_value(); }, [](std::int64_t) {});
        EXPECT_TRUE(reported->has_value()) << "the push never reported";
        // The expectation above does not stop the function, so an absent report must not be
        // dereferenced here.
        if (reported->has_value())
            outcome.pushFailure = **reported;
        return outcome;
    }

    std::optional<RouterModel::Row> routerUser(const QString& name) const
    {
        return model->find("ip/hotspot/user", name.toStdString());
    }
    static std::string text(const RouterModel::Row& row, const char* key) { return row.value(key, std::string()); }

};

TEST_F(ProductionPeerTest, AThousandCardsReachTheStoreTheRouterAndThePrinter)
{
    const Outcome outcome = run(1000);
    // Fatal, because the lines below index the cards from 0.
    ASSERT_EQ(outcome.cards.size(), 1000u);
    EXPECT_FALSE(outcome.pushFailure) << outcome.pushFailure.value_or(QString()).toStdString();
    const QString batch = outcome.cards[0].batchName;
    for (std::size_t i = 0; i < outcome.cards.size(); ++i)
        ASSERT_EQ(outcome.cards[i].sequenceNumber, std::int64_t(i) + 1);

    const auto rows = runJob(*db, [](DbSession& s) {
        return s.select<VoucherRecord>(QStringLiteral("SELECT * FROM vouchers ORDER BY sequence_number"));
    });
    ASSERT_EQ(rows.size(), 1000u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Voucher& card = outcome.cards[i];
        ASSERT_EQ(rows[i].username, card.username);
        // The store holds a hash of the PIN, so the plain one from the run is verified against it
        // instead of compared.
        ASSERT_TRUE(PinHash::verify(card.password, rows[i].hashedPin)) << i;
        EXPECT_FALSE(rows[i].syncPending) << i;
    }
    // One audit row stands for the whole batch, not one per card.
    EXPECT_EQ(rowTexts(*db, QStringLiteral("SELECT action, performed_by, details FROM audit_logs")),
              QStringList{QStringLiteral("BATCH_GENERATE|system|Batch: ") + batch + QStringLiteral(" — 1000 vouchers generated")});

    // One router user a card: the PIN as name and password, the template's profile and limits.
    EXPECT_EQ(model->count("ip/hotspot/user"), 1000u);
    for (const Voucher& card : outcome.cards) {
        const std::optional<RouterModel::Row> user = routerUser(card.username);
        ASSERT_TRUE(user) << card.sequenceNumber.value_or(0);
        EXPECT_EQ(text(*user, "password"), card.password.toStdString());
        EXPECT_EQ(text(*user, "profile"), kGoldCard.toStdString());
        EXPECT_EQ(text(*user, "comment"), (QStringLiteral("Kiv Batch ") + batch).toStdString());
        // 5 × 1024³ = 5,368,709,120, which is what dataLimitBytes gives for 5 GB.
        EXPECT_EQ(text(*user, "limit-bytes-total"), "5368709120");
    }
    EXPECT_TRUE(jobs().isEmpty());

    // 1,000 cards of 51 a page: 20 pages in documents of at most 9.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sink->printed.size() == 3; }, 20000));
    const std::vector<int> pages = {9, 9, 2};
    QString allText;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i + 1);
        const auto& [path, name] = sink->printed[std::size_t(i)];
        EXPECT_EQ(name, batch + QStringLiteral("_Cards_Part%1of3.pdf").arg(i + 1));
        EXPECT_EQ(QFileInfo(path).fileName(), name);
        // Qt reports the owner's rights twice, as Owner and as User bits. The mask also keeps the
        // group and other bits, so equality means that nobody but the owner can read or write the
        // sheets.
        EXPECT_EQ(QFileInfo(path).permissions() & 0x7777,
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        PdfProbe probe(file.readAll(), QStringLiteral("part%1.pdf").arg(i + 1));
        EXPECT_EQ(probe.pages(), pages[std::size_t(i)]);
        // A4 in points, rounded to whole numbers.
        EXPECT_EQ(probe.pageSize(1).toSize(), QSize(595, 842));
        allText += probe.text();
        if (i == 0)
            EXPECT_TRUE(probe.decode(1).join(QLatin1Char('\n')).contains(QStringLiteral("CODE-128:")));
    }
    // The total over all parts rules out surplus cards, and the loop after it rules out missing
    // ones.
    EXPECT_EQ(allText.count(QStringLiteral("PIN: ")), 1000);
    for (const Voucher& card : outcome.cards)
        ASSERT_TRUE(allText.contains(QStringLiteral("PIN: ") + card.username)) << card.sequenceNumber.value_or(0);
}

TEST_F(ProductionPeerTest, ARouterGoneAfterThe73rdUserGetsTheRestFromTheQueueOnceBack)
{
    // The router stores the 73rd user, then goes away at the next one.
    restPeer->addRule({.method = "PUT",
                       .path = "/rest/ip/hotspot/user",
                       .action = ReplyRule::Action::drop,
                       .times = 1,
                       .after = 73});
    // Opened before the run, so that it covers the push, the failure and later the queue's work.
    LogCapture log;
    const Outcome outcome = run(120);
    ASSERT_EQ(outcome.cards.size(), 120u);
    const QString batch = outcome.cards[0].batchName;
    // Losing the router shows up only in the push report: run() has already checked that the
    // production run itself did not throw.
    ASSERT_TRUE(outcome.pushFailure);
    ASSERT_EQ(model->count("ip/hotspot/user"), 73u);
    // Remembers the router's own id for each stored user. A user deleted and made again would come
    // back under another id.
    std::map<std::string, std::string> ids;
    for (const auto& row : model->rows("ip/hotspot/user"))
        ids[text(row, "name")] = text(row, ".id");
    // The push follows the sequence numbers, so the 73 stored users must be cards 1 to 73.
    for (int i = 0; i < 73; ++i)
        EXPECT_TRUE(ids.count(outcome.cards[std::size_t(i)].username.toStdString())) << i + 1;

    // The 73 cards the router has count as synced; the other 47 wait, in one job.
    ASSERT_TRUE(QTest::qWaitFor([&] { return jobs().size() == 1 && pendingCards(batch) == 47; }, 10000));
    EXPECT_EQ(jobs(), QStringList{QStringLiteral("0|0|0")});
    // 120 - 73 = 47: the payload carries the unconfirmed cards only.
    EXPECT_EQ(rowTexts(*db, QStringLiteral("SELECT json_array_length(payload, '$.vouchers') FROM provisioning_jobs")),
              QStringList{QStringLiteral("47")});

    // The peer has to accept connections again before the queue runs, or the job could not reach
    // it.
    restPeer->setRefusing(false);
    sync(client->disconnect());  // the queue's run reconnects
    runQueue();
    EXPECT_EQ(jobs(), QStringList{QStringLiteral("2|0|1")});
    EXPECT_EQ(pendingCards(batch), 0);
    // 73 from the push and 47 from the queue, with no card stored twice.
    EXPECT_EQ(model->count("ip/hotspot/user"), 120u);
    for (const Voucher& card : outcome.cards) {
        const std::optional<RouterModel::Row> user = routerUser(card.username);
        ASSERT_TRUE(user) << card.sequenceNumber.value_or(0);
        EXPECT_EQ(text(*user, "password"), card.password.toStdString());
    }
    // The users made before the drop are the same users, not made again.
    for (const auto& [name, id] : ids)
        EXPECT_EQ(text(*model->find("ip/hotspot/user", name), ".id"), id);
    // Checked last, so that it covers the queue's run as well. The user name is the PIN.
    for (const Voucher& card : outcome.cards)
        ASSERT_FALSE(log.contains(card.username)) << "a PIN in the log";
}

}  // namespace
}  // namespace kiv::test
