#pragma once
// One local database archive as lists show it.

#include <QDateTime>
#include <QString>

#include <cstdint>

namespace kiv {

struct ArchiveRecord {
    QString name;      // file name with extension
    QString filePath;  // full path
    std::int64_t size = 0;
    QDateTime date;    // local time

    // "512B", "1.5KB", "2.00MB"
    QString sizeFormatted() const { return formatSize(size); }
    // "2024-03-05 14:07"
    QString dateFormatted() const;

    static QString formatSize(std::int64_t bytes);
    // Two digits with a leading zero.
    static QString pad(int value);
};

}  // namespace kiv
