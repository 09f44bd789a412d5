// Production runs over a router that records what it is given: the stored batch and its audit
// row, the saved sheets and what is printed, the push in slices and its outcome, the queue when
// the batch cannot reach the router, every refusal and failure, and the online pool run.

#include "support/pdf_probe.h"
#include "local_data/card_store_helpers.h"
#include "support/card_template_fixture.h"
#include "support/recording_print_sink.h"
#include "support/session_permissions.h"

#include "core/config/preferences.h"
#include "core/di/service_locator.h"
#include "core/isolates/isolated_pdf_engine.h"
#include "core/platform/print_sink.h"
#include "core/preview/device_preview.h"
#include "core/repositories/branding_repository.h"
#include "core/repositories/local_data_repository.h"
#include "core/security/pin_hash.h"
#include "core/security/rbac_session.h"
#include "core/utils/unsupported_error.h"
#include "features/cards/data/voucher_provider.h"
#include "features/cards/services/production_engine_service.h"
#include "features/cards/services/production_run_builder.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTest>

using namespace kiv;
using namespace kiv::test;

namespace {

// Runs ProductionEngineService against a database of the test's own, with an in-memory router and
// print sink in place of the real ones. The fixture's run() builds parameters as the application
// does, executes the run and normally waits for the push report. Tests set the active user, the
// router's state or the engine's renderer and folder first, then compare the store, the router,
// the saved files and the sink. Pushing, queueing and printing can end after the cards are
// returned, so those checks poll. The last test needs no fixture and checks the engine's naming
// and conversion helpers from fixed values.
const QString kGoldCard = QStringLiteral("Gold Card");

// A router that keeps the users it is given, in order, with the time of each slice.
class RecordingRouter : public CardRouterOperations {
public:
    bool connected = true;
    // 1-based position over the whole push at which a user is refused.
    std::optional<int> refuseAt;
    // Holds accepted users in the order given. A refused user is not added, but the ones before it
    // stay. Its size also gives the position that refuseAt is compared with.
    QStringList users;
    // The size is what was offered, not what was accepted: a slice is noted before its first card
    // is looked at.
    std::vector<std::pair<int, qint64>> slices;  // size, ms since start
    std::vector<HotspotProfileRequest> profiles;
    QElapsedTimer timer;

