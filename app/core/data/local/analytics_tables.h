#pragma once
// The four raw analytics tables and their creation: each runs its CREATE statements (table,
// then indexes) only while the database's flag for it is false, and sets the flag once all of
// them succeeded, so a failed creation is tried again by the next caller.

#include <QCoro/QCoroTask>
#include <QStringList>

namespace kiv {

class AppDatabase;

enum class AnalyticsTable { modemSnapshots, dailyUniqueUsers, sessionCompletions, apMacRegistry };

const QStringList& analyticsCreateStatements(AnalyticsTable table);

// Runs on the UI thread (the flags live there); the statements run on the database thread.
QCoro::Task<void> ensureAnalyticsTable(AppDatabase* db, AnalyticsTable table);

}  // namespace kiv
