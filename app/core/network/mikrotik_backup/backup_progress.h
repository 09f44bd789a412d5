#pragma once
// The progress events of one router backup operation: a closed family of six kinds. The
// adapters hand them to the caller's sink one by one, in order, on the caller's thread.

#include "core/network/mikrotik_backup/router_backup_result.h"

#include <QString>

#include <functional>
#include <optional>
#include <variant>

namespace kiv {

struct BackupProgressTriggered {
    QString router;
};
struct BackupProgressDownloading {
    QString router;
    qint64 received = 0;
    std::optional<qint64> total;  // absent while the size is unknown
};
struct BackupProgressUploading {
    QString router;
    qint64 sent = 0;
    qint64 total = 0;
};
struct BackupProgressRestoreApplied {
    QString router;
};
struct BackupProgressComplete {
    RouterBackupResult result;
};
struct BackupProgressFailed {
    QString router;
    QString code;
    QString message;
};

using BackupProgress = std::variant<BackupProgressTriggered, BackupProgressDownloading, BackupProgressUploading,
                                    BackupProgressRestoreApplied, BackupProgressComplete, BackupProgressFailed>;

// Called for every event, in order, on the thread that started the operation. May be empty.
using BackupProgressSink = std::function<void(const BackupProgress&)>;

QString backupProgressText(const BackupProgress& event);

// Hands the event to the sink, when there is one.
void emitBackupProgress(const BackupProgressSink& sink, BackupProgress event);

// Ends a failed operation: a BackupProgressFailed with the failure's code and message, then the
// failure itself to return.
template <typename Result>
Result reportBackupFailure(const BackupProgressSink& sink, const QString& router, Result failure)
{
    emitBackupProgress(sink, BackupProgressFailed{router, failure.errorCode.value_or(QString()),
                                                  failure.message.value_or(QString())});
    return failure;
}

}  // namespace kiv
