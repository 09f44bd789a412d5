/*
 * Keeps a numbered change log in temporary tables and reads it with a cursor. Each voucher row
 * that fires a trigger raises one counter and stamps its (profile, holder) pairs with the new
 * number. since() first makes sure the log exists, then compares the counter with the one it
 * remembered and collects the pairs stamped later. Reading clears nothing, so several readers on
 * one connection can share the log, each with its own cursor.
 */
#include "voucher_stock_changes.h"

#include "core/data/local/db_session.h"
#include "core/observability/debug_log.h"
#include "core/utils/state_error.h"

#include <QSet>

namespace kiv {

namespace {

// The statements that number one change and mark the pair (profile, holder) with it. Plain
// inserts only: a conflict policy of the statement that fired the trigger would override the
// trigger's own. Names inside a trigger stay unqualified (the temporary schema comes first).
QString markPair(const QString& profile, const QString& shop)
{
    // Both arguments are SQL expressions such as NEW.profile_name, not values. A null holder
    // becomes '' because `= NULL` matches no row and shop_id is NOT NULL.
    const QString where = QStringLiteral(" WHERE profile_name = %1 AND shop_id = IFNULL(%2, '')").arg(profile, shop);
    // The update stamps an existing pair; the insert then adds the pair only if it is still
    // missing, so the primary key is not violated.
    return QStringLiteral("UPDATE kiv_voucher_changes SET seq = (SELECT n FROM kiv_voucher_change_count)") + where +
           QStringLiteral("; INSERT INTO kiv_voucher_changes (profile_name, shop_id, seq) SELECT %1, IFNULL(%2, ''), n "
                          "FROM kiv_voucher_change_count WHERE NOT EXISTS (SELECT 1 FROM kiv_voucher_changes")
               .arg(profile, shop) +
           where + QStringLiteral("); ");
}

// Has to run before markPair(), which copies n into seq.
const QString kCount = QStringLiteral("UPDATE kiv_voucher_change_count SET n = n + 1; ");

// Creates the log and its triggers where they are missing; whether they were.
bool ensureLog(DbSession& s)
{
    const std::int64_t present =
        s.selectValue(QStringLiteral("SELECT COUNT(*) FROM temp.sqlite_master WHERE name IN ('kiv_voucher_changes', "
                                     "'kiv_voucher_change_count', 'kiv_voucher_changes_ins', 'kiv_voucher_changes_upd', "
                                     "'kiv_voucher_changes_del')"))
            .toInt();
    // False tells since() that no trigger was missing, so the numbers can be relied on. An
    // incomplete set is filled in below and reported as new.
    if (present == 5)
        return false;
    s.customStatement(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS kiv_voucher_changes (profile_name TEXT NOT NULL, "
                                     "shop_id TEXT NOT NULL, seq INTEGER NOT NULL, PRIMARY KEY (profile_name, shop_id))"));
    s.customStatement(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS kiv_voucher_change_count (n INTEGER NOT NULL)"));
    // Adds the single counter row only when there is none, so a surviving counter keeps its
    // number.
    s.customStatement(QStringLiteral("INSERT INTO temp.kiv_voucher_change_count (n) SELECT 0 WHERE NOT EXISTS "
                                     "(SELECT 1 FROM temp.kiv_voucher_change_count)"));
    s.customStatement(QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS kiv_voucher_changes_ins AFTER INSERT ON main.vouchers BEGIN ") +
                      kCount + markPair(QStringLiteral("NEW.profile_name"), QStringLiteral("NEW.assigned_shop_id")) +
                      QStringLiteral("END"));
    // Writes to other columns, such as sync_pending, do not fire this. Handing a card of profile P
    // to shop S at n = 5 stamps both (P, '') and (P, S) with 5.
    s.customStatement(
        QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS kiv_voucher_changes_upd AFTER UPDATE OF profile_name, status, "
                       "assigned_shop_id, tenant_id ON main.vouchers BEGIN ") +
        kCount + markPair(QStringLiteral("OLD.profile_name"), QStringLiteral("OLD.assigned_shop_id")) +
        markPair(QStringLiteral("NEW.profile_name"), QStringLiteral("NEW.assigned_shop_id")) + QStringLiteral("END"));
    s.customStatement(QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS kiv_voucher_changes_del AFTER DELETE ON main.vouchers BEGIN ") +
                      kCount + markPair(QStringLiteral("OLD.profile_name"), QStringLiteral("OLD.assigned_shop_id")) +
                      QStringLiteral("END"));
    return true;
}

}  // namespace

std::optional<VoucherStockChanges::Touched> VoucherStockChanges::since(DbSession& s)
{
    bool logged = false;
    try {
        logged = !ensureLog(s);
    } catch (...) {
        logLine(QStringLiteral("Database"),
                QStringLiteral("Card stock change log unavailable: ") + exceptionText(std::current_exception()));
        // The cursor stays as it was, and the caller falls back to a full read.
        return std::nullopt;
    }
    const ConnectionStamp stamp = ConnectionStamp::of(s);
    const std::int64_t count = s.selectValue(QStringLiteral("SELECT n FROM temp.kiv_voucher_change_count")).toInt();
    // A counter below the cursor means the log was started afresh, so the old cursor no longer
    // fits it.
    const bool whole = !logged || !m_started || stamp != m_stamp || count < m_cursor;
    const std::int64_t cursor = m_cursor;
    // Stored even when the answer is a full read, so that the next call reports only later
    // changes.
    m_started = true;
    m_stamp = stamp;
    m_cursor = count;
    if (whole)
        return std::nullopt;
    Touched touched;
    // An empty result means nothing changed, unlike std::nullopt, which asks for a full read.
    if (count == cursor)
        return touched;
    // Pairs are unique but their halves are not: (P, ''), (P, S) and (Q, S) must give the profiles
    // P and Q and the holders '' and S once each.
    QSet<QString> profiles;
    QSet<QString> shops;
    for (const SqlRow& row : s.customSelect(
             QStringLiteral("SELECT profile_name, shop_id FROM temp.kiv_voucher_changes WHERE seq > ?"), {cursor})) {
        const QString profile = row.at(0).toText();
        const QString shop = row.at(1).toText();
        if (!profiles.contains(profile)) {
            profiles.insert(profile);
            touched.profiles.push_back(profile);
        }
        if (!shops.contains(shop)) {
            shops.insert(shop);
            touched.shops.push_back(shop);
        }
    }
    return touched;
}

}  // namespace kiv
