#pragma once
// Helpers of the shop, ledger and vending store tests: shops in one line, and a snapshot of
// whole tables to show that a failed operation changed nothing.

#include "card_store_helpers.h"

#include "core/data/local/tables/shops_table.h"

#include <QMap>
#include <QSignalSpy>
#include <QTest>

namespace kiv::test {

inline void addShop(AppDatabase& db, const QString& id, const QString& name = {}, bool archived = false)
{
    ShopsCompanion row = ShopsCompanion::insert(id, name.isEmpty() ? QStringLiteral("Shop ") + id : name);
    row.isArchived = archived;
    runJob(db, [row](DbSession& s) { s.insert(row); });
}

// table → every row as text, in rowid order.
inline QMap<QString, QStringList> snapshot(AppDatabase& db, const QStringList& tables)
{
    QMap<QString, QStringList> rows;
    for (const QString& table : tables)
        rows[table] = rowTexts(db, QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" ORDER BY rowid"));
    return rows;
}

// Runs the event loop until `done()` holds (10 s at most).
template <typename Pred>
bool waitUntil(Pred done)
{
    return QTest::qWaitFor(done, 10000);
}

}  // namespace kiv::test