    // Times count from construction, so only the differences between slices mean something.
    RecordingRouter() { timer.start(); }
    bool isConnected() const override { return connected; }
    QCoro::Task<bool> createHotspotProfile(HotspotProfileRequest request) override
    {
        profiles.push_back(request);
        co_return true;
    }
    // Takes a whole slice without confirming single cards. After a refusal the caller knows only
    // that the call failed, although earlier users may have been kept.
    QCoro::Task<void> batchAddVouchers(std::vector<Voucher> vouchers, QString) override
    {
        slices.emplace_back(int(vouchers.size()), timer.elapsed());
        for (const Voucher& v : vouchers) {
            // users.size() + 1 is the place the next card would take over the whole push. With
            // refuseAt 73 and slices of 50, the first slice passes and the 23rd card of the second
            // throws, leaving 72 users.
            if (refuseAt && users.size() + 1 == *refuseAt)
                throw std::runtime_error(("Unknown gateway error for " + v.username).toStdString());
            users << v.username;
        }
        co_return;
    }
    // Card by card, as the console's session tells.
    QCoro::Task<void> pushCards(std::vector<Voucher> vouchers, QString engine, CardConfirmed confirmed) override
    {
        slices.emplace_back(int(vouchers.size()), timer.elapsed());
        for (std::size_t i = 0; i < vouchers.size(); ++i) {
            // The message carries the user name, which is the PIN, on purpose: the tests expect
            // the engine to replace it before it is reported or logged.
            if (refuseAt && users.size() + 1 == *refuseAt)
                throw std::runtime_error(("Unknown gateway error for " + vouchers[i].username).toStdString());
            users << vouchers[i].username;
            // Called only after the user is stored, so a confirmed card is on the router even if
            // the next one throws. The index counts within this slice, not within the whole batch.
            if (confirmed)
                confirmed(i);
        }
        co_return;
    }
};

// The role gives the permissions and the revoked set takes single ones away, so a test can remove
// one right and keep the others.
SystemUser userWith(const QString& role, PermissionSet revoked = {})
{
    SystemUser u;
    u.id = role;
    u.displayName = role;
    u.role = SystemRole::fromId(role);
    u.revokedPermissions = revoked;
    return u;
}

class ProductionRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The owner is the default, so that only the tests about rights meet a refusal.
        RbacSession::setActiveUser(userWith(SystemRole::kOwnerId));
        db = std::make_shared<AppDatabase>(dbFolder());
        repository = std::make_shared<LocalDataRepository>(db);
        // The locator gets the same instances the engine works with, so that code which looks them
        // up sees the same store as the test.
        getIt().registerSingleton<LocalDataRepository>(repository);
        getIt().registerSingleton<BrandingRepository>(std::make_shared<BrandingRepository>());
        getIt().registerSingleton<AppDatabase>(db);
        vouchers = std::make_unique<VoucherProvider>(repository);
        // The provider starts up asynchronously, and the engine is built only after that. A fatal
        // failure in SetUp keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitFor([&] { return vouchers->startupFinished(); }, 10000));
        router = std::make_shared<RecordingRouter>();
        sink = std::make_shared<RecordingPrintSink>();
        // The sink is shared by the whole process, so TearDown has to take it out again.
        PrintSink::setInstance(sink);
        engine = std::make_unique<ProductionEngineService>(router, vouchers.get(), sessionPermissions(), repository);
    }
    void TearDown() override
    {
        PrintSink::setInstance(nullptr);
        // The engine holds a raw pointer to the provider and therefore has to go first.
        engine.reset();
        vouchers.reset();
        getIt().reset();
    }

    struct Outcome {
        std::vector<Voucher> cards;
        // Empty outside: no report had come when run() returned. Empty inside: the push reported
        // success. Otherwise it holds the failure text.
        std::optional<std::optional<QString>> pushResult;
    };
    // Returns the cards and the state of the push. An exception from the engine passes through to
    // the caller, in which case the wait for the push is never reached. waitForPush therefore
    // matters only when the run succeeds.
    Outcome run(int count, bool localMode = false, CardTemplate t = goldCardTemplate(kGoldCard), bool waitForPush = true)
    {
        Outcome outcome;
        ProductionRequest request;
        request.cardTemplate = t;
        request.count = count;
        request.offline = localMode;
        // The parameters as the Generate & Print tab's builder makes them: the stored hotspot
        // address and the branding's logo.
        const ProductionRunBuilder builder(Preferences::instance(), getIt().getShared<BrandingRepository>(),
                                           [] { return QStringLiteral("hotspot"); });
        ProductionRun production(sync(builder.build(request)));
        auto result = std::make_shared<std::optional<std::optional<QString>>>();
        // Connected before execution, so that an early report is caught as well.
        QObject::connect(&production, &ProductionRun::pushFinished, [result](const PushReport& r) { *result = r.failure; });
        outcome.cards = sync(engine->executeProductionRun(production));
        if (waitForPush)
            EXPECT_TRUE(QTest::qWaitFor([&] { return result->has_value(); }, 20000));
        outcome.pushResult = *result;
        return outcome;
    }
    // Gives the message a run fails with. A run that wrongly succeeds yields a text that matches
    // no expected message, so the caller's comparison fails instead of passing unnoticed.
    QString runError(int count)
    {
        try {
            run(count, false, goldCardTemplate(kGoldCard), false);
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
        return QStringLiteral("<no error>");
    }
    // Asks the engine for its folder each time and so follows setCardsFolder(). A folder that does
    // not exist gives an empty list, just like an empty one.
    QStringList cardFiles() const
    {
        return QDir(engine->cardsFolder()).entryList(QDir::Files, QDir::Name);
    }
    // The lambda keeps only the pointer, so the SQL text has to live until the call returns.
    // Callers that build the text keep it in a named QByteArray for this reason.
    std::int64_t count(const char* sql) { return runJob(*db, [sql](DbSession& s) { return s.selectValue(QString::fromLatin1(sql)).toInt(); }); }
    // Gives one line per queued job: type, status, admin, target engine and number of cards, as in
    // "batch_add_vouchers|0|system|hotspot|48". The last three are read from the JSON payload, so
    // they show what the queue will work from.
    QStringList jobs()
    {
        return rowTexts(*db, QStringLiteral("SELECT job_type, status, json_extract(payload, '$.adminId'), "
                                            "json_extract(payload, '$.profileParams.targetEngine'), "
                                            "json_array_length(payload, '$.vouchers') FROM provisioning_jobs"));
    }

    std::shared_ptr<AppDatabase> db;
    std::shared_ptr<LocalDataRepository> repository;
    std::unique_ptr<VoucherProvider> vouchers;
    std::shared_ptr<RecordingRouter> router;
    std::shared_ptr<RecordingPrintSink> sink;
    std::unique_ptr<ProductionEngineService> engine;
};

}  // namespace

