// The MAC-clone radar on the REST peer's active sessions over a real database: clones kicked,
// audited and alerted, what it leaves alone, the breach cooldown, the scan pacing and the
// fallback timer, slow kicks, device binding (in sequence, once per device) and its start and
// stop by the router session.

#include "core/di/modules.h"
#include "core/services/mac_threat_radar_service.h"
#include "core/utils/dart_date_time.h"
#include "router_session/watch_fixture.h"

namespace kiv::test {
namespace {

struct RadarAlert {
    QString category;
    QString message;
    QString title;
};

// Each test gets its own radar, not yet started, whose alerts are collected in order. A test
// starts it on the session and drives it through feed() or by moving the fake clock.
class MacThreatRadarTest : public WatchFixture {
protected:
    void SetUp() override
    {
        WatchFixture::SetUp();
        radar = std::make_unique<MacThreatRadarService>();
        radar->setAlertSink([this](const QString& category, const QString& message, const QString& title) {
            alerts.push_back({category, message, title});
        });
    }
    void TearDown() override
    {
        // The radar was started on the session service, so it is dropped before the base fixture
        // takes that service down.
        radar.reset();
        WatchFixture::TearDown();
    }
    // Hands the peer's sessions to the radar as the state loop does; true when a scan ran.
    bool feed()
    {
        // The count is read before the signal goes out, so a scan that finishes within the emit is
        // noticed as well.
        const int before = radar->scansCompleted();
        emit service->sessionsUpdated(peerSessions());
        // Neither a scan under way nor a finished one means the radar turned the list down, as it
        // does when the last scan is too recent.
        if (!radar->isScanning() && radar->scansCompleted() == before)
            return false;
        // Waiting runs the event loop, which the radar needs to get its kicks answered. The limit
        // is in real time and does not move the fake clock.
        EXPECT_TRUE(QTest::qWaitFor([&] { return radar->scansCompleted() > before; }, 10000));
        return true;
    }
    QStringList auditDetails()
    {
        // Each row is joined into one text and ordered by id, so a comparison checks the order of
        // writing as well as the content.
        return rowTexts(*db, QStringLiteral("SELECT action || '|' || performed_by || '|' || details FROM audit_logs "
                                            "ORDER BY id"));
    }
    QString macOfHotspotUser(const std::string& name) const
    {
        // Yields an empty text both for a missing user and for a user with no MAC bound.
        const auto rows = model->rows("ip/hotspot/user", {{"name", name}});
        return rows.empty() ? QString() : QString::fromStdString(rows.front().value("mac-address", std::string()));
    }

