/*
 * Checks the text of a crash block, where the log file is placed, and that appending adds to the
 * end and gives up quietly when it cannot write. The folder follows environment variables that are
 * looked up again on later calls, so the tests steer it by setting and removing them.
 */
#include "core/observability/crash_log.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QTimeZone>

using kiv::CrashLog;

namespace {
// 2024-05-01T14:03:22.123456 in local time, in microseconds since the epoch.
std::int64_t localMicros(int ms, int extraMicros)
{
    // Built from local time because the block prints local time, so the expected text holds in any
    // time zone. 123 ms and 456 extra microseconds give the digits .123456.
    const QDateTime t(QDate(2024, 5, 1), QTime(14, 3, 22, ms), Qt::LocalTime);
    return t.toMSecsSinceEpoch() * 1000 + extraMicros;
}
}  // namespace

TEST(CrashLog, BlockBytes)
{
    const QString block = CrashLog::formatBlock(localMicros(123, 456), QStringLiteral("boom"),
                                                QStringLiteral("widgets library"), std::nullopt);
    const QString expected = QStringLiteral("[2024-05-01T14:03:22.123456]\n"
                                            "EXCEPTION: boom\n"
                                            "LIBRARY: widgets library\n"
                                            "STACK:\n"
                                            "null\n") +
                             QString(80, QLatin1Char('-')) + QStringLiteral("\n");
    EXPECT_EQ(block, expected);

    // Microsecond digits only when they are not zero; "null" for a missing library.
    const QString noMicros = CrashLog::formatBlock(localMicros(7, 0), QStringLiteral("e"), std::nullopt,
                                                   QStringLiteral("#0 frame"));
    EXPECT_TRUE(noMicros.startsWith(QStringLiteral("[2024-05-01T14:03:22.007]\nEXCEPTION: e\nLIBRARY: null\nSTACK:\n#0 frame\n")));
}

TEST(CrashLog, FolderFollowsUserProfileThenHomeThenWorkingFolder)
{
    // HOME is set as well at this point, so the result shows that USERPROFILE wins over it.
    qputenv("USERPROFILE", "/tmp/profile");
    EXPECT_EQ(CrashLog::filePath(), QStringLiteral("/tmp/profile/Desktop/kiv_crash.log"));
    qunsetenv("USERPROFILE");
    EXPECT_EQ(CrashLog::filePath(), kiv::test::PerTestEnvironment::home() + QStringLiteral("/Desktop/kiv_crash.log"));
    // Kept so that it can be put back at the end; code that runs later in this process finds the
    // home folder through it.
    const QByteArray home = qgetenv("HOME");
    qunsetenv("HOME");
    EXPECT_EQ(CrashLog::filePath(), QStringLiteral("./Desktop/kiv_crash.log"));
    qputenv("HOME", home);
}

TEST(CrashLog, AppendsBlocksAndSwallowsFailures)
{
    CrashLog::append(QStringLiteral("first"), std::nullopt, std::nullopt);
    CrashLog::append(QStringLiteral("second"), std::nullopt, std::nullopt);
    QFile file(CrashLog::filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_EQ(text.count(QStringLiteral("EXCEPTION: ")), 2);
    EXPECT_LT(text.indexOf(QStringLiteral("first")), text.indexOf(QStringLiteral("second")));

    // No Desktop folder: nothing is written and nothing is thrown.
    qputenv("USERPROFILE", "/nonexistent/folder");
    EXPECT_NO_THROW(CrashLog::append(QStringLiteral("lost"), std::nullopt, std::nullopt));
    qunsetenv("USERPROFILE");
}
