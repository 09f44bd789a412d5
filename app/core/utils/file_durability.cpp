/*
 * Flushes files and renames them, turning each failure into an exception. For a whole-or-nothing
 * write, sync the new file before renaming it, or a crash could leave the final name on incomplete
 * content.
 */
#include "file_durability.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace kiv {

void syncToDisk(QFile& file)
{
    // Qt's own buffer has to reach the system first, since fsync covers only what the descriptor
    // has received.
    if (!file.flush())
        throw std::runtime_error("cannot write " + file.fileName().toStdString() + ": " +
                                 file.errorString().toStdString());
#ifdef Q_OS_UNIX
    if (::fsync(file.handle()) != 0)
        throw std::runtime_error("cannot flush " + file.fileName().toStdString() + " to disk: " +
                                 std::generic_category().message(errno));
#endif
}

void syncToDisk(const QString& path)
{
    QFile file(path);
    // ReadWrite keeps the existing content, where WriteOnly alone would truncate it.
    if (!file.open(QIODevice::ReadWrite))
        throw std::runtime_error("cannot open " + path.toStdString() + ": " + file.errorString().toStdString());
    syncToDisk(file);
}

void renameReplacing(const QString& from, const QString& to)
{
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(from.toStdU16String()), std::filesystem::path(to.toStdU16String()),
                            error);
    if (error)
        throw std::runtime_error("cannot rename " + from.toStdString() + " to " + to.toStdString() + ": " +
                                 error.message());
}

}  // namespace kiv
