/*
 * Turns progress events into one-line texts and passes events to an optional sink. The text is
 * chosen by the type that the variant holds.
 */
#include "backup_progress.h"

namespace kiv {

namespace {
// Merges several lambdas into one callable with an overload per event type. None of the lambdas
// below is generic, so a new event kind without its own lambda does not compile.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
// Deduces the lambda types from the braces, since they cannot be written out.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;
}  // namespace

QString backupProgressText(const BackupProgress& event)
{
    return std::visit(
        Overloaded{
            [](const BackupProgressTriggered& e) {
                return QStringLiteral("BackupProgressTriggered(router=") + e.router + QLatin1Char(')');
            },
            [](const BackupProgressDownloading& e) {
                // With 65536 bytes received and no known total this ends in "65536/? B)".
                return QStringLiteral("BackupProgressDownloading(router=") + e.router + QStringLiteral(", ") +
                       QString::number(e.received) + QLatin1Char('/') +
                       (e.total ? QString::number(*e.total) : QStringLiteral("?")) + QStringLiteral(" B)");
            },
            [](const BackupProgressUploading& e) {
                return QStringLiteral("BackupProgressUploading(router=") + e.router + QStringLiteral(", ") +
                       QString::number(e.sent) + QLatin1Char('/') + QString::number(e.total) + QStringLiteral(" B)");
            },
            [](const BackupProgressRestoreApplied& e) {
                return QStringLiteral("BackupProgressRestoreApplied(router=") + e.router + QLatin1Char(')');
            },
            [](const BackupProgressComplete& e) {
                return QStringLiteral("BackupProgressComplete(result=") + e.result.toString() + QLatin1Char(')');
            },
            [](const BackupProgressFailed& e) {
                return QStringLiteral("BackupProgressFailed(router=") + e.router + QStringLiteral(", code=") + e.code +
                       QStringLiteral(", msg=") + e.message + QLatin1Char(')');
            },
        },
        event);
}

void emitBackupProgress(const BackupProgressSink& sink, BackupProgress event)
{
    // Calling an empty std::function throws std::bad_function_call, so a missing sink is skipped.
    if (sink)
        sink(event);
}

}  // namespace kiv
