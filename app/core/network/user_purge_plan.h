#pragma once
// The shape of a bulk removal of card users by name, shared by both router clients: up to five
// names are looked up one by one, more through one read of the whole user list; the ids found
// are removed in chunks, and a chunk the router refuses is retried one id at a time.

#include <QList>
#include <QString>
#include <QStringList>

namespace kiv {

class UserPurgePlan {
public:
    static constexpr int kDefaultChunkSize = 50;
    // Up to this many names are looked up one by one.
    static constexpr int kLookupEachUpTo = 5;

    // The chunk size asked for, or 50 when it is below 1.
    static int chunkSizeOf(int requested);
    // The names in the order given, each once.
    static QStringList distinctNames(const QStringList& names);
    // The ids cut into chunks of chunkSizeOf(chunkSize), in order.
    static QList<QStringList> chunks(const QStringList& ids, int chunkSize);

    // "NAME_MISMATCH": none of the names exists on the router (count includes repeats).
    static QString nameMismatchMessage(qsizetype nameCount, const QString& engine);
    // "CHUNK_ERR": chunkNumber counts from 1.
    static QString chunkFailedMessage(int chunkNumber, const QString& id);
};

}  // namespace kiv
