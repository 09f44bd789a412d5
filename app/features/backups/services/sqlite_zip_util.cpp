/*
 * Moves SQLite databases out of and into ZIP archives with libzip. The three readers share one
 * core: findDatabase walks the entries, readEntry judges and inflates each, and a sink takes the
 * bytes into memory or a file. A sink may receive bytes from an entry that is then skipped, so the
 * restart callback has to empty it. The shared reading code reports errors as text, empty meaning
 * success, while the writer throws. Writing goes to a temporary name first, and the real name is
 * taken only after the data is flushed.
 */
#include "sqlite_zip_util.h"

#include "core/utils/file_durability.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <zip.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace kiv {

namespace {

constexpr std::int64_t kMinimumDatabaseBytes = 17;
constexpr std::size_t kChunkBytes = 1 << 20;

// zip_discard drops the archive without writing pending changes, which suits both a reader and a
// writer that gives up. After a successful zip_close the handle is already freed and must be
// released, not closed again.
struct ZipCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;

struct EntryCloser {
    void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};

// A name that would leave a folder if it were used as a path; such entries are not read at all.
bool isTraversalName(const QString& name)
{
    if (name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')))
        return true;
    // A drive prefix such as "C:", with or without a separator after it.
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':') && name.at(0).isLetter())
        return true;
    // Both separators split on every platform, so "a\..\b" is caught as well as "a/../b". Whole
    // parts are compared: "a..b" passes.
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    for (const QString& part : name.split(separators))
        if (part == QLatin1String(".."))
            return true;
    return false;
}

bool isFileEntry(zip_t* archive, zip_uint64_t index, const QString& name)
{
    if (name.isEmpty() || name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('\\')))
        return false;
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) == 0) {
        if (system == ZIP_OPSYS_UNIX) {
            // Unix keeps the file mode in the upper 16 bits: 0x81A40000 shifted down is 0100644,
            // and the mask leaves 0100000, a regular file. A type of 0 means that the archive
            // states none, and the entry is accepted.
            const zip_uint32_t type = (attributes >> 16) & 0170000;
            if (type != 0 && type != 0100000)  // folders, links, devices
                return false;
        } else if (system == ZIP_OPSYS_DOS && (attributes & 0x10)) {
            // Bit 0x10 is the DOS directory attribute.
            return false;
        }
    }
    return true;
}

// Where an entry's bytes go; false stops the entry (the sink could not take them).
using Sink = std::function<bool(const char* data, std::size_t size)>;

// Only `skipped` lets the walk go on to the next entry. The other two end it, so after a failed
// entry no later one is tried.
enum class EntryOutcome { database, skipped, failed };

// Inflates one entry into `sink` when it is a database; entries that do not begin "SQLite" are
// left after their first bytes. An entry past `maxBytes` or a damaged one fails.
EntryOutcome readEntry(zip_t* archive, zip_uint64_t index, std::int64_t maxBytes, const Sink& sink, QString& error,
                       const std::function<void(std::int64_t)>& expect)
{
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, index, 0, &stat) != 0 || !stat.name)
        return EntryOutcome::skipped;
    const QString name = QString::fromUtf8(stat.name);
    if (isTraversalName(name) || !isFileEntry(archive, index, name))
        return EntryOutcome::skipped;
    // The stated size is only a shortcut that saves inflating the entry. It may be absent or
    // untrue, so the bytes really inflated are counted against both limits further down.
    if ((stat.valid & ZIP_STAT_SIZE) && stat.size < zip_uint64_t(kMinimumDatabaseBytes))
        return EntryOutcome::skipped;
    // Tested before the content is looked at, so an oversized entry of another kind ends the
    // search too.
    if ((stat.valid & ZIP_STAT_SIZE) && stat.size > zip_uint64_t(maxBytes)) {
        error = QStringLiteral("an entry inflates to more than %1 bytes").arg(maxBytes);
        return EntryOutcome::failed;
    }
    std::unique_ptr<zip_file_t, EntryCloser> entry(zip_fopen_index(archive, index, 0));
    if (!entry) {
        error = QString::fromUtf8(zip_strerror(archive));
        return EntryOutcome::failed;
    }
    QByteArray head;
    QByteArray chunk(qsizetype(kChunkBytes), Qt::Uninitialized);
    std::int64_t total = 0;
    bool isDatabase = false;
    while (true) {
        // Reading continues until 0 is returned because libzip can compare the entry's CRC only
        // once all of its data has been read; a mismatch comes back as a negative count.
        const zip_int64_t n = zip_fread(entry.get(), chunk.data(), kChunkBytes);
        if (n < 0) {
            error = QString::fromUtf8(zip_file_strerror(entry.get()));
            return EntryOutcome::failed;
        }
        if (n == 0)
            break;
        total += n;
        // Checked before the sink is called, so the sink never receives more than `maxBytes` bytes
        // of an entry.
        if (total > maxBytes) {
            error = QStringLiteral("an entry inflates to more than %1 bytes").arg(maxBytes);
            return EntryOutcome::failed;
        }
        const char* data = chunk.constData();
        std::size_t size = std::size_t(n);
        // A read may return fewer than six bytes, so the beginning is collected in `head` until it
        // can be judged. With reads of 4 and then 100 bytes, the first waits and the second passes
        // all 104 to the sink.
        if (!isDatabase) {
            head.append(data, qsizetype(size));
            if (head.size() < 6)
                continue;
            if (!head.startsWith("SQLite"))
                return EntryOutcome::skipped;
            isDatabase = true;
            // Called at most once per entry and before its first bytes reach the sink, so the sink
            // can make room in time.
            if (expect && (stat.valid & ZIP_STAT_SIZE))
                expect(std::int64_t(stat.size));
            data = head.constData();
            size = std::size_t(head.size());
        }
        if (!sink(data, size)) {
            error = QStringLiteral("the database could not be written");
            return EntryOutcome::failed;
        }
    }
    // An entry without a stated size that begins "SQLite" but ends after 10 bytes gets this far:
    // its bytes are in the sink, yet it is skipped as shorter than 17.
    if (!isDatabase || total < kMinimumDatabaseBytes)
        return EntryOutcome::skipped;
    return EntryOutcome::database;
}

