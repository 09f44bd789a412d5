/*
 * Takes a lock by creating a file that must not exist yet and gives it up by deleting that file.
 * tryLock alternates tryCreate and removeIfStale until a create succeeds, the deadline passes or
 * the path proves unusable. The lines ownContent writes are those parseHolder reads back, and
 * holderGone judges them for both removeIfStale and isStale. While the lock is held, m_fd stays
 * open with an flock on it, which removeIfStale has to win before it deletes anything.
 */
#include "process_file_lock.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSysInfo>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace kiv {

namespace {

using namespace std::chrono;

// A holder that died between creating the file and writing its name leaves an empty file.
constexpr std::int64_t kNamelessLockMs = 10'000;
// Another machine's process cannot be looked at: its lock counts as held this long.
constexpr std::int64_t kOtherMachineLockMs = 60'000;
constexpr QByteArrayView kStartPrefix = "start:";

struct Holder {
    bool named = false;
    qint64 pid = 0;
    QByteArray host, machineId, bootId;
    std::optional<qint64> startTicks;
};

Holder parseHolder(const QByteArray& content)
{
    Holder h;
    const QList<QByteArray> lines = content.split('\n');
    bool ok = false;
    h.pid = lines.value(0).trimmed().toLongLong(&ok);
    h.named = ok && h.pid > 0;
    h.host = lines.value(2);
    h.machineId = lines.value(3);
    h.bootId = lines.value(4);
    for (const QByteArray& line : lines)
        if (line.startsWith(kStartPrefix))
            if (const qint64 ticks = line.mid(kStartPrefix.size()).toLongLong(&ok); ok)
                h.startTicks = ticks;
    return h;
}

}  // namespace

// Field 22 of /proc/<pid>/stat.
std::optional<qint64> ProcessFileLock::processStartTicks(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = stat.readAll();
    // The second field is the program's name in brackets, which may itself hold blanks and
    // brackets, so fields are counted from the last closing one.
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');  // from field 3 on
    bool ok = false;
    // The list begins at field 3, which puts field 22 at index 19.
    const qint64 ticks = fields.value(22 - 3).toLongLong(&ok);
    return ok ? std::optional<qint64>(ticks) : std::nullopt;
}

