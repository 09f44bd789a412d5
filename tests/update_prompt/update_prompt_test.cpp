// When the update prompt checks (the 300 s throttle, a reset, a build put off, no window yet, a
// dialog already open, once per process on the desktop) and what its dialog shows and does in
// each phase, against the loopback cloud peer.

#include "update_prompt_fixture.h"

#include "shell/shell_fixture.h"
#include "support/fake_connectivity_monitor.h"
#include "support/screen_helpers.h"

#include "core/contracts/update_dialog_presenter.h"
#include "core/update/update_dialog_state.h"
#include "providers/app_services.h"
#include "screens/my_app.h"
#include "widgets/navigator.h"
#include "widgets/update_dialog.h"

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

using namespace kiv;
using namespace kiv::test;
using namespace std::chrono_literals;

namespace {

// Records each dialog; answers "Later" unless held open.
class ScriptedPresenter : public UpdateDialogPresenter {
public:
    bool isMounted() const override { return mounted; }
    QCoro::Task<void> showUpdateDialog(std::shared_ptr<UpdateDialogState> state) override
    {
        // Recorded before the wait, so a test can look at the state while the dialog is still held
        // open.
        shown.push_back(state);
        // The prompt's maybeCheck stays suspended on this loop. holdOpen is read again every 5 ms,
        // so clearing it lets the dialog end through later() like an answered one.
        while (holdOpen)
            co_await QCoro::sleepFor(5ms);
        state->later();
    }
    bool mounted = true;
    bool holdOpen = false;
    std::vector<std::shared_ptr<UpdateDialogState>> shown;
};

// Drives the process-wide prompt with a scripted presenter in place of a real window. The count of
// requests for the latest release tells a check that found nothing to show from a check that never
// ran.
class UpdatePrompt : public UpdateFixture {
protected:
    void SetUp() override
    {
        UpdateFixture::SetUp();
        m_prompt.setSource(std::make_shared<AppUpdateServiceSource>(settings()));
        m_prompt.setPresenter(&m_presenter);
    }
    void TearDown() override
    {
        // The prompt outlives m_presenter, so its plain pointer has to go before the fixture is
        // destroyed.
        m_prompt.setPresenter(nullptr);
        UpdateFixture::TearDown();
    }
    int checks() const { return requestsTo("/api/v1/releases/latest"); }

    AppUpdatePrompt& m_prompt = AppUpdatePrompt::instance();
    ScriptedPresenter m_presenter;
};

// Works on the dialog and its state directly, without the prompt, so neither the throttle nor an
// earlier "Later" stands between a test and its dialog.
class UpdateDialogTest : public UpdateFixture {
protected:
    // Runs a real check for build 7 with a source of its own, then gives the offer to a state that
    // downloads and installs through `source`. A test that changes m_package must do so before
    // this call, because the offer's size and hash are taken here.
    std::shared_ptr<UpdateDialogState> stateFor(std::shared_ptr<AppUpdateSource> source, const QByteArray& version = "3.7.0")
    {
        offerBuild(7, version);
        AppUpdateServiceSource checker(settings());
        const std::optional<AppUpdateInfo> offer = sync(checker.check(std::nullopt));
        // ASSERT needs a void function, so a missing offer is only recorded as a failure, and
        // value_or keeps the next statement from reading an empty optional.
        EXPECT_TRUE(offer.has_value());
        return std::make_shared<UpdateDialogState>(offer.value_or(AppUpdateInfo{}), std::nullopt, std::move(source),
                                                   [this](std::int64_t build) { m_dismissed = build; });
    }
    // isHidden looks at the button's own state, so a button in a dialog not yet shown is found
    // too. The result is null when the current phase hides every button of that name.
    static QPushButton* button(UpdateDialog& dialog, const char* name)
    {
        for (QPushButton* b : dialog.findChildren<QPushButton*>(QLatin1String(name)))
            if (!b->isHidden())
                return b;
        return nullptr;
    }
    // isVisible also needs the dialog itself to be shown, so without a show() first the list is
    // empty.
    static QStringList visibleButtons(UpdateDialog& dialog)
    {
        QStringList names;
        for (QPushButton* b : dialog.findChildren<QPushButton*>())
            if (b->isVisible())
                names << b->text();
        return names;
    }
    static QString text(UpdateDialog& dialog)
    {
        return dialog.findChild<QLabel*>(QStringLiteral("update_dialog_text"))->text();
    }
    // Runs the event loop for up to 20 s, which lets the download and install coroutines advance.
    // Only the phase at the moment of a poll counts, so wait for one the state rests in, such as
    // error or installing, not one it may pass through between polls.
    static bool waitForPhase(UpdateDialogState& state, UpdatePhase phase)
    {
        return QTest::qWaitFor([&] { return state.phase() == phase; }, 20000);
    }

