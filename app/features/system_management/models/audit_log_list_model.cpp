/*
 * Serves audit entries to a view and turns each new list into small row changes. setEntries
 * compares the old and new lists by sequence number, counts the runs to remove and to insert, and
 * then either resets the model or applies the removals followed by the insertions. Both lists must
 * fall strictly by sequence number, since every walk only moves forward. A row whose number stays
 * keeps its old entry and no data change is signalled, so an entry must not change under the same
 * number.
 */
#include "audit_log_list_model.h"

#include "features/system_management/utils/audit_log_filter.h"

#include <QDateTime>

namespace kiv {

AuditLogListModel::AuditLogListModel(QObject* parent) : QAbstractListModel(parent) {}

int AuditLogListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant AuditLogListModel::data(const QModelIndex& index, int role) const
{
    // Rejects invalid indexes, those of another model and rows past the end, so the access below
    // stays in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const AuditLogEntry& entry = m_rows[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case ActionRole: return entry.action;
    case SequenceRole: return qlonglong(entry.sequence);
    case ActorRole: return entry.user;
    case DetailRole: return auditDetailLine(entry);
    case TimeRole: return QDateTime::fromMSecsSinceEpoch(entry.timestamp.microsecondsSinceEpoch() / 1000);
    case ColourRole: return auditActionColour(entry.action);
    default: return {};
    }
}

QHash<int, QByteArray> AuditLogListModel::roleNames() const
{
    return {{SequenceRole, "sequence"}, {ActionRole, "action"}, {ActorRole, "actor"},
            {DetailRole, "detail"},     {TimeRole, "time"},     {ColourRole, "colour"}};
}

// Counts the insert steps that setEntries would need, before any row is touched. With rows 9, 7, 4
// and entries 9, 8, 7, 6, 5, 4 the runs are 8 and 6–5, so the result is 2.
std::size_t AuditLogListModel::insertionRuns(const std::vector<AuditLogEntry>& entries) const
{
    std::size_t runs = 0;
    std::size_t i = 0;
    bool inRun = false;
    for (const AuditLogEntry& entry : entries) {
        while (i < m_rows.size() && m_rows[i].sequence > entry.sequence)
            ++i;
        const bool known = i < m_rows.size() && m_rows[i].sequence == entry.sequence;
        if (!known && !inRun)
            ++runs;
        inRun = !known;
    }
    return runs;
}

void AuditLogListModel::setEntries(std::vector<AuditLogEntry> entries)
{
    // Both lists fall by sequence number, so one walk finds what went and what came.
    // Removals first, from the end, so that the earlier rows keep their numbers.
    std::vector<std::pair<int, int>> gone;  // first and last row of each run
    std::size_t j = 0;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const std::int64_t seq = m_rows[i].sequence;
        while (j < entries.size() && entries[j].sequence > seq)
            ++j;
        const bool kept = j < entries.size() && entries[j].sequence == seq;
        if (kept)
            continue;
        // Extends the last run when this row follows it directly: rows 3, 4 and 7 give the runs
        // 3–4 and 7–7.
        if (!gone.empty() && gone.back().second == int(i) - 1)
            gone.back().second = int(i);
        else
            gone.emplace_back(int(i), int(i));
    }
    // A change of filter can scatter hundreds of runs: then one reset costs the view less.
    if (gone.size() + insertionRuns(entries) > kMaxRuns) {
        beginResetModel();
        m_rows = std::move(entries);
        endResetModel();
        return;
    }
    for (auto run = gone.rbegin(); run != gone.rend(); ++run) {
        beginRemoveRows({}, run->first, run->second);
        m_rows.erase(m_rows.begin() + run->first, m_rows.begin() + run->second + 1);
        endRemoveRows();
    }
    // What is left is in the new list, in its order: insert the runs between.
    std::size_t at = 0;
    j = 0;
    while (j < entries.size()) {
        if (at < m_rows.size() && m_rows[at].sequence == entries[j].sequence) {
            ++at;
            ++j;
            continue;
        }
        std::size_t end = j;
        // Collects new entries up to the next row already shown, or to the end once the rows are
        // used up. Entry j itself did not match, so the run holds at least one entry.
        while (end < entries.size() && (at >= m_rows.size() || entries[end].sequence != m_rows[at].sequence))
            ++end;
        // The last row is inclusive: two entries put in at row 0 are announced as rows 0 to 1.
        beginInsertRows({}, int(at), int(at + (end - j) - 1));
        m_rows.insert(m_rows.begin() + std::ptrdiff_t(at), std::make_move_iterator(entries.begin() + std::ptrdiff_t(j)),
                      std::make_move_iterator(entries.begin() + std::ptrdiff_t(end)));
        endInsertRows();
        // Steps past the inserted rows to the same old row as before, which the next pass matches
        // with entries[end].
        at += end - j;
        j = end;
    }
}

}  // namespace kiv