    std::unique_ptr<MacThreatRadarService> radar;
    std::vector<RadarAlert> alerts;
};

TEST_F(MacThreatRadarTest, EveryLaterSessionOfACardOnTwoMacsIsKickedAuditedAndAlerted)
{
    addCard(QStringLiteral("480001"));
    addCard(QStringLiteral("480009"));
    const QString a = QStringLiteral("aa:bb:cc:00:00:0a");
    const QString b = QStringLiteral("aa:bb:cc:00:00:0b");
    // Logged in A (second 1), A (3), B (2): the first A is the legitimate one.
    const QString legit = addActive(QStringLiteral("480001"), a.toUpper(), 1);
    // Added before the session on B but logged in after it, so login order and list order differ.
    // It shares the legitimate MAC and is kicked all the same, because the card is also in use on
    // B.
    const QString sameMacClone = addActive(QStringLiteral("480001"), a, 3);
    const QString otherMacClone = addActive(QStringLiteral("480001"), b, 2);
    // Left alone: one MAC twice, a router account, a user that is no card, a session with no MAC.
    const QStringList untouched = {addActive(QStringLiteral("480009"), a), addActive(QStringLiteral("480009"), a),
                                   addActive(QStringLiteral("Admin"), a), addActive(QStringLiteral("Admin"), b),
                                   addActive(QStringLiteral("radius7"), a), addActive(QStringLiteral("radius7"), b),
                                   addActive(QStringLiteral("480001"), QString())};
    radar->start(service.get());
    LogCapture logs;
    ASSERT_TRUE(feed());

    // What remains is the first login and the seven sessions left alone, in the order they were
    // added.
    EXPECT_EQ(activeIds(), QStringList{legit} + untouched);
    // The clock has not moved since the scan, so this is also the time in both audit rows.
    const QString at = DartDateTime::now().toIso8601String();
    // The rows follow the login order: B from second 2 comes before A from second 3. The
    // legitimate MAC was passed in upper case but is recorded in lower case.
    EXPECT_EQ(auditDetails(),
              (QStringList{
                  "MAC_SPOOFING_DETECTED|RADAR_AUTO|{\"username\":\"480001\",\"legitimateMac\":\"" + a + "\",\"cloneMac\":\"" +
                      b + "\",\"cloneSessionId\":\"" + otherMacClone + "\",\"kickResult\":\"kicked_ok\",\"detectedAt\":\"" + at + "\"}",
                  "MAC_SPOOFING_DETECTED|RADAR_AUTO|{\"username\":\"480001\",\"legitimateMac\":\"" + a + "\",\"cloneMac\":\"" +
                      a + "\",\"cloneSessionId\":\"" + sameMacClone + "\",\"kickResult\":\"kicked_ok\",\"detectedAt\":\"" + at + "\"}"}));
    EXPECT_EQ(rowTexts(*db, QStringLiteral("SELECT DISTINCT tenant_id FROM audit_logs")), QStringList{"PWHOPE_482"});
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0].category, "mac_spoofing");
    EXPECT_EQ(alerts[0].title, "\U0001F6A8 MAC Cloning Detected");
    EXPECT_EQ(alerts[0].message, "Voucher [480001] detected on 2+ devices.\nLegitimate: " + a + "\nClone kicked: " + b +
                                     "\nResult: kicked_ok");
    // The log names the session by its id, because the card's code must stay out of it.
    EXPECT_TRUE(logs.contains(QStringLiteral("[RADAR] \U0001F6A8 BREACH DETECTED: session ") + legit));
    EXPECT_TRUE(logs.contains(QStringLiteral("  Clone MACs     : ") + b + QStringLiteral(", ") + a));
    EXPECT_TRUE(logs.contains(QStringLiteral("multi-MAC but NOT an Kiv voucher")));
    // The prefix covers both cards, 480001 and 480009, so no line may carry either code.
    for (const QString& line : logs.lines())
        EXPECT_FALSE(line.contains(QStringLiteral("48000"))) << line.toStdString();
}