TEST_F(ProductionRunTest, AnOnlineRunStoresSavesPushesInSlicesAndPrints)
{
    // Stored with blanks, a scheme and a login path, as someone might paste it. The host in the QR
    // code must be reduced to "wifi.example".
    Preferences::instance().setString(QStringLiteral("hotspot_dns"), QStringLiteral(" https://wifi.example/login/ "));
    QString qrHost;
    // Wraps the real renderer to see the host it is given. The host is copied out before the
    // parameters are moved on.
    engine->setPdfRenderer([&qrHost](PdfVoucherBatchParams p) {
        qrHost = p.hotspotDns;
        return IsolatedPdfEngine::generateVoucherBatchPaginated(std::move(p));
    });
    const Outcome outcome = run(120);
    EXPECT_EQ(qrHost, QStringLiteral("wifi.example"));
    ASSERT_EQ(outcome.cards.size(), 120u);
    const QString batch = outcome.cards[0].batchName;
    // The id is made of the prefix, the template name with its blank as an underscore, the date,
    // the time and eight upper-case hex digits.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^BTCH_Gold_Card_\\d{8}_\\d{6}_[0-9A-F]{8}$")).match(batch).hasMatch()) << batch.toStdString();
    for (std::size_t i = 0; i < outcome.cards.size(); ++i)
        ASSERT_EQ(outcome.cards[i].sequenceNumber, std::int64_t(i) + 1);

    ASSERT_TRUE(outcome.pushResult);
    // The outer optional was engaged, so an empty inner one is a reported success.
    EXPECT_FALSE(*outcome.pushResult);
    // 120 cards in slices of at most 50 make 50, 50 and 20.
    ASSERT_EQ(router->slices.size(), 3u);
    EXPECT_EQ(router->slices[0].first, 50);
    EXPECT_EQ(router->slices[1].first, 50);
    EXPECT_EQ(router->slices[2].first, 20);
    // Measured from the start of one slice to the start of the next, with at least 200 ms between
    // them.
    EXPECT_GE(router->slices[1].second - router->slices[0].second, 200);
    EXPECT_GE(router->slices[2].second - router->slices[1].second, 200);
    // The profile is created once for the run, not once per slice.
    ASSERT_EQ(router->profiles.size(), 1u);
    EXPECT_EQ(router->profiles[0].profileName, QStringLiteral("Gold Card"));
    EXPECT_EQ(router->profiles[0].targetEngine, QStringLiteral("hotspot"));

    // The sync marks may be written after the push has reported, so this polls. Both columns must
    // be set on all 120 rows.
    ASSERT_TRUE(QTest::qWaitFor([&] { return count("SELECT COUNT(*) FROM vouchers WHERE sync_pending = 0 AND last_synced_at IS NOT NULL") == 120; }, 10000));
    const auto rows = runJob(*db, [](DbSession& s) { return s.select<VoucherRecord>(QStringLiteral("SELECT * FROM vouchers ORDER BY sequence_number")); });
    ASSERT_EQ(rows.size(), 120u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Ties the store's sequence order to the order in which the router got the users.
        EXPECT_EQ(rows[i].username, router->users.at(qsizetype(i)));
        EXPECT_TRUE(PinHash::verify(outcome.cards[i].password, rows[i].hashedPin));
        EXPECT_EQ(rows[i].provisioningEngine, QStringLiteral("hotspot"));
        EXPECT_EQ(rows[i].price, 500);
    }
    EXPECT_EQ(rowTexts(*db, QStringLiteral("SELECT action, performed_by, details FROM audit_logs")),
              QStringList{QStringLiteral("BATCH_GENERATE|system|Batch: ") + batch + QStringLiteral(" — 120 vouchers generated")});
    // The provider's own stock figure has to follow the batch, not just the database rows.
    EXPECT_EQ(vouchers->getStockForProfile(QStringLiteral("Gold Card")), 120);

    ASSERT_TRUE(QTest::qWaitFor([&] { return sink->printed.size() == 1; }, 10000));
    // 120 cards of 51 a page: three pages in one document.
    EXPECT_EQ(sink->printed[0].second, batch + QStringLiteral("_Cards.pdf"));
    const QFileInfo file(sink->printed[0].first);
    EXPECT_EQ(file.dir().absolutePath(), QDir(PerTestEnvironment::home() + QStringLiteral("/Documents/Kiv/Cards")).absolutePath());
    // The owner's rights appear twice in Qt's flags. Any group or other bit left by the mask would
    // break the equality.
    EXPECT_EQ(file.permissions() & 0x7777, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
    QFile pdf(file.filePath());
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    PdfProbe probe(pdf.readAll());
    EXPECT_EQ(probe.pages(), 3);
    const QString symbols = probe.decode(1).join(QLatin1Char('\n'));
    // Page one must carry a Code 128 symbol whose text begins with PAGE.
    EXPECT_TRUE(symbols.contains(QStringLiteral("CODE-128:PAGE"))) << symbols.left(400).toStdString();
    const QString text = probe.text();
    EXPECT_EQ(text.count(QStringLiteral("PIN: ")), 120);
    for (const Voucher& v : outcome.cards)
        ASSERT_TRUE(text.contains(QStringLiteral("PIN: ") + v.username));
    EXPECT_TRUE(jobs().isEmpty());
}

TEST_F(ProductionRunTest, ABatchThatCannotReachTheRouterWaitsInOneJob)
{
    struct Case {
        const char* what;
        bool localMode;
        bool connected;
        std::optional<int> refuseAt;
        QString expected;  // %1: the batch
        // The number of cards the router holds after the push. The other figures follow from it:
        // with 72 on the router, 120 - 72 = 48 cards stay pending and go into the job.
        int onRouter;
    };
    // A card counts as synced only once the router has it; only the others wait in the job.
    const std::vector<Case> table = {
        {"local mode", true, true, std::nullopt, QStringLiteral("Local mode — push skipped by design."), 0},
        {"disconnected", false, false, std::nullopt, QStringLiteral("Router not connected at generation time."), 0},
        {"refused in the second slice", false, true, 73, QStringLiteral("Unknown gateway error for %1#73"), 72},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.what);
        // The cases share one store. Old jobs are deleted so that jobs() shows this case's alone,
        // while old vouchers stay, which is why the counts below filter by batch.
        runJob(*db, [](DbSession& s) {
            s.customUpdate(QStringLiteral("DELETE FROM provisioning_jobs"), {}, {QStringLiteral("provisioning_jobs")});
        });
        // Clearing the users also restarts the position that refuseAt is counted from. Otherwise
        // card 73 of this batch would not be the one refused.
        router->users.clear();
        router->profiles.clear();
        router->connected = c.connected;
        router->refuseAt = c.refuseAt;
        LogCapture log;
        const Outcome outcome = run(120, c.localMode);
        const QString batch = outcome.cards[0].batchName;
        ASSERT_TRUE(outcome.pushResult && *outcome.pushResult);
        // The router's message named the PIN. In the report it must read as batch and sequence
        // number, here ending in "#73".
        EXPECT_EQ(**outcome.pushResult, c.expected.arg(batch));
        EXPECT_EQ(router->users.size(), c.onRouter);
        // Local mode and a lost connection end the push before the profile is requested, while a
        // refused card comes after it.
        EXPECT_EQ(router->profiles.size(), c.localMode || !c.connected ? 0u : 1u);
        // The job may be written after the push has reported, hence the wait.
        ASSERT_TRUE(QTest::qWaitFor([&] { return jobs().size() == 1; }, 10000));
        EXPECT_EQ(jobs(), QStringList{QStringLiteral("batch_add_vouchers|0|system|hotspot|%1").arg(120 - c.onRouter)});
        const QByteArray pending = QStringLiteral("SELECT COUNT(*) FROM vouchers WHERE sync_pending = 1 AND batch_id = '%1'")
                                       .arg(batch)
                                       .toLatin1();
        const QByteArray synced = QStringLiteral("SELECT COUNT(*) FROM vouchers WHERE sync_pending = 0 AND batch_id = '%1'")
                                      .arg(batch)
                                      .toLatin1();
        EXPECT_EQ(count(pending.constData()), 120 - c.onRouter);
        EXPECT_EQ(count(synced.constData()), c.onRouter);
        // The log is held to the same rule as the report, which matters most for the refused card,
        // whose PIN was in the exception text.
        for (const Voucher& v : outcome.cards)
            ASSERT_FALSE(log.contains(v.username)) << "a PIN in the log";
    }
}

