#include "shop_ledger_reader.h"

#include "core/data/local/db_session.h"
#include "core/data/local/finance_database.h"
#include "core/data/local/sql_in_list.h"
#include "core/data/local/watched_query.h"
#include "core/observability/debug_log.h"
#include "core/repositories/sql_clients_repository.h"
#include "core/utils/state_error.h"

#include <QSet>

#include <algorithm>

namespace kiv {

namespace {

const QString kLog = QStringLiteral("kiv_ledger_changes");

// Creates the log and its triggers where they are missing (a new connection, or a rebuilt
// ledger table took its triggers with it). Whether they were missing. Names inside a trigger
// stay unqualified (the temporary schema comes first).
bool ensureLog(DbSession& s)
{
    const std::int64_t present =
        s.selectValue(QStringLiteral("SELECT COUNT(*) FROM temp.sqlite_master WHERE name IN ('kiv_ledger_changes', "
                                     "'kiv_ledger_changes_ins', 'kiv_ledger_changes_upd', 'kiv_ledger_changes_del')"))
            .toInt();
    if (present == 4)
        return false;
    s.customStatement(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS kiv_ledger_changes (seq INTEGER PRIMARY KEY "
                                     "AUTOINCREMENT, shop_id TEXT)"));
    s.customStatement(QStringLiteral(
        "CREATE TEMP TRIGGER IF NOT EXISTS kiv_ledger_changes_ins AFTER INSERT ON main.shop_transactions_table "
        "BEGIN INSERT INTO kiv_ledger_changes (shop_id) VALUES (NEW.shop_id); END"));
    s.customStatement(QStringLiteral(
        "CREATE TEMP TRIGGER IF NOT EXISTS kiv_ledger_changes_upd AFTER UPDATE ON main.shop_transactions_table "
        "BEGIN INSERT INTO kiv_ledger_changes (shop_id) VALUES (OLD.shop_id); "
        "INSERT INTO kiv_ledger_changes (shop_id) SELECT NEW.shop_id WHERE NEW.shop_id IS NOT OLD.shop_id; END"));
    s.customStatement(QStringLiteral(
        "CREATE TEMP TRIGGER IF NOT EXISTS kiv_ledger_changes_del AFTER DELETE ON main.shop_transactions_table "
        "BEGIN INSERT INTO kiv_ledger_changes (shop_id) VALUES (OLD.shop_id); END"));
    return true;
}

std::vector<ShopTransaction> mapped(const std::vector<ShopTransactionRecord>& rows)
{
    return mapRows<ShopTransaction>(rows, &SqlClientsRepository::transactionFromRecord);
}

}  // namespace

SharedShopLedger ShopLedgerReader::read(DbSession& s)
{
    bool logged = false;
    try {
        logged = !ensureLog(s);
    } catch (...) {
        // Without a log every read is a whole one.
        logLine(QStringLiteral("Database"), QStringLiteral("Ledger change log unavailable: ") +
                                                exceptionText(std::current_exception()));
    }
    // Another connection's commit or a schema change is not in the log this reader knows.
    const ConnectionStamp stamp = ConnectionStamp::of(s);
    std::int64_t first = 0;
    std::int64_t last = 0;
    if (logged) {
        const std::vector<SqlRow> bounds = s.customSelect(QStringLiteral(
            "SELECT IFNULL(MIN(seq), 0) AS first, IFNULL(MAX(seq), 0) AS last FROM temp.kiv_ledger_changes"));
        first = bounds.front().get<std::int64_t>(QStringLiteral("first"));
        last = bounds.front().get<std::int64_t>(QStringLiteral("last"));
    }
    const bool pruned = last > m_cursor && first > m_cursor + 1;
    const bool wholeNeeded = !logged || !m_ledger || stamp != m_stamp || last < m_cursor || pruned;
    m_stamp = stamp;
    if (wholeNeeded) {
        m_cursor = last;
        m_ledger = readWhole(s);
        m_lastRead = Read::whole;
    } else if (last <= m_cursor) {
        m_lastRead = Read::unchanged;
    } else {
        std::vector<QString> shops;
        bool unnamed = false;
        for (const SqlRow& row : s.customSelect(
                 QStringLiteral("SELECT DISTINCT shop_id FROM temp.kiv_ledger_changes WHERE seq > ?"), {m_cursor})) {
            const SqlValue& id = row[QStringLiteral("shop_id")];
            if (id.isNull())
                unnamed = true;
            else
                shops.push_back(id.toText());
        }
        m_cursor = last;
        if (unnamed || shops.size() > kMaxShopsRead) {
            m_ledger = readWhole(s);
            m_lastRead = Read::whole;
        } else {
            m_ledger = readShops(s, shops);
            m_lastRead = Read::shops;
        }
    }
    if (logged && last > kKeptChanges)
        s.customStatement(QStringLiteral("DELETE FROM temp.kiv_ledger_changes WHERE seq <= ?"), {last - kKeptChanges});
    return m_ledger;
}

SharedShopLedger ShopLedgerReader::readWhole(DbSession& s)
{
    return std::make_shared<const ShopLedger>(mapped(FinanceDatabase::getShopTransactions(s)));
}

SharedShopLedger ShopLedgerReader::readShops(DbSession& s, const std::vector<QString>& shopIds)
{
    // The changed shops' entries as stored now, newest first.
    std::vector<ShopTransaction> fresh;
    forEachSqlChunk(shopIds, [&](std::span<const QString> chunk) {
        std::vector<ShopTransaction> part = mapped(s.select<ShopTransactionRecord>(
            QStringLiteral("SELECT * FROM shop_transactions_table WHERE shop_id IN (") + sqlPlaceholders(chunk.size()) +
                QStringLiteral(") ORDER BY date DESC"),
            sqlInArgs(chunk)));
        std::move(part.begin(), part.end(), std::back_inserter(fresh));
    });
    std::vector<LocalStamp> freshStamps;
    freshStamps.reserve(fresh.size());
    for (const ShopTransaction& t : fresh)
        freshStamps.push_back(LocalStamp::of(t.date));
    std::vector<std::size_t> order(fresh.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return freshStamps[a].epochMs > freshStamps[b].epochMs; });

