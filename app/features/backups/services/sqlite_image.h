#pragma once
// A database held in memory, opened read-only in place for the restore's checks and counts, so that
// no copy of it is written to disk first. Its header's write-ahead-log mark is read as a rollback
// one (an image has no log beside it; the pages are the same), and the buffer is padded, since a
// crafted image may make SQLite read a little past its end.

#include <QByteArray>
#include <QString>

#include <memory>

struct sqlite3;

namespace kiv {

struct SqliteImage {
    explicit SqliteImage(QByteArray image);

    struct Closer {
        void operator()(sqlite3* db) const;
    };
    QByteArray bytes;  // held while `db` reads it
    std::unique_ptr<sqlite3, Closer> db;
    QString problem;  // why it could not be opened; `db` is then null
};

}  // namespace kiv