namespace {

std::optional<qint64> bootTimeMs()
{
    QFile stat(QStringLiteral("/proc/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray& line : stat.readAll().split('\n')) {
        if (line.startsWith("btime ")) {
            bool ok = false;
            const qint64 seconds = line.mid(6).trimmed().toLongLong(&ok);
            if (ok)
                return seconds * 1000;
        }
    }
    return std::nullopt;
}

bool processExists(qint64 pid)
{
    // Signal 0 delivers nothing and only tests the pid; EPERM means the process exists but may not
    // be signalled.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

std::int64_t nowMs()
{
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t mtimeMs(const struct stat& st)
{
    return std::int64_t(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000;
}

// Tests machine, boot, pid and start time in that order, as each gives the next its meaning: a pid
// says nothing about another machine or an earlier boot.
bool holderGone(const Holder& h, std::int64_t fileMtimeMs)
{
    if (!h.named)
        return nowMs() - fileMtimeMs > kNamelessLockMs;
    const bool sameMachine = h.machineId.isEmpty() ? (h.host.isEmpty() || h.host == QSysInfo::machineHostName().toUtf8())
                                                   : h.machineId == QSysInfo::machineUniqueId();
    if (!sameMachine)
        return nowMs() - fileMtimeMs > kOtherMachineLockMs;
    if (!h.bootId.isEmpty() && h.bootId != QSysInfo::bootUniqueId())
        return true;
    if (!processExists(h.pid))
        return true;
    const std::optional<qint64> ticks = ProcessFileLock::processStartTicks(h.pid);
    if (!ticks)
        return false;
    if (h.startTicks)
        return *ticks != *h.startTicks;
    // A lock written by an older build names no start time; its holder was running when it
    // wrote the file, so a process that started after that only reuses the pid.
    const std::optional<qint64> boot = bootTimeMs();
    const long perSecond = ::sysconf(_SC_CLK_TCK);
    if (!boot || perSecond <= 0)
        return false;
    // At 100 ticks a second, 50,000 ticks are 500 s after boot; the holder is gone if that moment
    // lies more than 2 s after the file's last write. The margin absorbs rounding, since the boot
    // time comes in whole seconds.
    return *boot + *ticks * 1000 / perSecond > fileMtimeMs + 2000;
}

QByteArray readAllFrom(int fd)
{
    QByteArray content;
    char buffer[512];
    ssize_t n = 0;
    off_t offset = 0;
    while ((n = ::pread(fd, buffer, sizeof buffer, offset)) > 0 && content.size() < 4096) {
        content.append(buffer, n);
        offset += n;
    }
    return content;
}

// parseHolder finds host, machine id and boot id by their line index (2, 3 and 4), so these lines
// must keep their places; the start time is found by its prefix.
QByteArray ownContent()
{
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    return QByteArray::number(QCoreApplication::applicationPid()) + '\n' + program.toUtf8() + '\n' +
           QSysInfo::machineHostName().toUtf8() + '\n' + QSysInfo::machineUniqueId() + '\n' +
           QSysInfo::bootUniqueId() + '\n' + kStartPrefix.toByteArray() +
           QByteArray::number(ProcessFileLock::processStartTicks(QCoreApplication::applicationPid()).value_or(-1)) + '\n';
}

}  // namespace

ProcessFileLock::ProcessFileLock(QString lockFilePath) : m_path(std::move(lockFilePath)) {}

ProcessFileLock::~ProcessFileLock()
{
    unlock();
}

bool ProcessFileLock::tryCreate()
{
    const QByteArray path = QFile::encodeName(m_path);
    // O_EXCL lets just one of several racing processes create the file; O_CLOEXEC keeps programs
    // started later from inheriting the descriptor and its flock.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // Held for as long as the lock is: whoever wants to remove the file as stale must get it first.
    ::flock(fd, LOCK_EX | LOCK_NB);
    const QByteArray content = ownContent();
    if (::write(fd, content.constData(), size_t(content.size())) != ssize_t(content.size())) {
        ::unlink(path.constData());
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

bool ProcessFileLock::removeIfStale()
{
    const QByteArray path = QFile::encodeName(m_path);
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT;  // already gone: try again at once
    bool removed = false;
    struct stat opened {};
    struct stat now {};
    // The flock comes first, so that two removers cannot judge the file at once. The path is then
    // looked up again, because the opened file may meanwhile have been deleted and replaced by a
    // new holder's: another inode or device means the judged file is no longer the one at the
    // path, and it is left alone.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 &&
        holderGone(parseHolder(readAllFrom(fd)), mtimeMs(opened)) && ::stat(path.constData(), &now) == 0 &&
        now.st_ino == opened.st_ino && now.st_dev == opened.st_dev)
        removed = ::unlink(path.constData()) == 0;
    ::close(fd);
    return removed;
}

bool ProcessFileLock::tryLock(std::chrono::milliseconds timeout)
{
    // Calls do not nest: one unlock releases the lock however often tryLock returned true.
    if (m_fd >= 0)
        return true;
    const auto deadline = steady_clock::now() + timeout;
    for (;;) {
        if (tryCreate())
            return true;
        if (errno != EEXIST && !QFileInfo::exists(m_path))
            return false;  // the folder is missing or not writable: waiting will not help
        const bool removed = removeIfStale();
        const auto now = steady_clock::now();
        if (now >= deadline)
            return false;
        // After a removal the next create follows at once; otherwise the sleep is cut to the time
        // left, so with 4 ms to go it lasts 4 ms, not 10.
        if (!removed)
            std::this_thread::sleep_for(std::min<steady_clock::duration>(kRetryStep, deadline - now));
    }
}

void ProcessFileLock::unlock()
{
    // Without a held lock nothing is deleted, so unlocking after a failed tryLock leaves another
    // holder's file in place.
    if (m_fd < 0)
        return;
    ::unlink(QFile::encodeName(m_path).constData());
    ::close(m_fd);
    m_fd = -1;
}

bool ProcessFileLock::isStale(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return holderGone(parseHolder(file.read(4096)), mtimeMs(st));
}

}  // namespace kiv