TEST_F(ProductionRunTest, RefusalsAndFailuresLeaveNothingBehind)
{
    // This role may not generate cards, so the run has to stop with the permission text.
    RbacSession::setActiveUser(userWith(QStringLiteral("sales")));
    EXPECT_EQ(runError(5), ProductionEngineService::kNoPermission);

    RbacSession::setActiveUser(userWith(SystemRole::kOwnerId));
    // The co_return after the throw is never reached, but it makes the lambda a coroutine. The
    // exception is thus stored in the task and comes out at the co_await, as from a real renderer,
    // instead of at the call.
    engine->setPdfRenderer([](PdfVoucherBatchParams) -> QCoro::Task<std::vector<QByteArray>> {
        throw std::runtime_error("The PDF writer could not add a page");
        co_return {};
    });
    EXPECT_EQ(runError(5), QStringLiteral("The PDF writer could not add a page"));
    // An empty function takes the failing renderer out, so that the next steps get past rendering.
    engine->setPdfRenderer({});

    // A folder that cannot be made.
    QFile blocker(PerTestEnvironment::home() + QStringLiteral("/blocker"));
    // A plain file stands where the parent folder would have to be, so creating a folder below it
    // fails whatever rights the user has.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    engine->setCardsFolder(blocker.fileName() + QStringLiteral("/Cards"));
    EXPECT_TRUE(runError(5).startsWith(QStringLiteral("Could not create the folder ")));
    // Back to the default folder: the next run has to save its sheets, and cardFiles() looks
    // wherever the engine points.
    engine->setCardsFolder({});

    // The store refuses the third card: the saved sheets go again.
    runJob(*db, [](DbSession& s) {
        s.customStatement(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON vouchers WHEN NEW.sequence_number = 3 "
                                         "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    });
    // Opened here, so that the logged error can only come from the refused insert and not from the
    // steps above.
    LogCapture log;
    EXPECT_EQ(runError(5), QStringLiteral("refused"));
    EXPECT_TRUE(log.contains(QStringLiteral("ProductionEngine ERROR: refused")));
    EXPECT_TRUE(cardFiles().isEmpty());

    // The trigger fires at card 3 only, so cards 1 and 2 were acceptable to the store. None of
    // them may remain, nor the audit row.
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs"), 0);
    // One router and one sink serve the whole test, so these two lines cover every failed run
    // above.
    EXPECT_TRUE(router->users.isEmpty());
    EXPECT_TRUE(sink->printed.empty());

    // Comes last, because the preview setting makes a run refuse and would hide the other
    // failures.
    DevicePreview::configure({QStringLiteral("--device=phone")});
    // runError() would keep the message but lose the type, and here the type counts as well. Any
    // other exception escapes and fails the test.
    try {
        run(5);
        ADD_FAILURE() << "a preview copy generated cards";
    } catch (const UnsupportedError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), ProductionEngineService::kPreviewRefusal);
    }
}

TEST_F(ProductionRunTest, WithoutThePrintRightTheSheetsAreKeptAndNothingIsPrinted)
{
    // An engineer without the print right may still generate, so the run itself succeeds.
    RbacSession::setActiveUser(userWith(QStringLiteral("engineer"), {SystemPermission::canPrintCards}));
    LogCapture log;
    const Outcome outcome = run(10);
    // The log line shows that the print step was reached and turned down. Without this wait the
    // empty sink could merely mean that printing had not begun.
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains(QStringLiteral("no permission to print cards")); }, 10000));
    EXPECT_TRUE(sink->printed.empty());
    EXPECT_EQ(cardFiles(), QStringList{outcome.cards[0].batchName + QStringLiteral("_Cards.pdf")});
}