// Walks the entries in archive order and hands the first database to the sink. `restart` is
// called before each database candidate so that a sink can drop what an earlier one left.
QString findDatabase(zip_t* archive, std::int64_t maxBytes, const std::function<void()>& restart, const Sink& sink,
                     const std::function<void(std::int64_t)>& expect = {})
{
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        QString error;
        restart();
        switch (readEntry(archive, zip_uint64_t(i), maxBytes, sink, error, expect)) {
        case EntryOutcome::database: return {};
        case EntryOutcome::failed: return error.isEmpty() ? QStringLiteral("damaged archive") : error;
        case EntryOutcome::skipped: break;
        }
    }
    // Drops what a last entry, skipped as too short, may have left in the sink.
    restart();
    return QStringLiteral("No SQLite file found in archive");
}

QByteArray localName(const QString& path)
{
    return QFile::encodeName(path);
}

}  // namespace

bool looksLikeZip(const QByteArray& bytes)
{
    return bytes.size() > 4 && bytes.startsWith("PK");
}

std::optional<QByteArray> sqliteBytesFromZip(const QByteArray& bytes, std::int64_t maxBytes)
{
    try {
        zip_error_t error;
        zip_error_init(&error);
        // The 0 means that libzip borrows the buffer and does not free it, so `bytes` must stay
        // unchanged until the archive is closed.
        zip_source_t* source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
        if (!source) {
            zip_error_fini(&error);
            return std::nullopt;
        }
        ZipHandle archive(zip_open_from_source(source, ZIP_RDONLY, &error));
        zip_error_fini(&error);
        if (!archive) {
            // An opened archive owns its source and frees it; after a failed open the source still
            // belongs to this function.
            zip_source_free(source);
            return std::nullopt;
        }
        QByteArray out;
        const QString failure = findDatabase(
            archive.get(), maxBytes, [&] { out.clear(); },
            [&](const char* data, std::size_t size) {
                out.append(data, qsizetype(size));
                return true;
            });
        if (!failure.isEmpty())
            return std::nullopt;
        return out;
    } catch (...) {
        // Failed allocations while the output grows end here as well.
        return std::nullopt;
    }
}

namespace {

// Opens the ZIP file and walks it into the sink; the error text when it could not be opened or held
// no database.
QString walkZipFile(const QString& zipPath, std::int64_t maxBytes, const std::function<void()>& restart,
                    const Sink& sink, const std::function<void(std::int64_t)>& expect = {})
{
    int code = 0;
    ZipHandle archive(zip_open(localName(zipPath).constData(), ZIP_RDONLY, &code));
    if (!archive) {
        // With no archive to ask, the code is all that zip_open leaves behind. The text is copied
        // before zip_error_fini, which frees the error's own string.
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const QString text = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        return text;
    }
    return findDatabase(archive.get(), maxBytes, restart, sink, expect);
}

}  // namespace

