// The lock that the processes of one user share over the preference and secrets files: held
// for as long as its holder lives, however old; free once the holder is gone; and a waiter
// gets it soon after it is let go.

#include "core/config/preferences.h"
#include "core/utils/process_file_lock.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <QThread>

#include <sys/time.h>
#include <utime.h>

#include <chrono>

using namespace kiv;
using namespace std::chrono_literals;

namespace {

QString lockPath()
{
    return kiv::test::PerTestEnvironment::home() + QStringLiteral("/prefs/preferences.json.lock");
}

// A lock file as a holder writes it; `start` none leaves the line out (an older build's lock).
void writeLock(qint64 pid, std::optional<qint64> start, const QByteArray& bootId = QSysInfo::bootUniqueId(),
               std::int64_t ageSeconds = 0)
{
    QDir().mkpath(QFileInfo(lockPath()).absolutePath());
    QFile file(lockPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QByteArray text = QByteArray::number(pid) + "\nsleep\n" + QSysInfo::machineHostName().toUtf8() + '\n' +
                      QSysInfo::machineUniqueId() + '\n' + bootId + '\n';
    if (start)
        text += "start:" + QByteArray::number(*start) + '\n';
    file.write(pid > 0 ? text : QByteArray());
    file.close();
    struct timeval now {};
    ::gettimeofday(&now, nullptr);
    const struct utimbuf times{now.tv_sec - ageSeconds, now.tv_sec - ageSeconds};
    ::utime(QFile::encodeName(lockPath()).constData(), &times);
}

struct Sleeper {
    QProcess process;
    Sleeper()
    {
        process.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        process.waitForStarted();
    }
    ~Sleeper()
    {
        process.kill();
        process.waitForFinished();
    }
    qint64 pid() const { return process.processId(); }
};

}  // namespace

TEST(ProcessFileLock, HeldWhileItsHolderLivesAndFreeOnceItIsGone)
{
    Sleeper holder;
    const std::optional<qint64> start = ProcessFileLock::processStartTicks(holder.pid());
    ASSERT_TRUE(start.has_value());
    QProcess done;
    done.start(QStringLiteral("true"));
    done.waitForStarted();
    const qint64 deadPid = done.processId();
    done.waitForFinished();

    const struct {
        const char* what;
        qint64 pid;
        std::optional<qint64> start;
        QByteArray bootId;
        std::int64_t ageSeconds;
        bool stale;
    } cases[] = {
        {"a live holder, an hour old", holder.pid(), start, QSysInfo::bootUniqueId(), 3600, false},
        {"a holder that has ended", deadPid, 1, QSysInfo::bootUniqueId(), 0, true},
        {"its pid now used by a later process", holder.pid(), *start - 1, QSysInfo::bootUniqueId(), 0, true},
        {"a holder from before the last boot", holder.pid(), start, "another-boot", 0, true},
        {"an older build's lock written before its pid started", holder.pid(), std::nullopt,
         QSysInfo::bootUniqueId(), 3600, true},
        {"an older build's lock written by a live holder", holder.pid(), std::nullopt, QSysInfo::bootUniqueId(), 0,
         false},
        {"a holder that died before naming itself, just now", 0, std::nullopt, {}, 0, false},
        {"a holder that died before naming itself, long ago", 0, std::nullopt, {}, 60, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeLock(c.pid, c.start, c.bootId, c.ageSeconds);
        EXPECT_EQ(ProcessFileLock::isStale(lockPath()), c.stale);
        ProcessFileLock lock(lockPath());
        EXPECT_EQ(lock.tryLock(50ms), c.stale);
        lock.unlock();
        QFile::remove(lockPath());
    }

    // The preference store waits for a live holder, however long it has held the file.
    writeLock(holder.pid(), start, QSysInfo::bootUniqueId(), 3600);
    Preferences prefs(QFileInfo(lockPath()).absolutePath() + QStringLiteral("/preferences.json"), 200ms);
    EXPECT_THROW(prefs.setInt("k", 1), std::runtime_error);
    EXPECT_FALSE(prefs.containsKey("k"));
    QFile::remove(lockPath());
    prefs.setInt("k", 1);
    EXPECT_EQ(prefs.getInt("k"), 1);
}

TEST(ProcessFileLock, AWaiterGetsTheLockSoonAfterItIsLetGo)
{
    QDir().mkpath(QFileInfo(lockPath()).absolutePath());
    ProcessFileLock held(lockPath());
    ASSERT_TRUE(held.tryLock(0ms));
    QElapsedTimer timer;
    timer.start();
    std::unique_ptr<QThread> releaser(QThread::create([&held] {
        QThread::msleep(350);
        held.unlock();
    }));
    releaser->start();
    ProcessFileLock waiter(lockPath());
    EXPECT_TRUE(waiter.tryLock(5s));
    // Tried again every few milliseconds: sleeps that double from 100 ms would try at 300 and
    // then only at 700 ms.
    EXPECT_LT(timer.elapsed(), 600);
    releaser->wait();
}