TEST_F(ProductionRunTest, OnlinePoolRunsFillThePoolAndQueueWhenOffline)
{
    vouchers->addCardTemplate(goldCardTemplate(kGoldCard));
    // This call returns just the cards and offers no push report, so the test watches the router
    // and the store instead.
    const std::vector<Voucher> cards = sync(engine->executeOnlineProductionRun(goldCardTemplate(kGoldCard), 30));
    ASSERT_EQ(cards.size(), 30u);
    EXPECT_TRUE(cards[0].batchName.startsWith(QStringLiteral("ONL_")));
    EXPECT_EQ(cards[0].provisioningEngine, QStringLiteral("usermanager"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return router->users.size() == 30; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return count("SELECT COUNT(*) FROM vouchers WHERE sync_pending = 0") == 30; }, 10000));
    // DISTINCT folds the 30 rows into one line, which proves that all of them share status, shop
    // and engine.
    EXPECT_EQ(rowTexts(*db, QStringLiteral("SELECT DISTINCT status, assigned_shop_id, provisioning_engine FROM vouchers")),
              QStringList{QStringLiteral("0|SYS_ONLINE_HUB|usermanager")});
    EXPECT_EQ(rowTexts(*db, QStringLiteral("SELECT performed_by FROM audit_logs")), QStringList{QStringLiteral("online_hub")});
    // Pool cards do not count towards the profile's total.
    EXPECT_EQ(vouchers->getTotalForProfile(QStringLiteral("Gold Card")), 0);
    EXPECT_TRUE(sink->printed.empty());

    router->connected = false;
    const std::vector<Voucher> offline = sync(engine->executeOnlineProductionRun(goldCardTemplate(kGoldCard), 4));
    // Two runs can follow each other within a second, and their batches still need different
    // names.
    EXPECT_NE(offline[0].batchName, cards[0].batchName);
    ASSERT_TRUE(QTest::qWaitFor([&] { return jobs().size() == 1; }, 10000));
    EXPECT_EQ(jobs(), QStringList{QStringLiteral("batch_add_vouchers|0|online_hub|usermanager|4")});
    // Only the four new cards wait. The 30 from the first run keep their synced mark.
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE sync_pending = 1"), 4);
}

