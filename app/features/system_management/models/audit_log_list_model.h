#pragma once
// The rows of the audit log list, newest first, keyed by the trail's sequence numbers. A new set
// of rows is applied as the removals and insertions that lead to it: an entry that arrives is one
// insertion, the oldest one that the trail drops one removal, and the rows in view stay where
// they are. Only a change that scatters more than 64 runs (a new filter) is one reset.

#include "core/domain/accounts/audit_log_entry.h"

#include <QAbstractListModel>

#include <vector>

namespace kiv {

class AuditLogListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        SequenceRole = Qt::UserRole + 1,
        ActionRole,
        ActorRole,
        DetailRole,  // module label, " · ", details
        TimeRole,    // QDateTime, local
        ColourRole,  // the action's badge colour
    };

    explicit AuditLogListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // `entries` newest first (falling sequence numbers), as the filter gives them.
    void setEntries(std::vector<AuditLogEntry> entries);
    const std::vector<AuditLogEntry>& entries() const { return m_rows; }

    static constexpr std::size_t kMaxRuns = 64;

private:
    // How many runs of `entries` are not shown yet.
    std::size_t insertionRuns(const std::vector<AuditLogEntry>& entries) const;

    std::vector<AuditLogEntry> m_rows;
};

}  // namespace kiv
