#pragma once
// What a restore would replace and with what: the live database's figures (size, cards, shops,
// last sale) and a candidate's (a database file checked as the restore checks it, or a JSON
// payload's rows per table), read before anything is touched so that the user confirms with
// both in view.

#include "features/backups/services/kiv_backup_payload.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace kiv {

class AppDatabase;

struct DatabaseFigures {
    qint64 bytes = 0;
    qint64 cards = 0;
    qint64 shops = 0;
    std::optional<QDateTime> lastSale;  // local time
};

// Read on the database's reader; the size is the database file's.
QCoro::Task<DatabaseFigures> liveDatabaseFigures(AppDatabase& db, QString databaseFile);

struct DatabaseCandidate {
    QString problem;  // why the restore would refuse it; empty when it would not
    DatabaseFigures figures;
};
// The database file at `path`, opened read-only as immutable. Worker-safe.
DatabaseCandidate inspectDatabaseFile(const QString& path);
// A database held in memory, checked in place (nothing written to disk). Worker-safe.
DatabaseCandidate inspectDatabaseBytes(QByteArray bytes);

// Payload key and row count, in the restore's table order, for the keys that hold rows.
std::vector<std::pair<QString, qint64>> payloadRowsPerTable(const KivBackupPayload& payload);

}  // namespace kiv
