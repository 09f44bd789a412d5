// The approvals dialog's list model: the roles a row shows from its request, and a refresh
// applied as a diff by request id under QAbstractItemModelTester, with no reset.

#include "features/accounts/models/approval_list_model.h"
#include "support/row_views.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace kiv;
using namespace kiv::test;

namespace {
ApprovalRequest request(const char* id, ApprovalStatus status = ApprovalStatus::pending)
{
    ApprovalRequest r;
    r.id = QString::fromLatin1(id);
    r.actionKey = QStringLiteral("clients.delete_zone");
    r.title = QStringLiteral("Delete zone");
    r.details = QStringLiteral("zone ") + r.id;
    r.payload = {{"zone", id}};
    r.requestedBy = QStringLiteral("sara");
    r.requestedAt = DartDateTime::fromQDateTime(QDateTime(QDate(2025, 1, 1), QTime(10, 5)));
    r.status = status;
    return r;
}
}  // namespace

TEST(ApprovalListModel, RowsShowTheirRequest)
{
    ApprovalListModel model;
    ApprovalRequest unknown = request("u");
    unknown.actionKey = QStringLiteral("no.such_action");
    model.setRequests({request("a"), unknown, request("d", ApprovalStatus::rejected)}, {QStringLiteral("a")});
    auto at = [&](int row, int role) { return model.index(row, 0).data(role); };
    EXPECT_EQ(at(0, Qt::DisplayRole).toString(), QStringLiteral("Delete zone"));
    EXPECT_EQ(at(0, ApprovalListModel::KeyRole).toString(), QStringLiteral("a"));
    EXPECT_EQ(at(0, ApprovalListModel::DetailsRole).toString(), QStringLiteral("zone a"));
    EXPECT_TRUE(at(0, ApprovalListModel::TargetRole).toString().contains(QStringLiteral("a")));
    EXPECT_EQ(at(0, ApprovalListModel::RequestedByRole).toString(), QStringLiteral("sara"));
    EXPECT_EQ(at(0, ApprovalListModel::RequestedAtRole).toString(),
              request("a").requestedAt.toQDateTime().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    EXPECT_TRUE(at(0, ApprovalListModel::BusyRole).toBool());
    EXPECT_FALSE(at(1, ApprovalListModel::BusyRole).toBool());
    // An action that names no target has none to show.
    EXPECT_FALSE(at(1, ApprovalListModel::TargetRole).isValid());
    EXPECT_EQ(at(2, ApprovalListModel::StatusRole).toString(), QStringLiteral("rejected"));
}

TEST(ApprovalListModel, ARefreshIsADiffByRequestId)
{
    ApprovalListModel model;
    model.setRequests({request("a"), request("b"), request("c")});
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // b is decided (gone from the pending list), c starts approving, d is filed.
    expectDiffedUpdate(
        &model, [&] { model.setRequests({request("a"), request("c"), request("d")}, {QStringLiteral("c")}); },
        {"a", "c", "d"});
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.first().at(0).value<QModelIndex>().row(), 1);
    EXPECT_EQ(model.rowOf(QStringLiteral("d")), 2);
    // Back in its place when it ends; nothing else moves.
    expectDiffedUpdate(&model, [&] { model.setRequests({request("d"), request("a")}); }, {"d", "a"});
}
