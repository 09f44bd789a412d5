/*
 * Formats each diagnostic line on the calling thread and queues it for a one-thread pool, which
 * creates the folder, rotates a file grown too large and appends. A failure is thrown inside the
 * append and caught in the queued job, so no caller sees it. Error lines take the same path as
 * plain ones, and row descriptions hide the user name before they are logged.
 */
#include "backfill_log.h"

#include "core/data/local/app_database.h"
#include "core/observability/debug_log.h"
#include "core/utils/dart_date_time.h"
#include "core/utils/file_durability.h"
#include "core/utils/state_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

#include <stdexcept>

namespace kiv {

namespace {

// One thread, so appends never overlap and run in the order they were given. At the end of
// the process the pool waits for the lines still queued.
struct Writer {
    Writer() { pool.setMaxThreadCount(1); }
    QThreadPool pool;
};

QThreadPool& writer()
{
    // Built on first use, so it exists whenever a caller reaches it.
    static Writer w;
    return w.pool;
}

[[noreturn]] void fail(const QString& why)
{
    throw std::runtime_error(why.toStdString());
}

void append(const QString& folder, const QByteArray& line)
{
    if (folder.isEmpty())
        fail(QStringLiteral("no documents folder"));
    if (!QDir().mkpath(folder))
        fail(QStringLiteral("could not create ") + folder);
    const QString path = QDir(folder).filePath(QString::fromLatin1(BackfillLog::fileName));
    const QFileInfo current(path);
    // Checked before the append, so the line that crosses the limit still goes into the current
    // file.
    if (current.exists() && current.size() > BackfillLog::rotateAboveBytes) {
        const QString old = QDir(folder).filePath(QString::fromLatin1(BackfillLog::oldFileName));
        // QFile::rename does not overwrite: while an old file exists the first try fails, so that
        // file is removed and the rename repeated.
        if (!QFile::rename(path, old)) {
            if (QFile::exists(old))
                QFile::remove(old);
            if (!QFile::rename(path, old))
                fail(QStringLiteral("could not rotate ") + path);
        }
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        fail(QStringLiteral("could not open ") + path + QStringLiteral(": ") + file.errorString());
    if (file.write(line) != line.size())
        fail(QStringLiteral("could not write ") + path + QStringLiteral(": ") + file.errorString());
    syncToDisk(file);
}

}  // namespace

void BackfillLog::write(const QString& tag, const QString& text)
{
    const QByteArray line = (QLatin1Char('[') + DartDateTime::now().toIso8601String() + QStringLiteral("] [") + tag +
                             QStringLiteral("] ") + text + QLatin1Char('\n'))
                                .toUtf8();
    // The folder of the moment of the call.
    const QString folder = AppDatabase::defaultFolder();
    // An exception that left the pool's job would end the process, so the job catches whatever the
    // append throws.
    writer().start([folder, line] {
        try {
            append(folder, line);
        } catch (...) {
            debugPrint(QStringLiteral("[BackfillLog] write failed: ") + exceptionText(std::current_exception()));
        }
    });
}

void BackfillLog::writeError(std::exception_ptr error, const QString& stack)
{
    write(QStringLiteral("run"), QStringLiteral("EXCEPTION ") + exceptionTypeName(error) + QStringLiteral(": ") +
                                     exceptionText(error) + QLatin1Char('\n') + stack);
}

QString BackfillLog::describeRow(const RouterRow& row)
{
    // A row that is not an object gives "{}".
    QStringList entries;
    if (row.is_object()) {
        for (const auto& [key, value] : row.items()) {
            QString text = rowText(row, key.c_str());
            if (key == "user")
                text = mask(text);
            entries << QString::fromStdString(key) + QStringLiteral(": ") + text;
        }
    }
    return QLatin1Char('{') + entries.join(QStringLiteral(", ")) + QLatin1Char('}');
}

QString BackfillLog::mask(const QString& value)
{
    // Keeping two characters of "ab" would show the whole value.
    return value.size() >= 3 ? value.left(2) + QStringLiteral("***") : QStringLiteral("***");
}

void BackfillLog::waitForPendingWrites() { writer().waitForDone(); }

}  // namespace kiv
