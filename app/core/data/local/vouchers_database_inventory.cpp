// Card stock, shop holdings, picks for sales and returns, scanned ranges and the cleaner's reads.

#include "vouchers_database.h"

#include "core/data/local/app_database.h"
#include "core/data/local/sql_in_list.h"
#include "core/data/local/voucher_stock_changes.h"
#include "core/data/local/watched_query.h"

#include <QSet>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace kiv {

namespace {

// Answers questions about card stock: totals per profile and per shop, card ids to sell or take
// back, cards in a scanned number range, and the cleaner's filtered lists. It only reads, so a
// pick reserves nothing and the caller has to change the cards itself. The session forms hold the
// SQL and the task forms run them through m_db. The watchers for all profiles and all shops keep
// their last result and patch it through the helpers below, so a helper must count exactly the
// cards that the matching full read counts.
const QString kDatabaseInventoryVouchers = QStringLiteral("vouchers");

// Leaves out the online vending pool and keeps cards that no shop holds.
#define KIV_NOT_ONLINE_HUB "IFNULL(assigned_shop_id, '') != 'SYS_ONLINE_HUB'"

// Needs a query with a column named id, and keeps the query's row order, on which the picks rely.
std::vector<std::int64_t> ids(DbSession& s, const QString& sql, const SqlArgs& args)
{
    std::vector<std::int64_t> result;
    for (const SqlRow& row : s.customSelect(sql, args))
        result.push_back(row.get<std::int64_t>(QStringLiteral("id")));
    return result;
}

std::int64_t countOf(DbSession& s, const QString& sql, const SqlArgs& args)
{
    // NULL becomes 0, so callers need no case of their own for a missing value.
    const SqlValue cnt = s.selectValue(sql, args);
    return cnt.isNull() ? 0 : cnt.toInt();
}

// More touched profiles or shops than this read everything again.
constexpr std::size_t kMaxTouchedRead = 100;

// The stock rows of these profiles, as getGlobalInventory reads them. The "+" keeps SQLite on
// the profile's index: without statistics it would scan every card of the tenant instead.
std::vector<GlobalStockRow> globalInventoryOf(DbSession& s, const std::vector<QString>& profiles)
{
    // The rows come chunk by chunk in no promised order; mergedGlobalInventory sorts them. A
    // profile without remaining cards yields no row at all.
    std::vector<GlobalStockRow> stock;
    // Chunks can simply be appended because the names are distinct: each profile falls into one
    // chunk, and its GROUP BY row is already the complete total.
    forEachSqlChunk(profiles, [&](std::span<const QString> chunk) {
        const auto rows = s.customSelect(
            QStringLiteral("SELECT profile_name, COUNT(*) AS total, SUM(CASE WHEN status = 0 THEN 1 ELSE 0 END) AS available, "
                           "SUM(CASE WHEN status = 1 THEN 1 ELSE 0 END) AS with_shop, SUM(CASE WHEN status = 2 THEN 1 ELSE 0 "
                           "END) AS used FROM vouchers WHERE +tenant_id = ? AND " KIV_NOT_ONLINE_HUB " AND profile_name IN (") +
                sqlPlaceholders(chunk.size()) + QStringLiteral(") GROUP BY profile_name"),
            sqlInArgs(chunk, {defaultTenantId()}));
        for (const SqlRow& row : rows)
            stock.push_back({row.get<QString>(QStringLiteral("profile_name")), row.get<std::int64_t>(QStringLiteral("total")),
                             row.get<std::int64_t>(QStringLiteral("available")),
                             row.get<std::int64_t>(QStringLiteral("with_shop")),
                             row.get<std::int64_t>(QStringLiteral("used"))});
    });
    return stock;
}

// The previous stock with the touched profiles read again, in the stored text order.
std::vector<GlobalStockRow> mergedGlobalInventory(DbSession& s, const std::vector<GlobalStockRow>& previous,
                                                  const std::vector<QString>& profiles)
{
    // A set, because each previous row is tested against it below.
    const QSet<QString> touched(profiles.begin(), profiles.end());
    std::vector<GlobalStockRow> stock = globalInventoryOf(s, profiles);
    // Old rows of touched profiles are dropped even when the new read returned nothing for them.
    // That is how a profile disappears once its last card is gone.
    for (const GlobalStockRow& row : previous)
        if (!touched.contains(row.profileName))
            stock.push_back(row);
    // SQLite orders text by its UTF-8 bytes.
    std::vector<std::pair<QByteArray, GlobalStockRow>> keyed;
    keyed.reserve(stock.size());
    // toUtf8 has finished before emplace_back moves the row, so the key is built from a name that
    // is still intact.
    for (GlobalStockRow& row : stock)
        keyed.emplace_back(row.profileName.toUtf8(), std::move(row));
    // QString would compare UTF-16 units and put U+1F600 (first unit D83D) before U+FF21. In UTF-8
    // they start with F0 and EF, so the order is reversed, as in the ORDER BY of
    // getGlobalInventory. Keys do not repeat, so the sort need not be stable.
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    stock.clear();
    for (auto& [key, row] : keyed)
        stock.push_back(std::move(row));
    return stock;
}

// The previous holdings with the touched shops read again (on the holder's index, see above).
ShopHoldingsByShop mergedShopInventories(DbSession& s, ShopHoldingsByShop holdings, const std::vector<QString>& shops)
{
    // The old entries must go first, because the read below only writes pairs that still exist. If
    // a shop held A: 3 and B: 1 and gave back its B card, the query returns only A, and B: 1 would
    // otherwise stay.
    for (const QString& shop : shops)
        holdings.erase(shop);
    forEachSqlChunk(shops, [&](std::span<const QString> chunk) {
        // The IN list also rules out cards without a shop, so the IS NOT NULL of
        // getAllShopInventories is not needed.
        const auto rows = s.customSelect(
            QStringLiteral("SELECT assigned_shop_id, profile_name, COUNT(*) AS cnt FROM vouchers WHERE assigned_shop_id IN (") +
                sqlPlaceholders(chunk.size()) +
                QStringLiteral(") AND +status = 1 AND +tenant_id = ? GROUP BY assigned_shop_id, profile_name"),
            [&] {
                // Here the IN list comes before the tenant in the SQL, so the tenant is added
                // behind the names and not in front of them as in the other chunked reads.
                SqlArgs args = sqlInArgs(chunk);
                args.emplace_back(defaultTenantId());
                return args;
            }());
        for (const SqlRow& row : rows)
            holdings[row.get<QString>(QStringLiteral("assigned_shop_id"))][row.get<QString>(QStringLiteral("profile_name"))] =
                row.get<std::int64_t>(QStringLiteral("cnt"));
    });
    return holdings;
}

QStringList texts(DbSession& s, const QString& sql, const SqlArgs& args)
{
    QStringList result;
    // Takes the first column by position, so the query may name it as it likes.
    for (const SqlRow& row : s.customSelect(sql, args))
        result << row.at(0).toText();
    return result;
}

// The cleaner's filter clause and its values.
QString filterClause(const VoucherFilter& filter, SqlArgs& args)
{
    // Each condition is added together with its value, so args stays in the order of the question
    // marks. Callers may append further values, but only for placeholders that follow this clause.
    QString clause = QStringLiteral("WHERE tenant_id = ?   AND " KIV_NOT_ONLINE_HUB);
    args.emplace_back(defaultTenantId());
    // An unset option means no restriction. An option that holds an empty string still filters,
    // for cards whose profile name is empty.
    if (filter.profileName) {
        clause += QStringLiteral(" AND profile_name = ?");
        args.emplace_back(*filter.profileName);
    }
    if (filter.batchId) {
        clause += QStringLiteral(" AND batch_id = ?");
        args.emplace_back(*filter.batchId);
    }
    if (filter.generatedBefore) {
        // The bound is exclusive: a card generated at exactly this time is left out.
        clause += QStringLiteral(" AND generated_at < ?");
        args.emplace_back(*filter.generatedBefore);
    }
    return clause;
}

}  // namespace

