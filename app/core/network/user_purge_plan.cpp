/*
 * Holds the pure list and message helpers of a bulk user removal: names lose their repeats, ids
 * are cut into chunks, and failures get their wording.
 */
#include "user_purge_plan.h"

#include <QSet>

namespace kiv {

int UserPurgePlan::chunkSizeOf(int requested) { return requested < 1 ? kDefaultChunkSize : requested; }

QStringList UserPurgePlan::distinctNames(const QStringList& names)
{
    QStringList out;
    QSet<QString> seen;
    for (const QString& name : names)
        if (!seen.contains(name)) {
            // The set answers whether a name was seen, while the list keeps the order of first
            // appearance: b, a, b gives b, a.
            seen.insert(name);
            out << name;
        }
    return out;
}

QList<QStringList> UserPurgePlan::chunks(const QStringList& ids, int chunkSize)
{
    // The size is at least 1 from here on; a step of 0 would keep the loop below from ever ending.
    const int size = chunkSizeOf(chunkSize);
    QList<QStringList> out;
    // 120 ids with size 50 start at 0, 50 and 100 and give chunks of 50, 50 and 20, as mid() stops
    // at the end. No ids give no chunks.
    for (qsizetype start = 0; start < ids.size(); start += size)
        out << ids.mid(start, size);
    return out;
}

QString UserPurgePlan::nameMismatchMessage(qsizetype nameCount, const QString& engine)
{
    return QStringLiteral("None of the ") + QString::number(nameCount) +
           QStringLiteral(" target username(s) were found on the router (") + engine + QStringLiteral(" engine).");
}

QString UserPurgePlan::chunkFailedMessage(int chunkNumber, const QString& id)
{
    return QStringLiteral("Router GC failed at chunk ") + QString::number(chunkNumber) + QStringLiteral(" (id=") + id +
           QStringLiteral("): Unable to delete item on router. Local database NOT wiped.");
}

}  // namespace kiv
