// The preview copy's device frame: zoom and device steps, the page at the device's size, the
// shortcuts, the relayed telemetry read from a recording HTTP peer on loopback, and the data
// version check against the sqlite3 program writing the shared database file.

#include "shell_fixture.h"

#include "support/fake_connectivity_monitor.h"
#include "support/http_test_server.h"

#include "core/data/local/app_database.h"
#include "core/data/local/watched_query.h"
#include "core/locale/locale_provider.h"
#include "core/preview/device_capabilities.h"
#include "core/preview/preview_frame_state.h"
#include "core/preview/relayed_telemetry_sink.h"
#include "core/utils/clock.h"
#include "providers/provider_tree.h"
#include "screens/my_app.h"
#include "widgets/device_preview_shell.h"
#include "widgets/navigator.h"
#include "widgets/view_size.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGraphicsProxyWidget>
#include <QGraphicsView>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTcpServer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace kiv::test;
using kiv::AndroidUi;
using kiv::AppDatabase;
using kiv::DbSession;
using kiv::DevicePreview;
using kiv::FakeClock;
using kiv::getIt;
using kiv::JsonFields;
using kiv::setClock;
using kiv::LocaleProvider;
using kiv::MyApp;
using kiv::Preferences;
using kiv::PreviewFrameState;
using kiv::PreviewSyncPoller;
using kiv::PreviewSyncSettings;
using kiv::RbacProvider;
using kiv::RelayedTelemetrySink;
using kiv::SystemUser;
using kiv::WatchedQuery;
using kiv::viewSize;
using Shell = kiv::DevicePreviewShell;
using Json = nlohmann::ordered_json;

namespace {

// Records what the frame hands on; "none" for an apply without telemetry.
class RecordingSink : public RelayedTelemetrySink {
public:
    void applyRelayedTelemetry(std::optional<Json> telemetry) override
    {
        // The dump is compact and ordered_json keeps the key order, so a test can compare an
        // applied object as plain text, such as {"connected":true}.
        calls << (telemetry ? QString::fromStdString(telemetry->dump()) : QStringLiteral("apply none"));
    }
    // Kept apart from "apply none": a clear follows a failed poll, while an apply without a value
    // follows a good answer that carries no telemetry.
    void clearRelayedTelemetry() override { calls << QStringLiteral("clear"); }
    QStringList calls;
};

class DevicePreviewShell : public ShellTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first, then the device. The device has to be chosen before a test
        // builds its shell; tests that need another device reset this choice first.
        ShellTest::SetUp();
        DevicePreview::configure({QStringLiteral("--device=phone")});
    }
    // configure() is static, so its choice would outlive the test object; it is dropped here for
    // the next test.
    void TearDown() override { DevicePreview::resetForTests(); }

    // Hands the same object to the locator and to the test, so the test can read the calls that
    // the poller makes through the interface.
    std::shared_ptr<RecordingSink> registerSink()
    {
        auto sink = std::make_shared<RecordingSink>();
        getIt().registerSingleton<RelayedTelemetrySink>(sink);
        return sink;
    }
};

QString databasePath() { return QDir(AppDatabase::defaultFolder()).filePath(AppDatabase::fileName()); }

// Another process commits to the shared file.
void writeWithSqlite3(const QString& sql)
{
    QProcess sqlite;
    // With the timeout command sqlite3 waits up to five seconds for a lock instead of failing at
    // once as busy. The ten seconds allowed below leave room for that wait.
    sqlite.start(QStringLiteral("sqlite3"), {QStringLiteral("-cmd"), QStringLiteral(".timeout 5000"), databasePath(), sql});
    ASSERT_TRUE(sqlite.waitForFinished(10000));
    ASSERT_EQ(sqlite.exitCode(), 0) << sqlite.readAllStandardError().toStdString();
}

}  // namespace