nlohmann::ordered_json GlobalStockRow::toJson() const
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["profileName"] = profileName.toStdString();
    json["total"] = total;
    json["available"] = available;
    json["withShop"] = withShop;
    json["used"] = used;
    return json;
}

// ---- counts and stock ----

std::int64_t VouchersDatabase::countActiveVouchers(DbSession& s)
{
    // Counts cards of the online pool too, so the result can be higher than available plus
    // with_shop summed over getGlobalInventory.
    return countOf(s, QStringLiteral("SELECT COUNT(*) AS cnt FROM vouchers WHERE status IN (0, 1) AND tenant_id = ?"),
                 {defaultTenantId()});
}

QCoro::Task<std::int64_t> VouchersDatabase::countActiveVouchers()
{
    // The job captures nothing, not even this object, and reaches the data only through the
    // session it is given.
    return m_db.run([](DbSession& s) { return VouchersDatabase::countActiveVouchers(s); });
}

StockAggregate VouchersDatabase::getInventoryAggregates(DbSession& s)
{
    StockAggregate stock;
    // Pairs without cards produce no row, so a reader has to take a missing status as zero.
    const auto rows = s.customSelect(QStringLiteral("SELECT profile_name, status, COUNT(*) AS cnt FROM vouchers "
                                                    "WHERE tenant_id = ?   AND " KIV_NOT_ONLINE_HUB " "
                                                    "GROUP BY profile_name, status"),
                                     {defaultTenantId()});
    for (const SqlRow& row : rows)
        stock[row.get<QString>(QStringLiteral("profile_name"))][row.get<std::int64_t>(QStringLiteral("status"))] =
            row.get<std::int64_t>(QStringLiteral("cnt"));
    return stock;
}

