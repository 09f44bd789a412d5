#include "sqlite_image.h"

#include <sqlite3.h>

namespace kiv {

namespace {

constexpr qsizetype kSlack = 1024;

}  // namespace

void SqliteImage::Closer::operator()(sqlite3* db) const
{
    sqlite3_close_v2(db);
}

SqliteImage::SqliteImage(QByteArray image) : bytes(std::move(image))
{
    const qsizetype size = bytes.size();
    // One copy at most: a buffer shared with the caller is copied once here, an owned one with
    // room to spare is not.
    bytes.reserve(size + kSlack);
    bytes.append(QByteArray(kSlack, '\0'));
    for (const qsizetype at : {18, 19})
        if (size > at && bytes.at(at) == 2)
            bytes[at] = 1;
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE, nullptr);
    db.reset(raw);
    int loaded = opened;
    if (opened == SQLITE_OK)
        loaded = sqlite3_deserialize(raw, "main", reinterpret_cast<unsigned char*>(bytes.data()), size,
                                     bytes.size(), SQLITE_DESERIALIZE_READONLY);
    if (loaded != SQLITE_OK) {
        problem = QStringLiteral("not a database: ") +
                  QString::fromUtf8(raw ? sqlite3_errmsg(raw) : sqlite3_errstr(loaded));
        db.reset();
    }
}

}  // namespace kiv