TEST_F(DevicePreviewShell, ZoomAndDeviceSteps)
{
    // SetUp() has already chosen the phone; that choice is cleared before another device is
    // configured.
    DevicePreview::resetForTests();
    DevicePreview::configure({QStringLiteral("--device=ipad")});
    PreviewFrameState state;
    EXPECT_EQ(state.device().id, QStringLiteral("ipad"));
    state.nextDevice();
    EXPECT_EQ(state.device().id, QStringLiteral("phone"));  // the iPad is the last

    // The current value is the manual zoom, or the scale last applied while fitting.
    struct Case {
        double applied;
        bool actualSize;  // manual zoom 1.0 set first
        bool in;
        double expected;
    };
    // Steps run between 0.5 and 2.0. While fitting, 0.83 goes in to 0.9; 3.2 is above the range,
    // so even zooming in lands on 2.0, and 0.3 zoomed out lands on 0.5. With 1:1 set, the applied
    // 0.83 no longer counts: out gives 0.9 and in gives 1.1.
    for (const Case& c : {Case{0.83, false, true, 0.9}, Case{2.0, false, true, 2.0}, Case{3.2, false, true, 2.0},
                          Case{0.5, false, false, 0.5}, Case{0.3, false, false, 0.5}, Case{0.83, true, false, 0.9},
                          Case{0.83, true, true, 1.1}, Case{0.9005, false, true, 1.0}}) {
        PreviewFrameState s;
        s.applyScale(c.applied);
        if (c.actualSize)
            s.actualSize();
        c.in ? s.zoomIn() : s.zoomOut();
        // A step leaves fitting even at the end of the range, where the value does not move: 2.0
        // zoomed in becomes a manual 2.0. The check also guards the dereference below.
        ASSERT_TRUE(s.manualZoom());
        EXPECT_DOUBLE_EQ(*s.manualZoom(), c.expected) << c.applied << (c.actualSize ? " 1:1" : "") << (c.in ? " in" : " out");
    }
    DevicePreview::resetForTests();
}

TEST_F(DevicePreviewShell, FitScaleAndTexts)
{
    DevicePreview::resetForTests();
    // The blanks around the name are deliberate: the device must still be found.
    DevicePreview::configure({QStringLiteral("--device= tabletland ")});
    PreviewFrameState state;
    EXPECT_EQ(state.screenSize(), QSize(1280, 800));
    // The frame adds 10 on each side of the screen: 1280 + 20 by 800 + 20. The fit is worked out
    // on this framed size, not on the bare screen.
    EXPECT_EQ(state.framedSize(), QSize(1300, 820));
    EXPECT_EQ(state.deviceText(), QStringLiteral("Android tablet  1280x800"));
    // The smaller ratio wins: the height would allow (844 - 24) / 820 = 1.0, the width only 650 /
    // 1300 = 0.5.
    EXPECT_DOUBLE_EQ(state.fitScale(QSizeF(674, 844)), 0.5);  // (674 - 24) / 1300
    // The plain ratio would be 76 / 1300, about 0.06, so the lower limit of 0.2 holds.
    EXPECT_DOUBLE_EQ(state.fitScale(QSizeF(100, 100)), 0.2);
    // Here the smaller ratio is 8976 / 1300, about 6.9, and the upper limit of 4.0 holds.
    EXPECT_DOUBLE_EQ(state.fitScale(QSizeF(9000, 9000)), 4.0);
    state.applyScale(0.834);
    EXPECT_EQ(state.zoomText(), QStringLiteral("Fit 83%"));
    // Zooming starts from the applied 0.834 and goes to the next step, 0.9. The text loses its
    // "Fit" because the zoom is now manual.
    state.zoomIn();
    EXPECT_EQ(state.zoomText(), QStringLiteral("90%"));
    state.rotate();
    EXPECT_EQ(state.deviceText(), QStringLiteral("Android tablet  800x1280"));
    DevicePreview::resetForTests();
}