    // The other entries stay as they were: an entry of a changed shop, or one whose id was
    // stored again under another shop, is replaced by what was read.
    // A changed shop is told by its slot in the old index: no string lookup per kept entry.
    const ShopLedgerIndex& oldIndex = m_ledger->index();
    std::vector<char> changed(oldIndex.shopIds().size(), 0);
    for (const QString& id : shopIds)
        if (const int slot = oldIndex.shopIndex(id); slot >= 0)
            changed[std::size_t(slot)] = 1;
    const std::vector<ShopTransaction>& old = m_ledger->transactions();
    const std::vector<ShopLedgerIndex::Entry>& oldEntries = oldIndex.entries();
    // Only a fresh id that its changed shop did not hold before can be one stored again from
    // an unchanged shop (ids are unique in the table). After a sale that is the sale alone, so
    // the kept entries are compared with a few ids instead of each being hashed.
    QSet<QString> heldByChanged;
    for (std::size_t i = 0; i < old.size(); ++i)
        if (changed[std::size_t(oldEntries[i].shop)])
            heldByChanged.insert(old[i].id);
    std::vector<QString> movable;
    for (const ShopTransaction& t : fresh)
        if (!heldByChanged.contains(t.id))
            movable.push_back(t.id);
    constexpr std::size_t kComparedOneByOne = 8;
    QSet<QString> movableSet;
    if (movable.size() > kComparedOneByOne)
        movableSet = QSet<QString>(movable.begin(), movable.end());
    const auto storedAgain = [&](const QString& id) {
        if (movable.size() > kComparedOneByOne)
            return movableSet.contains(id);
        return std::find(movable.begin(), movable.end(), id) != movable.end();
    };

    std::vector<ShopTransaction> merged;
    std::vector<LocalStamp> stamps;
    merged.reserve(old.size() + fresh.size());
    stamps.reserve(old.size() + fresh.size());
    std::size_t next = 0;
    auto takeFreshUntil = [&](const std::int64_t* epochMs) {
        // Newest first; of two entries at the same instant the kept one comes first.
        while (next < order.size() && (!epochMs || freshStamps[order[next]].epochMs > *epochMs)) {
            merged.push_back(std::move(fresh[order[next]]));
            stamps.push_back(freshStamps[order[next]]);
            ++next;
        }
    };
    for (std::size_t i = 0; i < old.size(); ++i) {
        if (changed[std::size_t(oldEntries[i].shop)] || storedAgain(old[i].id))
            continue;
        takeFreshUntil(&oldEntries[i].at.epochMs);
        merged.push_back(old[i]);
        stamps.push_back(oldEntries[i].at);
    }
    takeFreshUntil(nullptr);
    return std::make_shared<const ShopLedger>(std::move(merged), stamps);
}

}  // namespace kiv