QCoro::Task<StockAggregate> VouchersDatabase::getInventoryAggregates()
{
    return m_db.run([](DbSession& s) { return VouchersDatabase::getInventoryAggregates(s); });
}

std::vector<GlobalStockRow> VouchersDatabase::getGlobalInventory(DbSession& s)
{
    // total counts every status, the sums only 0, 1 and 2. Cards with statuses 0, 0, 1, 2 and 3
    // give total 5, available 2, with_shop 1 and used 1, so the parts need not add up to the
    // total.
    const auto rows = s.customSelect(QStringLiteral("SELECT\n"
                                                    "  profile_name,\n"
                                                    "  COUNT(*) AS total,\n"
                                                    "  SUM(CASE WHEN status = 0 THEN 1 ELSE 0 END) AS available,\n"
                                                    "  SUM(CASE WHEN status = 1 THEN 1 ELSE 0 END) AS with_shop,\n"
                                                    "  SUM(CASE WHEN status = 2 THEN 1 ELSE 0 END) AS used\n"
                                                    "FROM vouchers\n"
                                                    "WHERE tenant_id = ?\n"
                                                    "  AND " KIV_NOT_ONLINE_HUB "\n"
                                                    "GROUP BY profile_name\n"
                                                    "ORDER BY profile_name ASC"),
                                     {defaultTenantId()});
    std::vector<GlobalStockRow> stock;
    stock.reserve(rows.size());
    for (const SqlRow& row : rows)
        stock.push_back({row.get<QString>(QStringLiteral("profile_name")), row.get<std::int64_t>(QStringLiteral("total")),
                         row.get<std::int64_t>(QStringLiteral("available")),
                         row.get<std::int64_t>(QStringLiteral("with_shop")),
                         row.get<std::int64_t>(QStringLiteral("used"))});
    return stock;
}

WatchedQuery<std::vector<GlobalStockRow>>* VouchersDatabase::watchGlobalInventory(QObject* parent)
{
    // After a change only the touched profiles are read again.
    struct State {
        // Lives as long as the query's callable, whose copies share it through the pointer. Both
        // members belong together: the changes reported next are applied to the stock in last.
        VoucherStockChanges changes;
        std::vector<GlobalStockRow> last;
    };
    return new WatchedQuery<std::vector<GlobalStockRow>>(
        m_db, {kDatabaseInventoryVouchers},
        [state = std::make_shared<State>()](DbSession& s) {
            // No value means the changes cannot be narrowed down, and everything is read. The
            // first run depends on this: last is still empty then, and merging into it would show
            // only the touched profiles.
            const std::optional<VoucherStockChanges::Touched> touched = state->changes.since(s);
            // 100 touched profiles are still merged, 101 lead to a full read. If there were
            // changes but none touched a profile, last is returned as it is, without a query.
            if (!touched || touched->profiles.size() > kMaxTouchedRead)
                state->last = VouchersDatabase::getGlobalInventory(s);
            else if (!touched->profiles.empty())
                state->last = mergedGlobalInventory(s, state->last, touched->profiles);
            return state->last;
        },
        parent);
}