TEST_F(DevicePreviewShell, PageIsLaidOutAtTheDeviceSizeAndScrollsWhenZoomedPastTheWindow)
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("page"));
    Shell shell(page);
    // The height decides the fit in this window: the width would allow (470 - 24) / 432, about
    // 1.03, the height only 946 / 935, about 1.01.
    shell.resize(470, 1010);
    shell.show();
    settle();
    // The page keeps the phone's own size although it is drawn at about 101%; the scale belongs to
    // the view, not to the layout.
    EXPECT_EQ(page->size(), QSize(412, 915));
    EXPECT_EQ(viewSize(page), QSizeF(412, 915));
    EXPECT_TRUE(AndroidUi::isPhone(viewSize(page)));
    // (1010 - 40 - 24) / 935
    EXPECT_NEAR(shell.state().appliedScale(), 946.0 / 935.0, 1e-9);
    EXPECT_EQ(findByKey<QToolButton>(&shell, QStringLiteral("preview_zoom_text"))->text(), QStringLiteral("Fit 101%"));
    EXPECT_EQ(shell.view()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    shell.zoomIn();  // 1.1: larger than the window
    EXPECT_EQ(findByKey<QToolButton>(&shell, QStringLiteral("preview_zoom_text"))->text(), QStringLiteral("110%"));
    // At 1.1 the framed phone is 935 * 1.1 = 1028.5 high and no longer fits into 1010, so the bars
    // that are off while fitting come on.
    EXPECT_EQ(shell.view()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(shell.view()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_GT(shell.view()->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(page->size(), QSize(412, 915));  // zoom scales, never re-lays out

    shell.rotate();
    settle();
    EXPECT_EQ(page->size(), QSize(915, 412));
    EXPECT_TRUE(AndroidUi::isPhoneLandscape(viewSize(page)));
    // The button is named after the orientation a press leads to, not the one shown: in landscape
    // it says Portrait.
    EXPECT_EQ(findByKey<QToolButton>(&shell, QStringLiteral("preview_rotate_button"))->accessibleName(),
              QStringLiteral("Portrait"));

    for (int i = 0; i < 4; ++i)
        shell.nextDevice();  // the Android tablet, still landscape
    settle();
    EXPECT_EQ(page->size(), QSize(1280, 800));
    EXPECT_FALSE(AndroidUi::isPhone(viewSize(page)));
    // Fitting again drops the manual zoom and with it the scroll bars. The width now decides: 446
    // / 1300, about 0.34, which is still above the 0.2 limit.
    shell.fit();
    EXPECT_EQ(shell.view()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // The tiny allowance covers floating-point rounding in the scaled width.
    EXPECT_LE(shell.scaledDeviceSize().width(), 470 - 24 + 1e-9);
}

// A page whose minimum is wider than the screen for a moment (laid out for a wider window before
// it takes its phone form) comes back to the screen's size once its minimum allows it.
TEST_F(DevicePreviewShell, APageWiderForAMomentComesBackToTheScreen)
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    auto* wide = new QWidget;
    column->addWidget(wide);
    Shell shell(page);
    shell.resize(470, 1010);
    shell.show();
    settle();
    ASSERT_EQ(page->size(), QSize(412, 915));
    // Together with the layout's margins this asks for more than the 412 of the screen, so the
    // page has to grow. The new minimum reaches the page through posted layout events, hence the
    // settle() after each change.
    wide->setMinimumWidth(500);
    settle();
    EXPECT_GE(page->width(), 500);  // its minimum holds while it lasts
    // 300 plus the margins fits into 412 again. Nothing resizes the page from the test, so the
    // frame itself must bring it back.
    wide->setMinimumWidth(300);
    settle();
    EXPECT_EQ(page->size(), QSize(412, 915));
}

TEST_F(DevicePreviewShell, PageScrollsByDraggingAndStillTakesClicks)
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    auto* scroll = new QScrollArea;
    auto* list = new QWidget;
    // Far taller than the screen, so the list has room to scroll. Being resizable it follows the
    // viewport's width, while this minimum keeps its height.
    list->setMinimumHeight(3000);
    auto* button = new QPushButton(QStringLiteral("Tap"), list);
    button->setGeometry(20, 20, 120, 40);
    scroll->setWidget(list);
    scroll->setWidgetResizable(true);
    column->addWidget(scroll);
    Shell shell(page);
    shell.resize(470, 1010);
    shell.show();
    settle();

    QSignalSpy clicked(button, &QPushButton::clicked);
    // The click goes to the frame's viewport, not to the button: the button's middle is mapped to
    // the page, through the proxy into the scene, and from there to the view. That way the scale
    // and the hand-over to the page are tested too.
    QTest::mouseClick(shell.view()->viewport(), Qt::LeftButton, {},
                      shell.view()->mapFromScene(page->graphicsProxyWidget()->mapToScene(
                          QPointF(button->mapTo(page, QPoint(60, 20))))));
    EXPECT_EQ(clicked.count(), 1);  // a press without a drag is a click, at once

    // The mouse as a user moves it: on the frame's view, which hands it to the page.
    QWidget* screen = shell.view()->viewport();
    // The same mapping for a point in a widget of the page, worked out at the time of the call, so
    // it follows the list once that has scrolled.
    const auto onScreen = [&](QWidget* inPage, QPoint local) {
        const QPointF scene = page->graphicsProxyWidget()->mapToScene(QPointF(inPage->mapTo(page, local)));
        return shell.view()->mapFromScene(scene);
    };
    // Drags are measured in the view's pixels and the scroll bar in the page's; dividing by this
    // scale turns one into the other.
    const double scale = shell.state().appliedScale();

    // A drag upwards that starts on the button moves the page down, as a finger would, and is
    // no click.
    const QPoint start = onScreen(button, QPoint(60, 20));
    QTest::mousePress(screen, Qt::LeftButton, {}, start);
    // The way is split into ten moves of 40 pixels with a short pause, so the page sees a drag in
    // progress rather than one jump.
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(screen, start - QPoint(0, step * 40), 10);
    QTest::mouseRelease(screen, Qt::LeftButton, {}, start - QPoint(0, 400), 10);
    // 400 view pixels at a scale of about 1.012 are some 395 page pixels. The allowance of 2 takes
    // up the rounding of mapped points to whole pixels.
    EXPECT_NEAR(scroll->verticalScrollBar()->value(), 400 / scale, 2);
    // Still the one click from before the drag: the release must not count as another, and the
    // button must not stay pressed.
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_FALSE(button->isDown());

    // On the empty page: a drag downwards moves it back up.
    const int before = scroll->verticalScrollBar()->value();
    // Away from the button, which the first drag has scrolled out of sight anyway.
    const QPoint empty = onScreen(scroll->viewport(), QPoint(300, 500));
    QTest::mousePress(screen, Qt::LeftButton, {}, empty);
    for (int step = 1; step <= 5; ++step)
        QTest::mouseMove(screen, empty + QPoint(0, step * 20), 10);
    QTest::mouseRelease(screen, Qt::LeftButton, {}, empty + QPoint(0, 100), 10);
    // 100 view pixels are about 99 page pixels, so the value falls from around 395 to around 296.
    EXPECT_NEAR(scroll->verticalScrollBar()->value(), before - 100 / scale, 2);
}

TEST_F(DevicePreviewShell, Shortcuts)
{
    Shell shell(new QWidget);
    shell.resize(600, 900);
    shell.show();
    shell.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shell));
    ASSERT_TRUE(shell.view()->hasFocus());  // the frame takes focus when shown

    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::optional<double> zoom;
        bool landscape;
    };
    // The rows share one shell and build on each other, so their order matters: 1.0, then 1.1 and
    // 1.25 going in, and back by the same steps. Turning keeps the zoom, and Ctrl+0 returns to
    // fitting (no manual zoom) but keeps the landscape.
    const Case cases[] = {
        {Qt::Key_1, Qt::ControlModifier, 1.0, false},
        {Qt::Key_Equal, Qt::ControlModifier, 1.1, false},
        {Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier, 1.25, false},
        {Qt::Key_Minus, Qt::ControlModifier, 1.1, false},
        {Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier, 1.0, false},
        {Qt::Key_R, Qt::ControlModifier, 1.0, true},
        {Qt::Key_0, Qt::ControlModifier, std::nullopt, true},
    };
    for (const Case& c : cases) {
        QTest::keyClick(shell.view(), c.key, c.modifiers);
        EXPECT_EQ(shell.state().manualZoom(), c.zoom) << QKeySequence(c.key | c.modifiers).toString().toStdString();
        EXPECT_EQ(shell.state().isLandscape(), c.landscape);
    }
}