TEST(ProductionRunPieces, NamesHostsAndLimits)
{
    const std::vector<std::pair<std::optional<QString>, QString>> hosts = {
        {std::nullopt, QStringLiteral("192.168.88.1")},
        {QStringLiteral("/"), QStringLiteral("192.168.88.1")},
        {QStringLiteral(" https://wifi.example/login/ "), QStringLiteral("wifi.example")},
        {QStringLiteral("http://10.5.50.1//"), QStringLiteral("10.5.50.1")},
        {QStringLiteral("HTTPS://Host/login"), QStringLiteral("HTTPS://Host")},
        {QStringLiteral("hot.spot/portal/login"), QStringLiteral("hot.spot/portal")},
    };
    for (const auto& [stored, host] : hosts)
        EXPECT_EQ(ProductionEngineService::qrHotspotHost(stored), host) << stored.value_or(QStringLiteral("<none>")).toStdString();

    // Each blank becomes its own underscore, so the two blanks give "Gold__VIP". Single-digit
    // months, days and times are padded to two digits.
    EXPECT_EQ(ProductionEngineService::productionBatchId(QStringLiteral("Gold  VIP"), QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)),
                                                          QStringLiteral("00AB12FF")),
              QStringLiteral("BTCH_Gold__VIP_20260304_050607_00AB12FF"));
    // Part numbers start at 1, and a single document gets no part suffix.
    EXPECT_EQ(ProductionEngineService::documentName(QStringLiteral("B"), 1, 1), QStringLiteral("B_Cards.pdf"));
    EXPECT_EQ(ProductionEngineService::documentName(QStringLiteral("B"), 2, 3), QStringLiteral("B_Cards_Part2of3.pdf"));
    // The two leading dots, both kinds of slash and the control character become underscores one
    // for one, while the dot of the extension stays. The name can then not point out of the
    // folder.
    EXPECT_EQ(ProductionEngineService::safeFileName(QStringLiteral("..BTCH_a/b\\c\u0007d.pdf")), QStringLiteral("__BTCH_a_b_c_d.pdf"));

    // A store's row check quotes the whole row: the PIN becomes batch and sequence number.
    Voucher third;
    third.username = QStringLiteral("48151623");
    third.batchName = QStringLiteral("BTCH_X");
    third.sequenceNumber = 3;
    // Both occurrences have to be replaced, since the same digits serve as user name and password.
    EXPECT_EQ(ProductionEngineService::withoutPins(QStringLiteral("Sorry, VouchersCompanion(username: 48151623, password: 48151623)"), {third}),
              QStringLiteral("Sorry, VouchersCompanion(username: BTCH_X#3, password: BTCH_X#3)"));

    // Units are read without regard to case, and 5 GB is 5 × 1024³ bytes. Zero stays zero, and
    // "bytes" is taken as it is.
    EXPECT_EQ(ProductionEngineService::dataLimitBytes(5, QStringLiteral("gb")), 5'368'709'120);
    EXPECT_EQ(ProductionEngineService::dataLimitBytes(0, QStringLiteral("GB")), 0);
    EXPECT_EQ(ProductionEngineService::dataLimitBytes(7, QStringLiteral("bytes")), 7);
    // Fractions are carried into the next smaller unit: 1.5 hours is 1h30m and 1.5 days is 1d12h.
    // A month counts as 30 days. "Open", a zero value and an unknown unit such as years all give
    // "0s".
    const std::vector<std::tuple<double, QString, QString>> uptimes = {
        {3, QStringLiteral("hours"), QStringLiteral("3h")},    {1.5, QStringLiteral("Hours"), QStringLiteral("1h30m")},
        {2, QStringLiteral("weeks"), QStringLiteral("2w")},    {1, QStringLiteral("months"), QStringLiteral("30d")},
        {1.5, QStringLiteral("days"), QStringLiteral("1d12h")}, {4, QStringLiteral("Open"), QStringLiteral("0s")},
        {0, QStringLiteral("days"), QStringLiteral("0s")},      {2, QStringLiteral("years"), QStringLiteral("0s")},
    };
    for (const auto& [value, unit, text] : uptimes)
        EXPECT_EQ(ProductionEngineService::uptimeText(value, unit), text) << unit.toStdString();
}