ShopHoldingsByShop VouchersDatabase::getAllShopInventories(DbSession& s)
{
    ShopHoldingsByShop holdings;
    // The online pool is not left out here, so its cards with status 1 appear under their own shop
    // id. mergedShopInventories has to keep to the same rule.
    const auto rows = s.customSelect(
        QStringLiteral("SELECT assigned_shop_id, profile_name, COUNT(*) AS cnt FROM vouchers WHERE assigned_shop_id IS "
                       "NOT NULL AND status = 1 AND tenant_id = ? GROUP BY assigned_shop_id, profile_name ORDER BY "
                       "profile_name ASC"),
        {defaultTenantId()});
    for (const SqlRow& row : rows)
        holdings[row.get<QString>(QStringLiteral("assigned_shop_id"))][row.get<QString>(QStringLiteral("profile_name"))] =
            row.get<std::int64_t>(QStringLiteral("cnt"));
    return holdings;
}

WatchedQuery<ShopHoldingsByShop>* VouchersDatabase::watchAllShopInventories(QObject* parent)
{
    // After a change only the touched shops are read again.
    struct State {
        // Separate from the change tracker in watchGlobalInventory, so each watcher follows the
        // changes at its own pace.
        VoucherStockChanges changes;
        ShopHoldingsByShop last;
    };
    return new WatchedQuery<ShopHoldingsByShop>(
        m_db, {kDatabaseInventoryVouchers},
        [state = std::make_shared<State>()](DbSession& s) {
            const std::optional<VoucherStockChanges::Touched> touched = state->changes.since(s);
            // Only the number of touched shops decides here, however many profiles changed.
            if (!touched || touched->shops.size() > kMaxTouchedRead)
                state->last = VouchersDatabase::getAllShopInventories(s);
            else if (!touched->shops.empty())
                state->last = mergedShopInventories(s, std::move(state->last), touched->shops);
            return state->last;
        },
        parent);
}

ShopHoldings VouchersDatabase::getShopInventory(DbSession& s, const QString& shopId)
{
    ShopHoldings holdings;
    // Follows the counting rule of getAllShopInventories for a single shop. An unknown shop and
    // one without cards both give an empty result.
    const auto rows = s.customSelect(
        QStringLiteral("SELECT profile_name, COUNT(*) AS cnt FROM vouchers WHERE assigned_shop_id = ? AND status = 1 "
                       "AND tenant_id = ? GROUP BY profile_name ORDER BY profile_name ASC"),
        {shopId, defaultTenantId()});
    for (const SqlRow& row : rows)
        holdings[row.get<QString>(QStringLiteral("profile_name"))] = row.get<std::int64_t>(QStringLiteral("cnt"));
    return holdings;
}

WatchedQuery<ShopHoldings>* VouchersDatabase::watchShopInventory(QString shopId, QObject* parent)
{
    // Keeps no earlier result, unlike the two watchers above: a rerun reads just this one shop.
    return new WatchedQuery<ShopHoldings>(
        m_db, {kDatabaseInventoryVouchers},
        [shopId = std::move(shopId)](DbSession& s) { return VouchersDatabase::getShopInventory(s, shopId); }, parent);
}

// ---- picks ----

std::vector<std::int64_t> VouchersDatabase::pickVouchersForShop(DbSession& s, const QString& profileName, int count)
{
    // SQLite takes a negative LIMIT as no limit at all, so without this check a count of -1 would
    // pick every free card of the profile.
    if (count < 1)
        return {};
    // Lowest numbers go first. The result may be shorter than asked: with 30 free cards a request
    // for 50 returns 30 ids, so the caller must check the size. To pick and assign in one step,
    // call this form within the transaction that makes the change.
    return ids(s,
               QStringLiteral("SELECT id FROM vouchers WHERE status = 0 AND profile_name = ? AND tenant_id = ?   AND " KIV_NOT_ONLINE_HUB
                              " ORDER BY sequence_number ASC LIMIT ?"),
               {profileName, defaultTenantId(), count});
}

QCoro::Task<std::vector<std::int64_t>> VouchersDatabase::pickVouchersForShop(QString profileName, int count)
{
    return m_db.run([profileName = std::move(profileName), count](DbSession& s) {
        return VouchersDatabase::pickVouchersForShop(s, profileName, count);
    });
}

std::vector<std::int64_t> VouchersDatabase::pickShopCardsForReturn(DbSession& s,
                                                                   const QString& profileName,
                                                                   int count,
                                                                   const QString& shopId)
{
    // The same guard against a negative LIMIT as in pickVouchersForShop.
    if (count < 1)
        return {};
    // The shop is bound before the profile, the reverse of the parameter order. Both are QString,
    // so a swap would compile and merely find nothing.
    return ids(s,
               QStringLiteral("SELECT id FROM vouchers WHERE status = 1   AND assigned_shop_id = ?   AND profile_name = ?"
                              "   AND tenant_id = ? ORDER BY sequence_number ASC LIMIT ?"),
               {shopId, profileName, defaultTenantId(), count});
}