TEST_F(DevicePreviewShell, TelemetryPollHandsOnWhatThePcCopyRelays)
{
    HttpTestServer peer(QStringLiteral("pc"), [](const PeerRequest&) { return HttpAnswer{404, "{}"}; });
    PreviewSyncSettings settings;
    // Points the poller at the recording server in place of the usual port.
    settings.telemetryPort = peer.plainPort();
    PreviewSyncPoller poller(settings);

    // Nothing takes the telemetry yet: the PC copy is not asked.
    sync(poller.pollDesktopTelemetry());
    EXPECT_TRUE(peer.requests().isEmpty());
    // Registered only after the poller was made and has polled once, so the poller has to look the
    // sink up at each poll and not just when it is built.
    auto sink = registerSink();

    struct Case {
        std::optional<int> status;  // none: silence
        QByteArray body;
        QString expected;
    };
    // Three outcomes: an object under liveTelemetry is handed on as it is; a good answer where it
    // is missing or not an object applies none; another status, a body that is not a JSON object,
    // or silence clears. The 404 row carries a valid object to show that the status alone decides.
    const Case cases[] = {
        {200, R"({"ok":true,"liveTelemetry":{"connected":true,"cpuPct":12.5}})", R"({"connected":true,"cpuPct":12.5})"},
        {200, R"({"ok":true,"liveTelemetry":"stale"})", QStringLiteral("apply none")},
        {200, R"({"ok":true})", QStringLiteral("apply none")},
        {404, R"({"liveTelemetry":{"connected":true}})", QStringLiteral("clear")},
        {200, "<html>not json</html>", QStringLiteral("clear")},
        {200, "[1,2]", QStringLiteral("clear")},
        {std::nullopt, {}, QStringLiteral("clear")},
    };
    for (const Case& c : cases) {
        // Rules, requests and calls start empty in each round, so the counts below belong to this
        // case alone.
        peer.clearRules();
        peer.clearRequests();
        sink->calls.clear();
        ReplyRule rule;
        rule.path = "/api/v1/lan-sync/status";
        if (c.status) {
            rule.status = c.status;
            rule.body = c.body;
        } else {
            rule.action = ReplyRule::Action::silence;
        }
        peer.addRule(rule);
        QElapsedTimer elapsed;
        elapsed.start();
        sync(poller.pollDesktopTelemetry());
        EXPECT_EQ(sink->calls, QStringList{c.expected}) << c.body.toStdString();
        // Exactly one request, for the failing cases as well: a poll does not try again by itself.
        ASSERT_EQ(peer.requests().size(), 1);
        EXPECT_EQ(peer.requests().front().method, QByteArray("GET"));
        EXPECT_EQ(peer.requests().front().target, QByteArray("/api/v1/lan-sync/status"));
        // With a silent peer only the poller's own time limit can end the wait, and it must do so
        // within 1.8 seconds.
        if (!c.status)
            EXPECT_LT(elapsed.elapsed(), 1800) << "a silent PC copy stalls the poll";
    }

    // One poll at a time: a tick while one waits is skipped.
    peer.clearRules();
    peer.clearRequests();
    sink->calls.clear();
    ReplyRule slow;
    slow.status = 200;
    slow.body = R"({"liveTelemetry":{"connected":true}})";
    // Holds the first answer back long enough for the second poll to start while the first is
    // still waiting.
    slow.delayMs = 300;
    peer.addRule(slow);
    // The task is kept and not awaited yet, so that the next call meets a poll under way. It is
    // awaited before the counts are read.
    auto first = poller.pollDesktopTelemetry();
    sync(poller.pollDesktopTelemetry());
    sync(std::move(first));
    EXPECT_EQ(peer.requests().size(), 1);
    EXPECT_EQ(sink->calls, QStringList{R"({"connected":true})"});
}

