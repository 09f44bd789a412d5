// What the cards hub says of a push that the router cut short, against the wire-level REST
// router under the fake clock: 1,000 cards, the router gone after the 709th user. The hub's line
// counts the confirmed cards while the push runs and then reads "709 of 1,000 on the router;
// 291 queued…", Live Inventory's chips count 709 synced and 291 waiting, the print step is told
// of the 291, and only those 291 wait in the queue. Once the router is back the queue's replay
// counts the line up to 1,000; with the hub left, a floating message counts instead.

#include "cards_hub/hub_services_fixture.h"
#include "cards/production_peer_fixture.h"
#include "support/screen_helpers.h"

#include "core/locale/language_switch.h"
#include "core/locale/locale_provider.h"
#include "core/services/card_push_progress.h"
#include "features/cards/screens/tabs/inventory_sync_tab.h"
#include "features/cards/screens/user_manager_screen.h"
#include "features/cards/widgets/card_push_bar.h"
#include "features/cards/widgets/inventory_block.h"
#include "features/cards/services/production_run_builder.h"
#include "providers/settings_provider.h"
#include "screens/card_push_toaster.h"
#include "widgets/floating_message.h"
#include "widgets/navigator.h"

#include <QProgressBar>

namespace kiv::test {
namespace {

class HubPartialPushTest : public ProductionPeerFixture {
protected:
    void SetUp() override
    {
        ProductionPeerFixture::SetUp();
        CardPushProgress::resetForTests();
        CardPushProgress::instance().follow(*queue);
        FloatingMessages::setPresenter([this](const FloatingMessage& m) { messages.push_back(m); });
        settings = std::make_unique<SettingsProvider>();
    }

    void TearDown() override
    {
        screen.reset();
        FloatingMessages::setPresenter({});
        settings.reset();
        CardPushProgress::resetForTests();
        ProductionPeerFixture::TearDown();
    }

    void openHub(QSize size = {1280, 800})
    {
        screen = std::make_unique<UserManagerScreen>(*vouchers, *settings, nullptr, locale, navigator, hubServices());
        screen->resize(size);
        screen->show();
        settle();
    }

    // A printed hotspot run of `count` cards under the fake clock, until the push has reported;
    // `onState` sees every step of the push.
    PushReport run(int count, const std::function<void(const CardPushState&)>& onState = {})
    {
        ProductionRunParams params;
        params.cardTemplate = goldCardTemplate(kGoldCard);
        params.count = count;
        params.provisioningEngine = QStringLiteral("hotspot");
        ProductionRunBuilder::applyTemplate(params.printLayout, params.cardTemplate);
        params.printLayout.hotspotDns = ProductionEngineService::kDefaultHotspotHost;
        ProductionRun production(params);
        auto reported = std::make_shared<std::optional<PushReport>>();
        QObject::connect(&production, &ProductionRun::pushFinished, [reported](const PushReport& r) { *reported = r; });
        QMetaObject::Connection watch;
        if (onState)
            watch = QObject::connect(&CardPushProgress::instance(), &CardPushProgress::changed, onState);
        const std::exception_ptr error = runPaced(
            [](ProductionEngineService& e, ProductionRun& run) -> QCoro::Task<void> { co_await e.executeProductionRun(run); }(
                *engine, production),
            [](std::int64_t) {});
        EXPECT_FALSE(error) << exceptionText(error).toStdString();
        runPacedUntil([&] { return reported->has_value() && !sink->runs.empty(); }, [](std::int64_t) {});
        QObject::disconnect(watch);
        EXPECT_TRUE(reported->has_value()) << "the push never reported";
        return reported->value_or(PushReport{});
    }

    int count(const QString& sql) { return rowTexts(*db, sql).value(0).toInt(); }
    InventoryBlock* goldBlock()
    {
        auto* tab = qobject_cast<InventorySyncTab*>(screen->currentTab());
        if (!tab || tab->blocks().empty())
            return nullptr;
        return tab->blocks().front();
    }

