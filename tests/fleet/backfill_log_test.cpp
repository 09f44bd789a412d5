// The backfill's diagnostic log: its lines, order, rotation, failures and masking.

#include "core/data/local/app_database.h"
#include "core/fleet/backfill_log.h"
#include "core/utils/clock.h"
#include "support/test_helpers.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace kiv;
using namespace kiv::test;

namespace {

// Writes through the backfill log and reads its files back from the application's data folder.
// Since the writes finish in the background, each test waits for them before it looks at a file or
// at the console. The tests cover the order and time stamps of lines, the move to the older file,
// recovery after a failed append, and the masking of user names, which needs no file.
QString logPath(const char* name = BackfillLog::fileName)
{
    return QDir(AppDatabase::defaultFolder()).filePath(QString::fromLatin1(name));
}

QString readAll(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty text, so a comparison that expects content fails
    // in the test itself.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

class BackfillLogTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        BackfillLog::waitForPendingWrites();
        setClock(nullptr);
    }
};

}  // namespace

TEST_F(BackfillLogTest, LinesArriveInCallOrderWithTheTimeOfTheCall)
{
    FakeClock fake(QDateTime(QDate(2025, 3, 5), QTime(10, 20, 30, 40)).toMSecsSinceEpoch());
    setClock(&fake);
    BackfillLog::write(QStringLiteral("run"), QStringLiteral("START gateway=MockRouterGateway v=7"));
    // One second and 123 microseconds later, 10:20:30.040 becomes 10:20:31.040123. The stamp shows
    // three decimals for whole milliseconds and six otherwise.
    fake.setUs(fake.nowUs() + 1'000'123);
    // The clock stands still during the loop, so all 200 lines carry the same stamp, and the
    // number in the text is what proves their order.
    for (int i = 0; i < 200; ++i)
        BackfillLog::write(QStringLiteral("fetch"), QStringLiteral("line %1").arg(i));
    BackfillLog::writeError(std::make_exception_ptr(std::runtime_error("boom")), QStringLiteral("where it failed"));
    BackfillLog::waitForPendingWrites();

    const QStringList lines = readAll(logPath()).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 1 + 200 + 2 + 1);  // the error spans two lines; the file ends with a line feed
    EXPECT_EQ(lines[0], QStringLiteral("[2025-03-05T10:20:30.040] [run] START gateway=MockRouterGateway v=7"));
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(lines[1 + i], QStringLiteral("[2025-03-05T10:20:31.040123] [fetch] line %1").arg(i));
    // An error is filed under the "run" tag with its type and message. The context follows on a
    // line of its own, without stamp or tag.
    EXPECT_EQ(lines[201], QStringLiteral("[2025-03-05T10:20:31.040123] [run] EXCEPTION std::runtime_error: boom"));
    EXPECT_EQ(lines[202], QStringLiteral("where it failed"));
    EXPECT_EQ(lines[203], QString());
}

TEST_F(BackfillLogTest, RotatesOnlyAboveTheLimitAndReplacesTheOlderFile)
{
    QDir().mkpath(AppDatabase::defaultFolder());
    const auto fill = [](const QString& path, qint64 bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray(bytes, 'x'));
    };
    // The log starts at exactly the limit. Size is judged before the append, so "first" still goes
    // into this file and the 10-byte older file stays untouched.
    fill(logPath(), BackfillLog::rotateAboveBytes);
    fill(logPath(BackfillLog::oldFileName), 10);
    BackfillLog::write(QStringLiteral("done"), QStringLiteral("first"));
    BackfillLog::waitForPendingWrites();
    EXPECT_GT(QFileInfo(logPath()).size(), BackfillLog::rotateAboveBytes);  // exactly the limit: appended
    EXPECT_EQ(QFileInfo(logPath(BackfillLog::oldFileName)).size(), 10);

    // The "first" line has now pushed the log above the limit, so this write moves it over the
    // 10-byte file and begins a new log.
    BackfillLog::write(QStringLiteral("done"), QStringLiteral("second"));
    BackfillLog::waitForPendingWrites();
    EXPECT_TRUE(readAll(logPath()).endsWith(QStringLiteral("[done] second\n")));
    EXPECT_EQ(readAll(logPath()).count(QLatin1Char('\n')), 1);
    // The full file, "first" line included ("second" is one character longer).
    const QString old = readAll(logPath(BackfillLog::oldFileName));
    // The old file holds the filler plus the "first" line, and the new one holds just the "second"
    // line. With stamps of equal length the second line is one character longer, hence the minus
    // one.
    EXPECT_EQ(old.size(), BackfillLog::rotateAboveBytes + readAll(logPath()).size() - 1);
    EXPECT_TRUE(old.endsWith(QStringLiteral("[done] first\n")));
}

TEST_F(BackfillLogTest, AFailedAppendCostsOneConsoleLineAndTheNextWriteAppends)
{
    // The log's path taken by a folder: no append can open it, whoever runs the test.
    ASSERT_TRUE(QDir().mkpath(logPath()));
    // The capture begins before the write, so the failure report cannot slip past it.
    LogCapture console;
    BackfillLog::write(QStringLiteral("run"), QStringLiteral("lost"));
    BackfillLog::waitForPendingWrites();
    QStringList failures = console.lines().filter(QStringLiteral("[BackfillLog] write failed: "));
    EXPECT_EQ(failures.size(), 1) << console.lines().join(QLatin1Char('\n')).toStdString();

    // Removing the folder frees the path. The next write succeeds with no reset of the log, and
    // the lost line is not tried again.
    ASSERT_TRUE(QDir(logPath()).removeRecursively());
    BackfillLog::write(QStringLiteral("run"), QStringLiteral("kept"));
    BackfillLog::waitForPendingWrites();
    EXPECT_TRUE(readAll(logPath()).endsWith(QStringLiteral("[run] kept\n")));
    EXPECT_FALSE(readAll(logPath()).contains(QStringLiteral("lost")));
    // The count is still one, so the write that succeeded added nothing to the console.
    EXPECT_EQ(console.lines().filter(QStringLiteral("[BackfillLog]")).size(), 1);
}

TEST(BackfillLogRows, UserNamesAreMasked)
{
    // Names of up to two characters are hidden whole, and longer ones keep their first two. "abc"
    // and "abcdef" give the same text, so the mask does not reveal the length.
    EXPECT_EQ(BackfillLog::mask(QStringLiteral("ab")), QStringLiteral("***"));
    EXPECT_EQ(BackfillLog::mask(QStringLiteral("abc")), QStringLiteral("ab***"));
    EXPECT_EQ(BackfillLog::mask(QStringLiteral("abcdef")), QStringLiteral("ab***"));
    EXPECT_EQ(BackfillLog::mask(QString()), QStringLiteral("***"));

    RouterRow row = RouterRow::object();
    row["user"] = "48213377";
    row["nas-port-id"] = "hs-lobby";
    row["upload"] = 1024;
    // The user field is masked while the port and the number stay readable, in the order they were
    // added. A null user reads the same as an empty one.
    EXPECT_EQ(BackfillLog::describeRow(row), QStringLiteral("{user: 48***, nas-port-id: hs-lobby, upload: 1024}"));
    row["user"] = nullptr;
    EXPECT_EQ(BackfillLog::describeRow(row), QStringLiteral("{user: ***, nas-port-id: hs-lobby, upload: 1024}"));
}