TEST_F(DevicePreviewShell, StoppedPcCopyClearsTheTelemetryEachSecond)
{
    QTcpServer closed;
    // Listening lets the system pick a free port; closing then leaves a port number on which
    // nothing answers.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    PreviewSyncSettings settings;
    settings.telemetryPort = closed.serverPort();
    closed.close();  // connections are refused from now on
    // The sink has to be there before the shell is shown, as the first poll is made at once and
    // asks nobody without a sink.
    auto sink = registerSink();
    Shell shell(new QWidget, settings);
    shell.show();  // polls at once, then every second
    ASSERT_TRUE(waitUntil([&] { return sink->calls.size() >= 2; }, 3000));
    // Compared as a set because the number of polls in the time is open; what matters is that
    // nothing but clears was recorded.
    EXPECT_EQ(QSet<QString>(sink->calls.begin(), sink->calls.end()), QSet<QString>{QStringLiteral("clear")});
    EXPECT_TRUE(shell.poller().isStarted());
}

TEST_F(DevicePreviewShell, OutsideWriteMarksEveryTableAndTurnsTheIconGreen)
{
    AppDatabase& db = getIt().get<AppDatabase>();
    // Stands for a screen that shows database content: it must run again after the outside write,
    // though the app itself wrote nothing.
    auto* settings = new WatchedQuery<qint64>(db, {QStringLiteral("system_settings")}, [](DbSession& s) {
        return s.selectValue(QStringLiteral("SELECT count(*) FROM system_settings")).toInt();
    });
    std::unique_ptr<WatchedQuery<qint64>> owner(settings);
    // The first result must be in before the write, so that the later count of 1 can only come
    // from a second run.
    ASSERT_TRUE(waitUntil([&] { return settings->latest().has_value(); }));
    QSignalSpy marked(&db, &AppDatabase::tablesUpdated);

    Shell shell(new QWidget);
    // The first check only records the version.
    sync(shell.poller().pollExternalChanges());
    // There is now a version to compare with. Without one the outside write could not be told from
    // the state at the start.
    ASSERT_TRUE(shell.poller().lastDataVersion());
    EXPECT_EQ(marked.count(), 0);
    EXPECT_FALSE(shell.poller().lastOutsideChangeMs());
    // Nothing moved: the next check marks nothing either.
    sync(shell.poller().pollExternalChanges());
    EXPECT_EQ(marked.count(), 0);
    EXPECT_FALSE(shell.isSyncIconGreen());

    shell.show();  // the two-second check starts
    writeWithSqlite3(QStringLiteral("INSERT INTO system_settings (key, value) VALUES ('from_pc', 'v')"));
    QElapsedTimer elapsed;
    // Started once sqlite3 has finished, so the time counts from the commit. The limit of 2.9
    // seconds allows one two-second interval and some slack, but not two.
    elapsed.start();
    ASSERT_TRUE(waitUntil([&] { return settings->latest() == 1; }, 4000));
    EXPECT_LT(elapsed.elapsed(), 2900) << "not found by the next two-second check";
    ASSERT_GE(marked.count(), 1);
    // The check learns that something changed but not where, so the whole set of tables is marked.
    EXPECT_EQ(marked.front().front().value<QSet<QString>>(), AppDatabase::allTableNames());
    EXPECT_TRUE(shell.isSyncIconGreen());
}