    LocaleProvider locale;
    Navigator navigator;
    std::unique_ptr<SettingsProvider> settings;
    std::unique_ptr<UserManagerScreen> screen;
    std::vector<FloatingMessage> messages;
};

TEST_F(HubPartialPushTest, APushCutAfter709CardsSaysSoAndTheReplayCountsUpTo1000)
{
    // The router stores the 709th user, then goes away at the next one.
    restPeer->addRule(
        {.method = "PUT", .path = "/rest/ip/hotspot/user", .action = ReplyRule::Action::drop, .times = 1, .after = 709});
    CardPushToaster toaster(locale, CardPushProgress::instance());
    openHub();
    CardPushBar* line = screen->pushBar();
    EXPECT_EQ(line->maximumHeight(), 0) << "a line before the first push";

    std::vector<int> counts;
    QString midway;
    const PushReport report = run(1000, [&](const CardPushState& s) {
        if (s.running) {
            counts.push_back(s.onRouter);
            if (s.onRouter == 350)
                midway = line->text();
        }
    });

    // Card by card while it ran, never more than the router had.
    ASSERT_FALSE(counts.empty());
    EXPECT_EQ(counts.front(), 0);
    EXPECT_EQ(counts.back(), 709);
    EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
    EXPECT_EQ(midway, QStringLiteral("Pushing Gold Card to the router: 350 of 1,000"));

    ASSERT_TRUE(report.failure);
    EXPECT_EQ(report.onRouter, 709);
    EXPECT_EQ(report.total, 1000);
    EXPECT_EQ(model->count("ip/hotspot/user"), 709u);
    EXPECT_EQ(line->text(), QStringLiteral("709 of 1,000 on the router; 291 queued, retried when the router answers"));
    EXPECT_EQ(line->bar()->value(), 709);
    EXPECT_EQ(line->bar()->maximum(), 1000);
    // The hub showed it: no floating message repeated it.
    for (const FloatingMessage& m : messages)
        EXPECT_NE(m.key, CardPushToaster::kKey) << m.text.toStdString();

    // The store agrees with the router card by card, and only the missing cards wait in the queue.
    const QString batch = report.batchId;
    EXPECT_EQ(pendingCards(batch), 291);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM vouchers WHERE sync_pending = 0 AND last_synced_at IS NOT NULL")), 709);
    const QStringList onRouter = rowTexts(*db, QStringLiteral("SELECT username FROM vouchers WHERE sync_pending = 0"));
    for (const QString& name : onRouter)
        ASSERT_TRUE(model->find("ip/hotspot/user", name.toStdString())) << "synced but not on the router";
    ASSERT_EQ(jobs().size(), 1);
    const QString payload = rowTexts(*db, QStringLiteral("SELECT payload FROM provisioning_jobs")).value(0);
    EXPECT_EQ(nlohmann::json::parse(payload.toStdString())["vouchers"].size(), 291u);

    // The print step is told the 291 before its dialog.
    ASSERT_EQ(sink->runs.size(), 1u);
    EXPECT_EQ(sink->runs[0].notOnRouter, 291);
    EXPECT_EQ(sink->runs[0].cardCount, 1000);
    EXPECT_EQ(sink->runs[0].batchId, batch);
    EXPECT_EQ(sink->runs[0].profileName, kGoldCard);
    EXPECT_EQ(sink->runs[0].files.size(), 3);

    // Live Inventory: 709 synced, 291 waiting.
    screen->setCurrentIndex(2);
    runPacedUntil([&] { return goldBlock() && goldBlock()->syncChipTexts().size() == 2; }, [](std::int64_t) {});
    ASSERT_NE(goldBlock(), nullptr);
    EXPECT_EQ(goldBlock()->syncChipTexts(), (QStringList{QStringLiteral("709 cards synced"), QStringLiteral("291 cards not synced")}));
    EXPECT_EQ(line->text(), QStringLiteral("709 of 1,000 on the router; 291 queued, retried when the router answers"));

    // The router answers again: the replay counts the line up to 1,000.
    std::vector<CardPushState> replay;
    const auto watch = QObject::connect(&CardPushProgress::instance(), &CardPushProgress::changed,
                                        [&](const CardPushState& s) { replay.push_back(s); });
    restPeer->setRefusing(false);
    sync(client->disconnect());  // the queue's run reconnects
    runQueue();
    QObject::disconnect(watch);
    ASSERT_FALSE(replay.empty());
    EXPECT_TRUE(replay.front().replay);
    EXPECT_GE(replay.front().onRouter, 709);
    EXPECT_EQ(replay.back().onRouter, 1000);
    EXPECT_EQ(replay.back().total, 1000);
    EXPECT_FALSE(replay.back().running);
    EXPECT_EQ(line->text(), QStringLiteral("1,000 of 1,000 on the router"));
    EXPECT_EQ(line->bar()->value(), 1000);
    EXPECT_EQ(model->count("ip/hotspot/user"), 1000u);
    EXPECT_EQ(pendingCards(batch), 0);
    sync(vouchers->refreshInventoryFromDb());
    ASSERT_NE(goldBlock(), nullptr);
    EXPECT_EQ(goldBlock()->syncChipTexts(), QStringList{QStringLiteral("1000 cards synced")});
}

TEST_F(HubPartialPushTest, WithTheHubLeftAFloatingMessageCountsInPlace)
{
    restPeer->addRule(
        {.method = "PUT", .path = "/rest/ip/hotspot/user", .action = ReplyRule::Action::drop, .times = 1, .after = 40});
    CardPushToaster toaster(locale, CardPushProgress::instance());
    const PushReport report = run(60);
    EXPECT_EQ(report.onRouter, 40);

    std::vector<FloatingMessage> pushMessages;
    for (const FloatingMessage& m : messages)
        if (m.key == CardPushToaster::kKey)
            pushMessages.push_back(m);
    ASSERT_GE(pushMessages.size(), 2u);
    EXPECT_EQ(pushMessages.front().text, QStringLiteral("Pushing Gold Card to the router: 0 of 60"));
    EXPECT_EQ(pushMessages.back().text, QStringLiteral("40 of 60 on the router; 20 queued, retried when the router answers"));

    messages.clear();
    restPeer->setRefusing(false);
    sync(client->disconnect());
    runQueue();
    QStringList texts;
    for (const FloatingMessage& m : messages)
        if (m.key == CardPushToaster::kKey)
            texts << m.text;
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_TRUE(texts.contains(QStringLiteral("Sending the queued Gold Card cards to the router: 41 of 60")))
        << texts.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(texts.back(), QStringLiteral("60 of 60 on the router"));
}

// The hub during a push and after it was cut short, in both languages, at the desktop window
// and a phone's width. Saved only when KIV_SCREENSHOT_DIR names a folder.
TEST_F(HubPartialPushTest, ScreenshotsOfTheLineDuringAndAfterThePush)
{
    restPeer->addRule(
        {.method = "PUT", .path = "/rest/ip/hotspot/user", .action = ReplyRule::Action::drop, .times = 1, .after = 70});
    AppLook look;
    LanguageSwitch languageSwitch(locale);
    struct Shot {
        const char* device;
        QSize size;
        const char* name;
    };
    // A phone preview makes no cards: the phone shot is the hub at a phone's width.
    const Shot shots[] = {{nullptr, {1280, 800}, "desktop"}, {nullptr, {412, 915}, "phone"}};
    for (const Shot& shot : shots)
        for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ar")}) {
            SCOPED_TRACE(std::string(shot.name) + " " + lang.toStdString());
            AppLook::use(locale, lang, shot.device);
            openHub(shot.size);
            bool taken = false;
            restPeer->clearRules();
            restPeer->addRule(
                {.method = "PUT", .path = "/rest/ip/hotspot/user", .action = ReplyRule::Action::drop, .times = 1, .after = 70});
            const PushReport report = run(100, [&](const CardPushState& s) {
                if (s.running && s.onRouter == 45 && !taken) {
                    taken = true;
                    EXPECT_TRUE(screen->pushBar()->isVisible());
                    saveScreenshot(screen.get(), QStringLiteral("cards_hub_push_running_") + QString::fromLatin1(shot.name), lang,
                                   shot.size.width());
                }
            });
            EXPECT_TRUE(taken);
            EXPECT_EQ(report.onRouter, 70);
            settle();
            EXPECT_EQ(shown(screen->pushBar()->text()),
                      lang == QLatin1String("en")
                          ? QStringLiteral("70 of 100 on the router; 30 queued, retried when the router answers")
                          : QStringLiteral("70 من 100 على الراوتر؛ 30 في الانتظار، تُعاد محاولتها عندما يستجيب الراوتر"));
            EXPECT_LE(screen->pushBar()->minimumSizeHint().width(), shot.size.width());
            saveScreenshot(screen.get(), QStringLiteral("cards_hub_push_partial_") + QString::fromLatin1(shot.name), lang,
                           shot.size.width());
            screen.reset();
            // The next run starts from a router without these users, reachable again.
            restPeer->setRefusing(false);
            model->replaceRows("ip/hotspot/user", {});
            sync(client->disconnect());
            sync(client->connect(QStringLiteral("127.0.0.1"), restPeer->tlsPort(), kUser, kPassword, true));
        }
}

}  // namespace
}  // namespace kiv::test
