#pragma once
// A lock shared by the processes of one user over one file (the preferences, the secrets file):
// the lock file `<path>` is created exclusively and holds its holder's pid, program, host, boot
// and process start time, in the lines an older build's QLockFile reads and honours. A lock is
// stale only when its holder is gone: no such process, a pid now used by a process that started
// later, or a machine booted since. Age alone never makes a lock stale, so a slow holder keeps
// it. Waiters try again in short fixed steps, so that none of them sleeps through the moments
// when the lock is free.

#include <QString>

#include <chrono>
#include <optional>

namespace kiv {

class ProcessFileLock {
public:
    static constexpr std::chrono::milliseconds kRetryStep{10};

    explicit ProcessFileLock(QString lockFilePath);
    ~ProcessFileLock();
    ProcessFileLock(const ProcessFileLock&) = delete;
    ProcessFileLock& operator=(const ProcessFileLock&) = delete;

    // Takes the lock, waiting up to `timeout`; false when it stayed held by a live holder.
    bool tryLock(std::chrono::milliseconds timeout);
    void unlock();
    bool isLocked() const { return m_fd >= 0; }

    // Whether the lock file at `path` belongs to a holder that is gone.
    static bool isStale(const QString& path);
    // When a process started, in clock ticks after boot (Linux); none when it cannot be told.
    static std::optional<qint64> processStartTicks(qint64 pid);

private:
    bool tryCreate();
    bool removeIfStale();

    QString m_path;
    int m_fd = -1;
};

}  // namespace kiv