TEST_F(DevicePreviewShell, RefreshForcesAMarkAndTheIconGreysAfterFourSeconds)
{
    // The icon's four seconds are measured on this clock, so the test can stand right at the limit
    // without waiting.
    FakeClock fake;
    setClock(&fake);
    AppDatabase& db = getIt().get<AppDatabase>();
    QSignalSpy marked(&db, &AppDatabase::tablesUpdated);
    Shell shell(new QWidget);
    shell.show();
    // Records the version first. As nothing was written, the mark after the click can only come
    // from the refresh button.
    sync(shell.poller().pollExternalChanges());
    EXPECT_EQ(marked.count(), 0);

    QTest::mouseClick(findByKey<QToolButton>(&shell, QStringLiteral("preview_sync_button")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return marked.count() == 1; }));
    EXPECT_EQ(marked.front().front().value<QSet<QString>>(), AppDatabase::allTableNames());
    EXPECT_TRUE(shell.isSyncIconGreen());

    fake.advanceMs(3999);
    // Moving the fake clock fires no timer; a zoom step gives the shell a reason to bring its icon
    // up to date.
    shell.zoomIn();
    EXPECT_TRUE(shell.isSyncIconGreen());
    // At exactly 4000 ms the icon is already grey; 3999 ms was the last green moment.
    fake.advanceMs(1);
    shell.zoomOut();
    EXPECT_FALSE(shell.isSyncIconGreen());
    // The fake is a local object, so the global clock must let go of it before the test returns.
    setClock(nullptr);
}