QCoro::Task<std::vector<std::int64_t>> VouchersDatabase::pickShopCardsForReturn(QString profileName,
                                                                                int count,
                                                                                QString shopId)
{
    return m_db.run([profileName = std::move(profileName), count, shopId = std::move(shopId)](DbSession& s) {
        return VouchersDatabase::pickShopCardsForReturn(s, profileName, count, shopId);
    });
}

// ---- scanned ranges ----

std::vector<VoucherRecord> VouchersDatabase::getAvailableCardsInRange(DbSession& s,
                                                                      const QString& batchId,
                                                                      std::int64_t from,
                                                                      std::int64_t to)
{
    // Both ends belong to the range: 101 to 150 covers 50 numbers. If from is above to, nothing
    // matches. Numbers that are sold, held by a shop or not stored are just missing from the
    // result.
    return s.select<VoucherRecord>(
        QStringLiteral("SELECT * FROM vouchers WHERE batch_id = ?   AND sequence_number BETWEEN ? AND ?   AND status = 0"
                       "   AND tenant_id = ?   AND " KIV_NOT_ONLINE_HUB " ORDER BY sequence_number ASC"),
        {batchId, from, to, defaultTenantId()});
}

QCoro::Task<std::vector<VoucherRecord>> VouchersDatabase::getAvailableCardsInRange(QString batchId,
                                                                                   std::int64_t from,
                                                                                   std::int64_t to)
{
    return m_db.run([batchId = std::move(batchId), from, to](DbSession& s) {
        return VouchersDatabase::getAvailableCardsInRange(s, batchId, from, to);
    });
}

std::vector<VoucherRecord> VouchersDatabase::getShopCardsInRange(DbSession& s,
                                                                 const QString& batchId,
                                                                 std::int64_t from,
                                                                 std::int64_t to,
                                                                 const QString& shopId)
{
    // Cards of the range that were used or belong to another shop are left out, so the size shows
    // how many this shop can still give back.
    return s.select<VoucherRecord>(
        QStringLiteral("SELECT * FROM vouchers WHERE batch_id = ?   AND sequence_number BETWEEN ? AND ?   AND status = 1"
                       "   AND assigned_shop_id = ?   AND tenant_id = ? ORDER BY sequence_number ASC"),
        {batchId, from, to, shopId, defaultTenantId()});
}

QCoro::Task<std::vector<VoucherRecord>> VouchersDatabase::getShopCardsInRange(QString batchId,
                                                                              std::int64_t from,
                                                                              std::int64_t to,
                                                                              QString shopId)
{
    return m_db.run([batchId = std::move(batchId), from, to, shopId = std::move(shopId)](DbSession& s) {
        return VouchersDatabase::getShopCardsInRange(s, batchId, from, to, shopId);
    });
}

CardRangeStats VouchersDatabase::getCardRangeStats(DbSession& s, const QString& batchId, std::int64_t from, std::int64_t to)
{
    CardRangeStats stats;
    // Every stored card of the range counts, whatever its status, so a total below to - from + 1
    // shows that some numbers are not stored. For the range 1 to 10 with all ten stored and seven
    // at status 0, the stats are 10 and 7.
    stats.total = countOf(s,
                        QStringLiteral("SELECT COUNT(*) AS cnt FROM vouchers WHERE batch_id = ? AND sequence_number "
                                       "BETWEEN ? AND ? AND tenant_id = ?"),
                        {batchId, from, to, defaultTenantId()});
    // The online pool is included here but not in getAvailableCardsInRange, so this count can be
    // higher than the number of cards returned there.
    stats.available = countOf(s,
                            QStringLiteral("SELECT COUNT(*) AS cnt FROM vouchers WHERE batch_id = ? AND sequence_number "
                                           "BETWEEN ? AND ? AND status = 0 AND tenant_id = ?"),
                            {batchId, from, to, defaultTenantId()});
    return stats;
}

