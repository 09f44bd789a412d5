#pragma once
// Helpers of the card, job and audit store tests: cards built in one line, rows read back in
// their raw stored form, and a trace of the statements a job sends to SQLite.

#include "local_data_helpers.h"

#include "core/data/local/tables/vouchers_table.h"
#include "core/data/local/vouchers_database.h"

#include <sqlite3.h>

#include <QMutex>
#include <QString>
#include <QStringList>

#include <memory>
#include <ostream>
#include <optional>

// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace kiv::test {

struct CardSpec {
    QString username;
    QString batchId = QStringLiteral("B1");
    QString profileName = QStringLiteral("Gold");
    std::int64_t status = 0;
    std::optional<std::int64_t> sequenceNumber;
    std::optional<QString> shopId;
    bool purged = false;
    std::optional<std::int64_t> generatedAt;   // seconds; the insertion time when absent
    std::optional<std::int64_t> lastSyncedAt;  // seconds
    QString tenantId;                          // the column default when empty
};

inline VouchersCompanion cardRow(const CardSpec& c)
{
    VouchersCompanion row = VouchersCompanion::insert(c.batchId, c.username, QStringLiteral("hash-") + c.username, c.profileName);
    row.status = c.status;
    if (c.sequenceNumber)
        row.sequenceNumber = c.sequenceNumber;
    if (c.shopId)
        row.assignedShopId = c.shopId;
    if (c.purged)
        row.purgedFromRouter = true;
    if (c.generatedAt)
        row.generatedAt = fromEpochSeconds(*c.generatedAt);
    if (c.lastSyncedAt)
        row.lastSyncedAt = fromEpochSeconds(*c.lastSyncedAt);
    if (!c.tenantId.isEmpty())
        row.tenantId = c.tenantId;
    return row;
}

inline void addCards(AppDatabase& db, const std::vector<CardSpec>& cards)
{
    std::vector<VouchersCompanion> rows;
    for (const CardSpec& c : cards)
        rows.push_back(cardRow(c));
    runJob(db, [rows](DbSession& s) { s.insertAll(rows); });
}

// Cards "<prefix>1" … "<prefix>n" of one batch and profile, numbered 1 … n.
inline std::vector<CardSpec> cardRun(const QString& prefix, int n, CardSpec base = {})
{
    std::vector<CardSpec> cards;
    for (int i = 1; i <= n; ++i) {
        CardSpec c = base;
        c.username = prefix + QString::number(i);
        c.sequenceNumber = i;
        cards.push_back(c);
    }
    return cards;
}

inline std::int64_t countRows(AppDatabase& db, const QString& table, const QString& where = {}, SqlArgs args = {})
{
    const QString sql = QStringLiteral("SELECT count(*) FROM ") + table + (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where);
    return runJob(db, [sql, args](DbSession& s) { return s.selectValue(sql, args).toInt(); });
}

// Every row of a query as "a|b|c" texts (NULL as "null"), for compact comparisons.
inline QStringList rowTexts(AppDatabase& db, const QString& sql, SqlArgs args = {})
{
    return runJob(db, [sql, args](DbSession& s) {
        QStringList lines;
        for (const SqlRow& row : s.customSelect(sql, args)) {
            QStringList cells;
            for (int i = 0; i < row.size(); ++i)
                cells << row.at(i).toDisplayText();
            lines << cells.join(QLatin1Char('|'));
        }
        return lines;
    });
}

// Records the text of every statement the connection starts while it lives.
class StatementTrace {
public:
    explicit StatementTrace(AppDatabase& db) : m_db(db), m_log(std::make_shared<Log>())
    {
        runJob(m_db, [log = m_log](DbSession& s) {
            sqlite3_trace_v2(s.handle(), SQLITE_TRACE_STMT, &StatementTrace::onTrace, log.get());
        });
    }
    ~StatementTrace()
    {
        runJob(m_db, [](DbSession& s) { sqlite3_trace_v2(s.handle(), 0, nullptr, nullptr); });
    }
    QStringList statements() const
    {
        QMutexLocker lock(&m_log->mutex);
        return m_log->lines;
    }
    // The same with the bound values written in.
    QStringList expandedStatements() const
    {
        QMutexLocker lock(&m_log->mutex);
        return m_log->expanded;
    }
    // The statements that begin with `prefix`.
    QStringList startingWith(const QString& prefix) const
    {
        QStringList found;
        for (const QString& line : statements())
            if (line.startsWith(prefix))
                found << line;
        return found;
    }

private:
    struct Log {
        QMutex mutex;
        QStringList lines;
        QStringList expanded;
    };
    static int onTrace(unsigned, void* context, void* statement, void* text)
    {
        auto* log = static_cast<Log*>(context);
        char* expanded = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement));
        QMutexLocker lock(&log->mutex);
        log->lines << QString::fromUtf8(static_cast<const char*>(text));
        log->expanded << QString::fromUtf8(expanded);
        sqlite3_free(expanded);
        return 0;
    }

    AppDatabase& m_db;
    std::shared_ptr<Log> m_log;
};

}  // namespace kiv::test