TEST_F(MacThreatRadarTest, ScansComeAtMost180SecondsApartAndABreachRestsFor600Seconds)
{
    addCard(QStringLiteral("480001"));
    // Timeline from the first scan: 179 s is refused, 180 s and 600 s are scanned with the breach
    // still resting, and 780 s kicks again.
    addActive(QStringLiteral("480001"), QStringLiteral("aa:00:00:00:00:01"), 1);
    addActive(QStringLiteral("480001"), QStringLiteral("aa:00:00:00:00:02"), 2);
    radar->start(service.get());
    ASSERT_TRUE(feed());
    EXPECT_EQ(alerts.size(), 1u);

    // A third device for the card that has just been dealt with; whether it survives shows if the
    // cooldown holds.
    const QString again = addActive(QStringLiteral("480001"), QStringLiteral("aa:00:00:00:00:03"), 3);
    fake.advanceMs(179'000);
    EXPECT_FALSE(feed());
    fake.advanceMs(1'000);
    LogCapture logs;
    ASSERT_TRUE(feed());
    EXPECT_TRUE(logs.contains(QStringLiteral("in cooldown window")));
    // The cooldown holds back the kick too, not just the alert.
    EXPECT_TRUE(activeIds().contains(again));
    EXPECT_EQ(alerts.size(), 1u);

    // 180 s and 420 s make exactly 600 s, so the end of the window still belongs to it.
    fake.advanceMs(420'000);  // 600 s since the breach: still resting
    ASSERT_TRUE(feed());
    EXPECT_TRUE(activeIds().contains(again));
    // The scan at 600 s restarted the pacing, so the next one can come at 780 s, by which time the
    // breach has stopped resting.
    fake.advanceMs(180'000);
    ASSERT_TRUE(feed());
    EXPECT_FALSE(activeIds().contains(again));
    // The clone kicked at the first scan is gone, so one new clone adds one alert.
    EXPECT_EQ(alerts.size(), 2u);
}

TEST_F(MacThreatRadarTest, TheFallbackTimerReadsOnlyWhenNoScanRanOrTheStreamEnded)
{
    addActive(QStringLiteral("480001"), QStringLiteral("aa:00:00:00:00:01"));
    radar->start(service.get());
    // Leaves out the requests made before this point, so that reads() counts what the radar itself
    // asks for.
    restPeer->clearRequests();
    const auto reads = [&] { return requestsTo("GET", "/ip/hotspot/active"); };

    // No session list was handed over after the start, so at the first tick the timer fetches one
    // from the router itself.
    fake.advanceMs(180'000);  // streaming, but nothing scanned yet
    ASSERT_TRUE(QTest::qWaitFor([&] { return radar->scansCompleted() == 1; }, 10000));
    EXPECT_EQ(reads(), 1);

    fake.advanceMs(180'000);  // streaming and scanned: nothing
    // Nothing can be waited for when nothing should happen; running the events gives a wrongly
    // started read its chance to show up.
    QCoreApplication::processEvents();
    EXPECT_EQ(reads(), 1);
    EXPECT_EQ(radar->scansCompleted(), 1);

    // The end of the stream turns streaming off, so the next tick reads the router again even
    // though scans have run before.
    emit service->sessionStreamClosed();
    EXPECT_FALSE(radar->isStreaming());
    fake.advanceMs(180'000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return radar->scansCompleted() == 2; }, 10000));
    EXPECT_EQ(reads(), 2);

    // Stopping must end the timer as well: a further 180 s brings no read.
    radar->stop();
    fake.advanceMs(180'000);
    QCoreApplication::processEvents();
    EXPECT_EQ(reads(), 2);
}

TEST_F(MacThreatRadarTest, AKickWithoutAnswerFor10SecondsIsAuditedAsATimeOut)
{
    addCard(QStringLiteral("480001"));
    addActive(QStringLiteral("480001"), QStringLiteral("aa:00:00:00:00:01"), 1);
    addActive(QStringLiteral("480001"), QStringLiteral("aa:00:00:00:00:02"), 2);
    // The peer takes the kick request and never replies, so nothing but the radar's own time limit
    // can end it.
    restPeer->addRule({"POST", "/rest/ip/hotspot/active/remove", std::nullopt, {}, 0, ReplyRule::Action::silence});
    radar->start(service.get());
    // Sent directly and not through feed(), which would wait for a scan that cannot finish until
    // the clock is moved.
    emit service->sessionsUpdated(peerSessions());
    // The clock may move only once the request has reached the peer, or the step could pass before
    // the limit has started to run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return requestsTo("POST", "/ip/hotspot/active/remove") == 1; }, 10000));
    // One millisecond short of 10 s the scan is still waiting; the next millisecond ends it.
    fake.advanceMs(9'999);
    QCoreApplication::processEvents();
    EXPECT_TRUE(radar->isScanning());
    fake.advanceMs(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return radar->scansCompleted() == 1; }, 10000));
    // A kick that fails does not swallow the breach: the alert and the audit row still come, with
    // the reason as their result.
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_TRUE(alerts[0].message.endsWith(QStringLiteral("Result: kick_timeout:no answer within 10 s")))
        << alerts[0].message.toStdString();
    EXPECT_TRUE(auditDetails().value(0).contains(QStringLiteral("\"kickResult\":\"kick_timeout:")));
}

TEST_F(MacThreatRadarTest, SingleDeviceCardsAreBoundAndADifferentDeviceIsReported)
{
    // Three cases: 480001 has no MAC yet and gets bound, 480002 is bound to another device and is
    // reported, and 480003 has no hotspot user and passes without an alert.
    model->add("ip/hotspot/user", {{"name", "480001"}, {"password", "x"}});
    model->add("ip/hotspot/user", {{"name", "480002"}, {"password", "x"}, {"mac-address", "AA:00:00:00:00:99"}});
    addActive(QStringLiteral("480001"), QStringLiteral("AA:00:00:00:00:01"));
    addActive(QStringLiteral("480002"), QStringLiteral("aa:00:00:00:00:02"));
    addActive(QStringLiteral("480003"), QStringLiteral("aa:00:00:00:00:03"));  // no hotspot user
    radar->start(service.get());
    ASSERT_TRUE(feed());
    // Binding goes on after the scan has counted as complete, so its results can be read only once
    // no bind is pending.
    ASSERT_TRUE(QTest::qWaitFor([&] { return radar->pendingBinds() == 0; }, 10000));

    EXPECT_EQ(macOfHotspotUser("480001"), "AA:00:00:00:00:01");
    // A binding that exists is never overwritten by the device that was just seen.
    EXPECT_EQ(macOfHotspotUser("480002"), "AA:00:00:00:00:99");
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].category, "device_binding");
    EXPECT_EQ(alerts[0].title, "\u26A0\uFE0F Voucher Device Mismatch");
    EXPECT_EQ(alerts[0].message, "Voucher [480002] was attempted from MAC aa:00:00:00:00:02 but is already locked to a "
                                 "different device.\nUsername is bound to a different MAC address");
}

TEST_F(MacThreatRadarTest, ThreeHundredDevicesAreBoundOneAfterAnotherAndNotAskedAgain)
{
    for (int i = 1; i <= 300; ++i) {
        const std::string name = "u" + std::to_string(i);
        model->add("ip/hotspot/user", {{"name", name}, {"password", "x"}});
        // The number is split over the last two parts so that each device has its own MAC: 300
        // gives 01:2c, as 300 is 1 × 256 + 44.
        addActive(QString::fromStdString(name), QStringLiteral("aa:00:00:00:%1:%2").arg(i / 256, 2, 16, QLatin1Char('0'))
                                                    .arg(i % 256, 2, 16, QLatin1Char('0')));
    }
    LogCapture logs;
    radar->start(service.get());
    ASSERT_TRUE(feed());
    // The scan does not wait for the binds it has queued.
    EXPECT_GT(radar->pendingBinds(), 0);
    // Other work still reaches the router while the binds run.
    EXPECT_EQ(peerSessions().size(), 300u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return radar->pendingBinds() == 0; }, 120000));
    for (int i = 1; i <= 300; ++i)
        EXPECT_FALSE(macOfHotspotUser("u" + std::to_string(i)).isEmpty()) << i;
    // Sending the 300 binds all at once could fill up the request queue; one after another they
    // must never do so.
    for (const QString& line : logs.lines())
        EXPECT_FALSE(line.contains(QStringLiteral("QUEUE_FULL"))) << line.toStdString();
    EXPECT_TRUE(alerts.empty());

    restPeer->clearRequests();
    // The next scan sees the same 300 devices and must neither look up nor change a hotspot user,
    // since each was already handled.
    fake.advanceMs(180'000);
    ASSERT_TRUE(feed());
    EXPECT_EQ(radar->pendingBinds(), 0);
    EXPECT_EQ(requestsTo("GET", "/ip/hotspot/user") + requestsTo("PATCH", "/ip/hotspot/user"), 0);
}

TEST_F(MacThreatRadarTest, TheRouterSessionStartsTheRadarOnConnectAndStopsItOnDisconnect)
{
    // The fixture's radar is given up here, as this test is about the one the container builds.
    radar.reset();
    OrchestrationModule::registerIn(getIt());
    // Registering does not build the radar, so what is found running later was not started by the
    // registration.
    EXPECT_FALSE(getIt().isBuilt<MacThreatRadarService>());
    // Added before the connect, so the first list the session reads has something in it.
    addActive(QStringLiteral("480001"), QStringLiteral("aa:00:00:00:00:01"));
    connectedSession();
    MacThreatRadarService& started = getIt().get<MacThreatRadarService>();
    EXPECT_TRUE(started.isStreaming());
    // The state loop's first session list is scanned.
    ASSERT_TRUE(QTest::qWaitFor([&] { return started.scansCompleted() == 1; }, 10000));

    // Both flags must be down as soon as the call returns, with no further events run.
    service->disconnect();
    EXPECT_FALSE(started.isStreaming());
    EXPECT_FALSE(started.isScanning());
}

}  // namespace
}  // namespace kiv::test