QCoro::Task<CardRangeStats> VouchersDatabase::getCardRangeStats(QString batchId, std::int64_t from, std::int64_t to)
{
    return m_db.run([batchId = std::move(batchId), from, to](DbSession& s) {
        return VouchersDatabase::getCardRangeStats(s, batchId, from, to);
    });
}

QString VouchersDatabase::compactBatchId(const QString& batchId)
{
    QString compact;
    compact.reserve(batchId.size());
    // Only ASCII letters and digits stay, so "AB-12_cd" becomes "AB12cd". QChar's own letter test
    // would let accented and other scripts' letters through as well.
    for (const QChar c : batchId)
        if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
            compact += c;
    // Long ids keep their end: of 24 characters the first four are dropped. Case is kept, since
    // matchRawBatchId ignores it.
    return compact.size() > 20 ? compact.right(20) : compact;
}

QStringList VouchersDatabase::getStoredBatchIds(DbSession& s)
{
    // Cards without a batch are skipped, while those of the online pool count, so their batches
    // can be resolved too.
    return texts(s, QStringLiteral("SELECT DISTINCT batch_id FROM vouchers WHERE batch_id IS NOT NULL AND tenant_id = ?"),
                 {defaultTenantId()});
}

QCoro::Task<QStringList> VouchersDatabase::getStoredBatchIds()
{
    return m_db.run([](DbSession& s) { return VouchersDatabase::getStoredBatchIds(s); });
}

std::optional<QString> VouchersDatabase::matchRawBatchId(const QString& rawBatchId, const QStringList& stored)
{
    // Only the stored id is compacted, so rawBatchId must already be in compact form: "AB12" finds
    // the stored "ab-12", but "AB-12" finds nothing. If two ids share a compact form, for example
    // the same last 20 characters, the earlier one in the list wins.
    for (const QString& batchId : stored)
        if (compactBatchId(batchId).compare(rawBatchId, Qt::CaseInsensitive) == 0)
            return batchId;
    return std::nullopt;
}

std::optional<QString> VouchersDatabase::resolveRawBatchId(DbSession& s, const QString& rawBatchId)
{
    // The caller cannot tell a failed read from an unknown batch; both come back as no value.
    try {
        return matchRawBatchId(rawBatchId, getStoredBatchIds(s));
    } catch (const std::exception&) {
        // A failed read resolves nothing.
    }
    return std::nullopt;
}

QCoro::Task<std::optional<QString>> VouchersDatabase::resolveRawBatchId(QString rawBatchId)
{
    // A job that cannot even run (database closed) resolves nothing too.
    return [](AppDatabase& db, QString raw) -> QCoro::Task<std::optional<QString>> {
        // The await has to sit inside the try, or a failure of the job would pass it by. The
        // lambda takes its values as parameters because those live in the coroutine's frame, while
        // captures would vanish with the temporary lambda. db is only a reference, so the database
        // must outlive the task.
        try {
            co_return co_await db.run(
                [raw = std::move(raw)](DbSession& s) { return VouchersDatabase::resolveRawBatchId(s, raw); });
        } catch (const std::exception&) {
            co_return std::nullopt;
        }
    }(m_db, std::move(rawBatchId));
}

// ---- look-ups and the cleaner ----

