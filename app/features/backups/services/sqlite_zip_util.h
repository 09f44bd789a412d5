#pragma once
// The ZIP side of database archives: recognising a ZIP, taking the SQLite database out of one
// (from memory, or from a file straight into another file) and packing a database snapshot as
// the one entry of an archive. Entry names are never used as paths, and inflation stops at a
// limit, so a crafted archive can neither write elsewhere nor fill the disk or memory.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace kiv {

// The most a database taken out of a ZIP may inflate to.
inline constexpr std::int64_t kMaxInflatedDatabaseBytes = std::int64_t(2) * 1024 * 1024 * 1024;

// More than 4 bytes beginning "PK".
bool looksLikeZip(const QByteArray& bytes);

// A copy of the first file entry of at least 17 bytes that begins with "SQLite", or nothing (not a
// ZIP, no such entry, a damaged entry, an entry that inflates beyond the limit). Never throws.
std::optional<QByteArray> sqliteBytesFromZip(const QByteArray& bytes,
                                             std::int64_t maxBytes = kMaxInflatedDatabaseBytes);

// The same for a ZIP file, written to `outPath` (replaced) instead of memory. Answers an empty
// text on success, else why nothing was written (`outPath` is then removed).
QString extractSqliteFromZipFile(const QString& zipPath, const QString& outPath,
                                 std::int64_t maxBytes = kMaxInflatedDatabaseBytes);

// The same for a ZIP file, inflated into `out` (for checks that need no file of their own). Answers an
// empty text on success, else why nothing was read (`out` is then empty).
QString readSqliteFromZipFile(const QString& zipPath, QByteArray& out,
                              std::int64_t maxBytes = kMaxInflatedDatabaseBytes);

// Writes a ZIP at `archivePath` whose one entry, named after the snapshot's file name, is the
// snapshot deflated at level 6, dated and moded as the file. Answers the archive's size; throws
// std::runtime_error on failure. The archive is whole or absent: it is written under a
// temporary name, flushed to disk and then renamed.
std::int64_t writeSnapshotZip(const QString& snapshotPath, const QString& archivePath);

}  // namespace kiv