QString extractSqliteFromZipFile(const QString& zipPath, const QString& outPath, std::int64_t maxBytes)
{
    QFile out(outPath);
    QString failure;
    try {
        failure = walkZipFile(
            zipPath, maxBytes,
            [&] {
                // Reopening with Truncate creates the file the first time and empties it
                // afterwards. A callback without a result can report failure only by throwing; the
                // handler below turns that into the returned text.
                out.close();
                if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
                    throw std::runtime_error(out.errorString().toStdString());
            },
            [&](const char* data, std::size_t size) { return out.write(data, qint64(size)) == qint64(size); });
        // Flushed before success is reported; an exception from here counts as a failure and
        // removes the file.
        if (failure.isEmpty())
            syncToDisk(out);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    // Closed before the removal, since Windows does not remove a file that is open.
    out.close();
    if (!failure.isEmpty())
        QFile::remove(outPath);
    return failure;
}

QString readSqliteFromZipFile(const QString& zipPath, QByteArray& out, std::int64_t maxBytes)
{
    QString failure;
    try {
        failure = walkZipFile(
            zipPath, maxBytes, [&] { out.clear(); },
            [&](const char* data, std::size_t size) {
                out.append(data, qsizetype(size));
                return true;
            },
            // The stated size (and a little room, which checks in memory pad with) at once: no
            // copy of tens of megabytes each time the buffer would grow.
            [&](std::int64_t size) { out.reserve(qsizetype(std::min(size, maxBytes)) + 4096); });
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    // A failed entry ends the walk without another restart, so its partial bytes may still be in
    // `out`.
    if (!failure.isEmpty())
        out = QByteArray();
    return failure;
}

std::int64_t writeSnapshotZip(const QString& snapshotPath, const QString& archivePath)
{
    const QFileInfo snapshot(snapshotPath);
    if (!snapshot.exists())
        throw std::runtime_error("DB file not found");
    const QString folder = QFileInfo(archivePath).absolutePath();
    if (!QDir().mkpath(folder))
        throw std::runtime_error("cannot create the folder " + folder.toStdString());

    // Beside the target, so that the final rename stays within one file system.
    const QString partPath = archivePath + QStringLiteral(".part");
    QFile::remove(partPath);
    int code = 0;
    ZipHandle archive(zip_open(localName(partPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code));
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw std::runtime_error("cannot create " + partPath.toStdString() + ": " + text);
    }
    // Does not return. The error text belongs to the archive, so it is copied before the archive
    // is discarded, and the handle is gone before the partial file is removed.
    auto fail = [&](const char* step) {
        const std::string text = std::string(step) + ": " + zip_strerror(archive.get());
        archive.reset();
        QFile::remove(partPath);
        throw std::runtime_error(text);
    };
    // Length -1 means up to the end of the file. The data is read only in zip_close, so the
    // snapshot must stay in place and unchanged until then.
    zip_source_t* source = zip_source_file(archive.get(), localName(snapshotPath).constData(), 0, -1);
    if (!source)
        fail("cannot read the snapshot");
    const zip_int64_t index = zip_file_add(archive.get(), snapshot.fileName().toUtf8().constData(), source,
                                           ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) {
        // zip_file_add takes over the source only when it succeeds.
        zip_source_free(source);
        fail("cannot add the snapshot");
    }
    const auto entry = zip_uint64_t(index);
    if (zip_set_file_compression(archive.get(), entry, ZIP_CM_DEFLATE, 6) != 0)
        fail("cannot set the compression");
    zip_file_set_mtime(archive.get(), entry, time_t(snapshot.lastModified().toSecsSinceEpoch()), 0);
#ifdef Q_OS_UNIX
    struct stat status {};
    // The mode goes into the upper 16 bits, where isFileEntry looks for it when the archive is
    // read back.
    if (::stat(localName(snapshotPath).constData(), &status) == 0)
        zip_file_set_external_attributes(archive.get(), entry, 0, ZIP_OPSYS_UNIX,
                                         zip_uint32_t(status.st_mode & 0xFFFF) << 16);
#endif
    // The snapshot is read, compressed and written here. On failure the handle stays open, so
    // `fail` can still ask it for the reason and discard it.
    if (zip_close(archive.get()) != 0)
        fail("cannot write the archive");
    archive.release();  // closed

    // The archive handle is released by now, so `fail` can no longer be used and this block
    // removes the partial file itself. Flushing comes before the rename so that the final name
    // does not appear ahead of its data, and the size is taken while the partial name still
    // exists.
    try {
        syncToDisk(partPath);
        const std::int64_t size = QFileInfo(partPath).size();
        if (size <= 0)
            throw std::runtime_error("ZIP output is empty \u2014 encoding failed");
        renameReplacing(partPath, archivePath);
        return size;
    } catch (...) {
        QFile::remove(partPath);
        throw;
    }
}

}  // namespace kiv
