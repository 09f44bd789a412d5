#pragma once
// Approval requests as a list: the pending ones the owner decides on, or the decisions of late.
// The key role holds the request's id; the other roles hold what a row shows (title, details,
// the target the executor will act on, who filed it and when, the status, and whether the
// dialog is running its approval now). New lists are applied as a diff by id, never a reset.

#include "core/models/keyed_rows_model.h"
#include "core/domain/accounts/approval_request.h"

#include <QSet>

#include <optional>
#include <vector>

namespace kiv {

// What one row shows of its request.
struct ApprovalListRow {
    QString id;
    QString title;
    QString details;
    std::optional<QString> target;
    bool targetReadable = true;
    QString requestedBy;
    QString requestedAt;
    ApprovalStatus status = ApprovalStatus::pending;
    bool busy = false;

    bool operator==(const ApprovalListRow&) const = default;
};

class ApprovalListModel : public KeyedListModel<ApprovalListRow> {
    Q_OBJECT
public:
    enum Role {
        DetailsRole = Qt::UserRole + 10,
        // What an approval would act on, read from the payload; null when the action names none.
        TargetRole,
        TargetReadableRole,
        RequestedByRole,
        // "yyyy-MM-dd HH:mm" in local time.
        RequestedAtRole,
        // pending, approved or rejected
        StatusRole,
        BusyRole,
    };

    using KeyedListModel::KeyedListModel;

    // `busy`: the ids whose approval runs now.
    void setRequests(const std::vector<ApprovalRequest>& requests, const QSet<QString>& busy = {});

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
};

}  // namespace kiv
