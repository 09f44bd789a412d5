#pragma once
// Small file steps that whole-or-nothing writes are built from: flushing a file to the disk
// and renaming over an existing file in one step. Both throw std::runtime_error with the
// system's reason.

#include <QFile>
#include <QString>

namespace kiv {

// Flushes what was written to `file` (open for writing) through to the disk.
void syncToDisk(QFile& file);
// The same for a file by path.
void syncToDisk(const QString& path);
// Renames `from` to `to`, replacing a file there in one step.
void renameReplacing(const QString& from, const QString& to);

}  // namespace kiv
