/*
 * Turns live sessions and failed logins into one table, sessions first, and keeps the uptimes
 * running between refreshes. setRows() builds the new rows together with a table of tick counts by
 * session id, then hands the rows to the base class to apply as a diff. advanceUptime() raises the
 * counts without touching the rows, and data() adds count and base when a cell is read. The number
 * of session rows marks where the failed logins begin.
 */
#include "network_ops_session_model.h"

#include "core/utils/kiv_formatters.h"

namespace kiv {

NetworkOpsSessionModel::NetworkOpsSessionModel(QObject* parent) : KeyedRowsModel(parent) {}

void NetworkOpsSessionModel::setRows(const std::vector<NetworkOpsSession>& sessions,
                                     const std::vector<NetworkOpsFailedAuth>& failed)
{
    std::vector<Row> next;
    next.reserve(sessions.size() + failed.size());
    QHash<QString, Tick> ticks;
    for (const NetworkOpsSession& s : sessions) {
        next.push_back(Row{s.sessionId, s, std::nullopt});
        // A new session starts at its own seconds with a count of 0. A known one keeps its count
        // as long as the refresh repeats the same seconds: 100 seconds ticked 5 times still shows
        // 105 after a refresh with 100, while a refresh with 130 shows 130 and counts on from
        // there.
        Tick tick = m_ticks.value(s.sessionId, Tick{s.uptimeSeconds, 0});
        if (tick.seconds != s.uptimeSeconds)
            tick = Tick{s.uptimeSeconds, 0};
        ticks.insert(s.sessionId, tick);
    }
    for (const NetworkOpsFailedAuth& f : failed)
        next.push_back(Row{QStringLiteral("failed:") + f.user, std::nullopt, f});
    // Only ids in this refresh were copied over, so the counts of ended sessions are dropped.
    // Ticks and row count are replaced before applyRows(), so a view that reads cells while the
    // rows change finds the new values.
    m_ticks = std::move(ticks);
    m_sessionRows = int(sessions.size());
    applyRows(m_rows, std::move(next), [](const Row& row, std::size_t) { return row.key; });
}

void NetworkOpsSessionModel::advanceUptime()
{
    for (Tick& tick : m_ticks)
        ++tick.counted;
    // Session rows fill rows 0 to m_sessionRows - 1, so one range covers them. Without sessions
    // the last row would be -1, hence the check.
    if (m_sessionRows > 0)
        emit dataChanged(index(0, uptime), index(m_sessionRows - 1, uptime), {Qt::DisplayRole, UptimeRole});
}

const NetworkOpsSession* NetworkOpsSessionModel::sessionAt(int row) const
{
    // Gives null for a row out of range and for a failed login. The pointer goes into m_rows, so
    // it must not be kept across setRows().
    return row >= 0 && row < int(m_rows.size()) && m_rows[std::size_t(row)].session ? &*m_rows[std::size_t(row)].session
                                                                                       : nullptr;
}

const NetworkOpsFailedAuth* NetworkOpsSessionModel::failedAt(int row) const
{
    return row >= 0 && row < int(m_rows.size()) && m_rows[std::size_t(row)].failed ? &*m_rows[std::size_t(row)].failed
                                                                                      : nullptr;
}

std::int64_t NetworkOpsSessionModel::shownUptime(int row) const
{
    const NetworkOpsSession* s = sessionAt(row);
    if (!s)
        return 0;
    const Tick tick = m_ticks.value(s->sessionId);
    // Base plus count: 100 seconds at the last change and 5 ticks since give 105.
    return tick.seconds + tick.counted;
}

int NetworkOpsSessionModel::rowCount(const QModelIndex& parent) const
{
    // A table has no child rows, so a valid parent gets 0, here and in columnCount().
    return parent.isValid() ? 0 : int(m_rows.size());
}

int NetworkOpsSessionModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columnCount_;
}

QVariant NetworkOpsSessionModel::data(const QModelIndex& index, int role) const
{
    // Turns away invalid indexes and those of another model or out of range, so the row lookup
    // below stays within bounds.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const Row& row = m_rows[std::size_t(index.row())];
    if (role == KeyRole)
        return row.key;
    if (role == IsFailedRole)
        return bool(row.failed);
    if (role == UptimeRole)
        return row.session ? QVariant::fromValue(shownUptime(index.row())) : QVariant();
    if (role != Qt::DisplayRole)
        return {};
    const QString dash(QChar(0x2014));
    if (row.session) {
        const NetworkOpsSession& s = *row.session;
        switch (index.column()) {
        case ip: return s.ip;
        case mac: return s.mac;
        case ap: return s.apName.isEmpty() ? dash : s.apName;
        case uptime: return KivFormatters::fmtUptime(shownUptime(index.row()));
        case serialPin: return s.username;
        case cardType: return s.cardType;
        // Status, usage, speed and action have no display text for a session and come back empty.
        default: return {};
        }
    }
    // setRows() fills exactly one of the two optionals, so a row without a session has a failed
    // login, and this access relies on that.
    const NetworkOpsFailedAuth& f = *row.failed;
    switch (index.column()) {
    case serialPin: return f.user;
    case ap: return f.modem;
    // A failed login has no uptime, so the column shows the time of its last attempt, which
    // advanceUptime() leaves alone.
    case uptime: return KivFormatters::fmtTs(f.lastAttempt);
    case ip:
    case mac:
    case cardType:
    case usage:
    case speed: return dash;
    default: return {};
    }
}

void NetworkOpsSessionModel::setHeaders(QStringList headers)
{
    m_headers = std::move(headers);
    // columnCount_ is the last enumerator and so equals the number of real columns, 10; the signal
    // covers sections 0 to 9.
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

QVariant NetworkOpsSessionModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // A section beyond the headings set so far gives an empty value, so the model works before
    // setHeaders() is called.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_headers.size())
        return m_headers[section];
    return {};
}

}  // namespace kiv