    // Filled by the state's callback, after "Later" as well as after a handover to the installer.
    std::optional<std::int64_t> m_dismissed;
};

}  // namespace

// With nothing on offer no dialog can interfere, so the request count alone shows the throttle. A
// call 299 s after the first sends nothing, one at exactly 300 s does, and the reset allows a
// third without moving the clock.
TEST_F(UpdatePrompt, ChecksAtMostOncePer300SecondsAndAtOnceAfterAReset)
{
    offerBuild(0);
    sync(m_prompt.maybeCheck());
    m_clock.advanceMs(299'000);
    sync(m_prompt.maybeCheck());
    EXPECT_EQ(checks(), 1);
    m_clock.advanceMs(1'000);  // exactly 300 s
    sync(m_prompt.maybeCheck());
    EXPECT_EQ(checks(), 2);
    m_prompt.resetThrottle();
    sync(m_prompt.maybeCheck(QStringLiteral("192.168.1.20")));
    EXPECT_EQ(checks(), 3);
    EXPECT_TRUE(m_presenter.shown.empty());
}

// The second check at 300 s must reach the cloud for the test to mean anything: two requests but
// one dialog show that build 7 was held back by the earlier "Later", not by the throttle. Build 8
// is above 7 and is shown.
TEST_F(UpdatePrompt, ABuildPutOffIsNotOfferedAgainButAHigherOneIs)
{
    offerBuild(7);
    sync(m_prompt.maybeCheck());
    ASSERT_EQ(m_presenter.shown.size(), 1u);  // answered "Later"
    EXPECT_EQ(m_prompt.dismissedBuild(), 7);
    EXPECT_FALSE(m_prompt.isDialogOpen());

    m_clock.advanceMs(300'000);
    sync(m_prompt.maybeCheck());
    EXPECT_EQ(checks(), 2);
    EXPECT_EQ(m_presenter.shown.size(), 1u);

    offerBuild(8);
    m_clock.advanceMs(300'000);
    sync(m_prompt.maybeCheck());
    ASSERT_EQ(m_presenter.shown.size(), 2u);
    EXPECT_EQ(m_presenter.shown.back()->offer().build, 8);
}

// The clock stands still throughout, so each further request proves that a check which could not
// show its offer did not start the 300 s wait. An unmounted presenter and a missing one behave
// alike.
TEST_F(UpdatePrompt, WithoutAWindowNothingShowsAndTheNextCallChecksAtOnce)
{
    offerBuild(7);
    m_presenter.mounted = false;
    sync(m_prompt.maybeCheck());
    sync(m_prompt.maybeCheck());  // no wait
    EXPECT_EQ(checks(), 2);
    EXPECT_TRUE(m_presenter.shown.empty());
    m_prompt.setPresenter(nullptr);
    sync(m_prompt.maybeCheck());
    EXPECT_EQ(checks(), 3);

    m_prompt.setPresenter(&m_presenter);
    m_presenter.mounted = true;
    sync(m_prompt.maybeCheck());
    EXPECT_EQ(m_presenter.shown.size(), 1u);
}

TEST_F(UpdatePrompt, ACallWhileTheDialogIsOpenDoesNothing)
{
    offerBuild(7);
    m_presenter.holdOpen = true;
    // The task starts running at once and is kept, because it ends only when the dialog does.
    QCoro::Task<void> first = m_prompt.maybeCheck();
    ASSERT_TRUE(waitUntil([&] { return m_prompt.isDialogOpen(); }, 10000));
    // 600 s is past the throttle, so the count staying at 1 can only come from the open dialog.
    m_clock.advanceMs(600'000);
    sync(m_prompt.maybeCheck());
    EXPECT_EQ(checks(), 1);
    // Must be cleared before first is awaited, or the presenter would loop and sync would not
    // return.
    m_presenter.holdOpen = false;
    sync(std::move(first));
    EXPECT_FALSE(m_prompt.isDialogOpen());
    EXPECT_EQ(m_presenter.shown.size(), 1u);
}

// The desktop's check comes after the home screen's first frame, once for the process, whatever
// becomes of the home route and however many root views are built.
TEST_F(UpdatePrompt, TheDesktopChecksOncePerProcess)
{
    offerBuild(0);
    registerDependencies(getIt());
    storeUsers({ownerUser()});
    // The second round builds a new root view in the same process. Its wait ends at once because
    // the count is already 1; the check at the end of the round is what proves that no second
    // request came.
    for (int round = 0; round < 2; ++round) {
        MyApp::Options options;
        options.connectivity = std::make_unique<FakeConnectivityMonitor>();
        MyApp app(processAppServices(), std::move(options));
        app.resize(1280, 720);
        app.show();
        ASSERT_TRUE(waitUntil([&] { return checks() == 1; }, 10000));
        app.navigator().pushNamedAndRemoveAll(QStringLiteral("/"));
        settle();
        // Twice the throttle's 300 s, so the throttle cannot be what keeps the count at 1.
        m_clock.advanceMs(600'000);
        settle();
        EXPECT_EQ(checks(), 1);
    }
}

TEST_F(UpdateDialogTest, ThePromptNamesBothVersionsAndTheSizeInMegabytes)
{
    auto state = stateFor(std::make_shared<AppUpdateServiceSource>(settings()));
    UpdateDialog dialog(state);
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("update_dialog_title"))->text(),
              QStringLiteral("Kiv update available (Kiv Cloud)"));
    // Version and build are split from "3.6.0+6", and 5,242,880 / 1,048,576 gives 5.0; with a
    // megabyte of 1,000,000 bytes it would read 5.2.
    EXPECT_EQ(text(dialog), QStringLiteral("Installed: v3.6.0 (6)\nAvailable: v3.7.0 (7) \u00b7 5.0 MB\n\n"
                                           "Your local SQLite database will be backed up automatically before "
                                           "downloading the update package."));
    dialog.show();
    EXPECT_EQ(visibleButtons(dialog), (QStringList{QStringLiteral("Later"), QStringLiteral("Update now")}));
    // 1,153,434 / 1,048,576 is 1.10, while decimal megabytes would round to 1.2.
    EXPECT_EQ(UpdateDialogState::sizeInMb(1'153'434), QStringLiteral("1.1"));

    // "Later" puts the build off and closes.
    QTest::mouseClick(button(dialog, "update_later"), Qt::LeftButton);
    EXPECT_EQ(m_dismissed, 7);
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(UpdateDialogTest, ARealDownloadCannotBeLeftAndEndsWithTheCopyNamed)
{
    // Large enough to arrive in several reads on loopback.
    m_package = m_package.repeated(10);
    // The delay holds back the answer for 1.5 s, leaving time to look at the dialog before any
    // byte has arrived.
    serveDownload(m_package, 1500);
    auto state = stateFor(std::make_shared<AppUpdateServiceSource>(settings()));
    std::vector<double> seen;
    // The state is captured by reference: a copy of the shared pointer inside its own connection
    // would keep it alive for good.
    QObject::connect(state.get(), &UpdateDialogState::changed, [&] { seen.push_back(state->progress()); });
    UpdateDialog dialog(state);
    dialog.show();
    QTest::mouseClick(button(dialog, "update_now"), Qt::LeftButton);
    // The phase changes within the click itself, before the event loop runs again, so a second
    // click finds no "Update now" to press.
    ASSERT_EQ(state->phase(), UpdatePhase::downloading);
    settle();
    auto* bar = dialog.findChild<QProgressBar*>();
    EXPECT_TRUE(bar->isVisible());
    // A QProgressBar whose minimum and maximum are both 0 shows a moving busy bar instead of a
    // percentage.
    EXPECT_EQ(bar->maximum(), 0);  // busy until the first bytes
    EXPECT_TRUE(visibleButtons(dialog).isEmpty());
    // Escape and close() reach a dialog by different routes, and both have to be refused while the
    // download runs.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    dialog.close();
    EXPECT_TRUE(dialog.isVisible());

    ASSERT_TRUE(waitForPhase(*state, UpdatePhase::installing));
    // A value strictly between 0 and 1 needs at least one report before the last byte, which is
    // why the package was made ten times larger.
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](double p) { return p > 0 && p < 1; })) << ::testing::PrintToString(seen);
    const QDir backups(PerTestEnvironment::home() + QStringLiteral("/Documents/Kiv/Backups"));
    // b6 is the installed build, not the offered 7: the copy belongs to the version being left.
    const QStringList copies = backups.entryList({QStringLiteral("pre_update_b6_*.sqlite")}, QDir::Files);
    ASSERT_EQ(copies.size(), 1);
    EXPECT_TRUE(text(dialog).startsWith(QStringLiteral("Your database backup was saved to ") +
                                        QDir::toNativeSeparators(backups.filePath(copies[0])) + QStringLiteral(", and ")))
        << text(dialog).toStdString();
    EXPECT_EQ(m_revealer->shown, QStringList{*state->packageFile()});
    EXPECT_EQ(m_dismissed, 7);  // handed over: not offered again
    EXPECT_EQ(visibleButtons(dialog), QStringList{QStringLiteral("Close")});
    // The same key that was ignored during the download now closes the dialog.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(UpdateDialogTest, FailuresShowTheirTextAndRetryAsThePhaseSays)
{
    // One byte short: the service's own text, and Retry downloads again.
    serveDownload(m_package.left(m_package.size() - 1));
    auto source = std::make_shared<ScriptedInstallSource>(settings());
    auto state = stateFor(source);
    UpdateDialog dialog(state);
    dialog.show();
    QTest::mouseClick(button(dialog, "update_now"), Qt::LeftButton);
    ASSERT_TRUE(waitForPhase(*state, UpdatePhase::error));
    EXPECT_EQ(text(dialog), QStringLiteral("Download incomplete - please try again."));
    EXPECT_EQ(visibleButtons(dialog), (QStringList{QStringLiteral("Later"), QStringLiteral("Retry")}));

    // The installer first asks for permission: Retry installs the kept package, no new download.
    serveDownload(m_package);
    // Set before the click, since install takes its answer from this list as soon as the second
    // download is complete.
    source->answers = {AppInstallResult::needsPermission};
    QTest::mouseClick(button(dialog, "update_retry"), Qt::LeftButton);
    ASSERT_TRUE(waitForPhase(*state, UpdatePhase::needsPermission));
    // One request for the short body and one for the full one; the retry below must leave the
    // count at 2.
    EXPECT_EQ(requestsTo("/dl/windows"), 2);
    EXPECT_EQ(visibleButtons(dialog), QStringList{QStringLiteral("Retry")});
    QTest::mouseClick(button(dialog, "update_retry"), Qt::LeftButton);
    ASSERT_TRUE(waitForPhase(*state, UpdatePhase::installing));
    EXPECT_EQ(requestsTo("/dl/windows"), 2);
    // The short download never reached install. The two calls are the one that asked for
    // permission and the retry, which found answers empty and went to the real service.
    EXPECT_EQ(source->installs.size(), 2);

    // An installer that cannot open the package.
    auto failing = std::make_shared<ScriptedInstallSource>(settings());
    failing->answers = {AppInstallResult::failed};
    auto second = stateFor(failing);
    // Runs the state without a dialog or a click; the wait below keeps the event loop going until
    // it ends.
    detach(second->start());
    ASSERT_TRUE(waitForPhase(*second, UpdatePhase::error));
    EXPECT_EQ(second->content(), QStringLiteral("Could not open the update package."));
    // A failed install lets go of the package, unlike the request for permission, which keeps it
    // for the retry.
    EXPECT_FALSE(second->packageFile().has_value());
}

TEST_F(UpdateDialogTest, WithoutACopyTheTextSaysSoAndServerTextsStayPlain)
{
    // A file where the Backups folder should be: no copy can be made; the download goes on.
    QDir().mkpath(PerTestEnvironment::home() + QStringLiteral("/Documents/Kiv"));
    // A plain file under this name stops a folder of the same name from being created, so the
    // backup fails without any change to permissions.
    QFile blocker(PerTestEnvironment::home() + QStringLiteral("/Documents/Kiv/Backups"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    serveDownload(m_package);
    auto state = stateFor(std::make_shared<AppUpdateServiceSource>(settings()), "<b>9</b>");
    UpdateDialog dialog(state);
    auto* label = dialog.findChild<QLabel*>(QStringLiteral("update_dialog_text"));
    // QLabel by default guesses whether its text is markup and would show the version as a bold 9.
    // As plain text the tags from the server appear as written.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_TRUE(label->text().contains(QStringLiteral("Available: v<b>9</b> (7)")));
    detach(state->start());
    ASSERT_TRUE(waitForPhase(*state, UpdatePhase::installing));
    EXPECT_TRUE(label->text().startsWith(QStringLiteral("No database backup could be made before the update")))
        << label->text().toStdString();
}