std::vector<VoucherRecord> VouchersDatabase::getVouchersByUsernames(DbSession& s, const QStringList& usernames)
{
    // The cards do not follow the order of the names, and names without a card are simply absent.
    // Callers have to match by username, not by position.
    std::vector<VoucherRecord> cards;
    forEachSqlChunk(usernames, [&](std::span<const QString> chunk) {
        // "+tenant_id" keeps the planner on the user-name index: without statistics it would
        // take the tenant index, which matches every card, and read the whole table per chunk.
        auto rows = s.select<VoucherRecord>(QStringLiteral("SELECT * FROM vouchers WHERE +tenant_id = ? AND username IN (") +
                                                sqlPlaceholders(chunk.size()) + QLatin1Char(')'),
                                            sqlInArgs(chunk, {defaultTenantId()}));
        // The chunk's rows are a temporary, so the records are moved out and not copied.
        cards.insert(cards.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    });
    return cards;
}

QCoro::Task<std::vector<VoucherRecord>> VouchersDatabase::getVouchersByUsernames(QStringList usernames)
{
    return m_db.run([usernames = std::move(usernames)](DbSession& s) {
        return VouchersDatabase::getVouchersByUsernames(s, usernames);
    });
}

std::int64_t VouchersDatabase::countVouchersByFilter(DbSession& s, const VoucherFilter& filter)
{
    SqlArgs args;
    // The same clause as in getVouchersByFilter, so the count and the list speak of the same
    // cards. An empty filter covers all cards of the tenant outside the online pool.
    const QString clause = filterClause(filter, args);
    return countOf(s, QStringLiteral("SELECT COUNT(*) AS cnt FROM vouchers ") + clause, args);
}

QCoro::Task<std::int64_t> VouchersDatabase::countVouchersByFilter(VoucherFilter filter)
{
    return m_db.run(
        [filter = std::move(filter)](DbSession& s) { return VouchersDatabase::countVouchersByFilter(s, filter); });
}

std::vector<VoucherRecord> VouchersDatabase::getVouchersByFilter(DbSession& s, const VoucherFilter& filter)
{
    SqlArgs args;
    const QString clause = filterClause(filter, args);
    // These two values fill LIMIT and OFFSET and must come after those of the clause. The list
    // ends at 999,999 cards, a cap that countVouchersByFilter does not have.
    args.emplace_back(999999);
    args.emplace_back(0);
    // The id settles the order among cards with the same generation time, so repeated calls list
    // them alike.
    return s.select<VoucherRecord>(
        QStringLiteral("SELECT * FROM vouchers ") + clause + QStringLiteral(" ORDER BY generated_at DESC, id DESC LIMIT ? OFFSET ?"),
        args);
}

QCoro::Task<std::vector<VoucherRecord>> VouchersDatabase::getVouchersByFilter(VoucherFilter filter)
{
    return m_db.run(
        [filter = std::move(filter)](DbSession& s) { return VouchersDatabase::getVouchersByFilter(s, filter); });
}

QStringList VouchersDatabase::getDistinctBatchNames(DbSession& s, const std::optional<QString>& profileName)
{
    // Unlike getStoredBatchIds, this leaves out the online pool, so a batch found only there is
    // not offered.
    QString sql = QStringLiteral("SELECT DISTINCT batch_id FROM vouchers WHERE tenant_id = ? AND " KIV_NOT_ONLINE_HUB);
    SqlArgs args{defaultTenantId()};
    // Without a profile the batches of all profiles are listed.
    if (profileName) {
        sql += QStringLiteral(" AND profile_name = ?");
        args.emplace_back(*profileName);
    }
    return texts(s, sql + QStringLiteral(" ORDER BY batch_id ASC"), args);
}

QCoro::Task<QStringList> VouchersDatabase::getDistinctBatchNames(std::optional<QString> profileName)
{
    return m_db.run([profileName = std::move(profileName)](DbSession& s) {
        return VouchersDatabase::getDistinctBatchNames(s, profileName);
    });
}

QStringList VouchersDatabase::getDistinctProfileNames(DbSession& s, bool excludeOnlineHub)
{
    // Each piece ends in a space, so the text stays valid SQL with or without the middle
    // condition. That condition holds no placeholder, so the single bound value fits both forms.
    return texts(s,
                 QStringLiteral("SELECT DISTINCT profile_name FROM vouchers WHERE tenant_id = ? ") +
                     (excludeOnlineHub ? QStringLiteral("AND " KIV_NOT_ONLINE_HUB " ") : QString()) +
                     QStringLiteral("ORDER BY profile_name ASC"),
                 {defaultTenantId()});
}

QCoro::Task<QStringList> VouchersDatabase::getDistinctProfileNames(bool excludeOnlineHub)
{
    return m_db.run(
        [excludeOnlineHub](DbSession& s) { return VouchersDatabase::getDistinctProfileNames(s, excludeOnlineHub); });
}

bool VouchersDatabase::hasCardsOfProfile(DbSession& s, const QString& profileName)
{
    // EXISTS stops at the first match and gives 1 or 0, which is cheaper than counting all cards.
    // Status and shop play no part: a single used card, or one in the online pool, is enough for
    // true.
    return countOf(s,
                   QStringLiteral("SELECT EXISTS(SELECT 1 FROM vouchers WHERE profile_name = ? AND tenant_id = ?) AS cnt"),
                   {profileName, defaultTenantId()}) > 0;
}

QCoro::Task<bool> VouchersDatabase::hasCardsOfProfile(QString profileName)
{
    return m_db.run([profileName = std::move(profileName)](DbSession& s) {
        return VouchersDatabase::hasCardsOfProfile(s, profileName);
    });
}

}  // namespace kiv
