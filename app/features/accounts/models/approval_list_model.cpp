/*
 * Turns approval requests into rows ready for display and answers a view's role queries from them.
 * setRequests works out each row in full, target text and formatted time included, and hands the
 * list to setRows; data then just reads the stored row and names its status. Since the busy mark
 * is part of the row, the list has to be passed in again when the set of running ids changes.
 */
#include "approval_list_model.h"

#include "features/accounts/data/approval_executors.h"

namespace kiv {

void ApprovalListModel::setRequests(const std::vector<ApprovalRequest>& requests, const QSet<QString>& busy)
{
    std::vector<ApprovalListRow> rows;
    rows.reserve(requests.size());
    for (const ApprovalRequest& r : requests) {
        ApprovalListRow row;
        row.id = r.id;
        row.title = r.title;
        row.details = r.details;
        // Without a target text the row keeps its defaults, no target and readable, and TargetRole
        // answers a null QVariant instead of an empty string.
        if (const auto target = approvalTargetText(r.actionKey, r.payload)) {
            row.target = target->text;
            row.targetReadable = target->readable;
        }
        row.requestedBy = r.requestedBy;
        row.requestedAt = r.requestedAt.toQDateTime().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        row.status = r.status;
        row.busy = busy.contains(r.id);
        rows.push_back(std::move(row));
    }
    setRows(std::move(rows));
}

QVariant ApprovalListModel::data(const QModelIndex& index, int role) const
{
    const ApprovalListRow* found = rowAt(index);
    if (!found)
        return {};
    const ApprovalListRow& row = *found;
    switch (role) {
    case Qt::DisplayRole: return row.title;
    case KeyRole: return row.id;
    case DetailsRole: return row.details;
    case TargetRole: return row.target ? QVariant(*row.target) : QVariant();
    case TargetReadableRole: return row.targetReadable;
    case RequestedByRole: return row.requestedBy;
    case RequestedAtRole: return row.requestedAt;
    case StatusRole: return approvalStatusName(row.status);
    case BusyRole: return row.busy;
    default: return {};
    }
}

}  // namespace kiv
