/*
 * Copies the kick log entries that pass the kind filter into rows and serves them to a view cell
 * by cell. A change of the log and a change of the filter both run reload(), which builds a fresh
 * list, hands it to applyRows() with a key for each entry, and then emits changed().
 */
#include "watchdog_log_model.h"

#include "core/services/quota_watchdog_service.h"
#include "core/utils/kiv_formatters.h"

namespace kiv {

WatchdogLogModel::WatchdogLogModel(QuotaWatchdogService& watchdog, QObject* parent)
    : KeyedRowsModel(parent), m_watchdog(&watchdog)
{
    connect(&watchdog, &QuotaWatchdogService::changed, this, &WatchdogLogModel::reload);
    reload();
}

void WatchdogLogModel::setKindFilter(const QString& kind)
{
    if (kind == m_kind)
        return;
    m_kind = kind;
    reload();
}

void WatchdogLogModel::reload()
{
    std::vector<WatchdogKickRef> next;
    // A watchdog that is already gone reads as an empty log, which leaves no rows and a total of
    // 0.
    const QList<WatchdogKickRef> log = m_watchdog ? m_watchdog->kickLog() : QList<WatchdogKickRef>{};
    for (const WatchdogKickRef& entry : log)
        if (entry && passes(*entry, m_kind))
            next.push_back(entry);
    // The total ignores the filter: 10 entries with 3 of the chosen kind give a total of 10 and 3
    // rows.
    m_total = int(log.size());
    // The key is the entry's address in hexadecimal, and data() must build the same text for
    // KeyRole.
    applyRows(m_rows, std::move(next), [](const WatchdogKickRef& entry, std::size_t) {
        return QString::number(quintptr(entry.get()), 16);
    });
    emit changed();
}

WatchdogKickRef WatchdogLogModel::entryAt(int row) const
{
    return row >= 0 && row < int(m_rows.size()) ? m_rows[std::size_t(row)] : nullptr;
}

int WatchdogLogModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int WatchdogLogModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columnCount_;
}

QVariant WatchdogLogModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const WatchdogKick& entry = *m_rows[std::size_t(index.row())];
    if (role == KeyRole)
        return QString::number(quintptr(&entry), 16);
    if (role != Qt::DisplayRole)
        return {};
    // The action column falls to the default and has no display text.
    switch (index.column()) {
    case timestamp: return KivFormatters::fmtTs(entry.time);
    case eventType: return entry.reason;
    case username: return entry.username;
    case deviceMac: return entry.macAddress;
    case detail: return entry.text;
    default: return {};
    }
}

void WatchdogLogModel::setHeaders(QStringList headers)
{
    m_headers = std::move(headers);
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

QVariant WatchdogLogModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_headers.size())
        return m_headers[section];
    return {};
}

}  // namespace kiv
