#pragma once
// A ZIP archive built in memory with libzip: entries in the order given, names stored as UTF-8,
// deflated, stamped with the given time. Runs on any thread.

#include <QByteArray>
#include <QString>

#include <ctime>
#include <utility>
#include <vector>

namespace kiv {

struct ZipEntry {
    QString name;
    QByteArray bytes;
};

// Throws std::runtime_error with libzip's reason.
QByteArray zipBytes(const std::vector<ZipEntry>& entries, std::time_t modified);

}  // namespace kiv