TEST_F(DevicePreviewShell, DelegationReloadsFirstAndOnChangeOnly)
{
    RbacProvider rbac;
    ASSERT_TRUE(waitUntil([&] { return !rbac.isLoading(); }));
    ASSERT_TRUE(rbac.systemUsers().empty());
    // The PC copy's store: the same file, written by another writer.
    Preferences pcStore(Preferences::instance().filePath());
    pcStore.setString(RbacProvider::kUsersKey, JsonFields::writeList(std::vector<SystemUser>{ownerUser()}));

    PreviewSyncPoller poller;
    sync(poller.pollExternalChanges());
    ASSERT_EQ(rbac.systemUsers().size(), 1u);  // the first check always reloads

    // Empties the holder but not the store, which makes a needless reload visible: the owner would
    // come back.
    rbac.clearForReset();  // memory only: the store still holds the owner
    sync(poller.pollExternalChanges());
    EXPECT_TRUE(rbac.systemUsers().empty()) << "reloaded without a change";

    // The stored text now differs from what the last check saw, and that is what triggers the
    // reload to two users.
    pcStore.setString(RbacProvider::kUsersKey,
                      JsonFields::writeList(std::vector<SystemUser>{ownerUser(), makeUser(QStringLiteral("u2"), QStringLiteral("Sara"), QStringLiteral("engineer"))}));
    sync(poller.pollExternalChanges());
    EXPECT_EQ(rbac.systemUsers().size(), 2u);
}

TEST_F(DevicePreviewShell, FailedCheckIsLoggedAndRetried)
{
    LogCapture log;
    AppDatabase& db = getIt().get<AppDatabase>();
    // With the database closed the check has to fail. The failure must end up in the log and not
    // reach the caller.
    sync(db.close());
    PreviewSyncPoller poller;
    sync(poller.pollExternalChanges());
    sync(poller.pollExternalChanges());
    int failures = 0;
    // Each matching line adds one. Two lines for two polls show that the first failure did not
    // stop later checks.
    for (const QString& line : log.lines())
        failures += line.startsWith(QStringLiteral("[DevicePreview] data sync check failed: "));
    EXPECT_EQ(failures, 2);
}

TEST_F(DevicePreviewShell, Screenshots)
{
    struct Shot {
        const char* device;
        QSize window;
        QSize page;
    };
    for (const Shot& shot : {Shot{"phone", {900, 1000}, {412, 915}}, Shot{"tabletland", {1400, 900}, {1280, 800}}}) {
        for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ar")}) {
            // The device must be chosen afresh before the app is built, as the app makes its frame
            // from that choice.
            DevicePreview::resetForTests();
            DevicePreview::configure({QStringLiteral("--device=") + QLatin1String(shot.device)});
            // With an owner stored and no password the app goes straight to the home screen, which
            // the wait below depends on.
            storeUsers({ownerUser()});
            Preferences::instance().setString(LocaleProvider::kPreferenceKey, lang);
            MyApp::Options options;
            options.connectivity = std::make_unique<FakeConnectivityMonitor>();
            auto app = std::make_unique<MyApp>(kiv::processAppServices(), std::move(options));
            app->resize(shot.window);
            app->show();
            // The stored language is read in the background; only after that do the texts and the
            // direction match the picture to be saved.
            ASSERT_TRUE(waitUntil([&] { return app->tree().read<LocaleProvider>().languageCode() == lang; }));
            ASSERT_TRUE(waitUntil([&] {
                return app->navigator().currentWidget()->findChild<QWidget*>(QStringLiteral("home_screen"));
            }));
            settle();
            auto* shell = findByKey<Shell>(app.get(), QStringLiteral("device_preview_shell"));
            ASSERT_TRUE(shell);
            // Inside the frame the page is a top-level widget of its own, so the navigator's
            // window is the framed page and not the app's window.
            QWidget* page = app->navigator().window();
            EXPECT_EQ(page, shell->content());
            // The page has the device's size, not the window's: 412x915 in a window of 900x1000.
            EXPECT_EQ(page->size(), shot.page);
            EXPECT_EQ(page->layoutDirection(), lang == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
            EXPECT_LE(shell->scaledDeviceSize().width(), shot.window.width() - 24 + 1e-9);
            saveScreenshot(app.get(), QStringLiteral("/preview_") + QLatin1String(shot.device), lang, shot.window.width());
        }
    }
}
