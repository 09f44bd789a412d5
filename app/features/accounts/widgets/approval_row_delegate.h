#pragma once
// Paints the rows of the approvals dialog over an ApprovalListModel: a pending request as a tile
// with Reject and Approve (a spinner in Approve while its approval runs), a decided one as a
// line with its outcome. Presses are reported by the request's id: "approve" or "reject";
// Enter and Space on a pending request approve it.

#include "core/locale/app_strings.h"
#include "widgets/row_stamp_delegate.h"

#include <QTimer>

class QLabel;
class QPushButton;

namespace kiv {

class BusySpinner;

class ApprovalRowDelegate : public RowStampDelegate {
    Q_OBJECT
public:
    static inline const QString kApprove = QStringLiteral("approve");
    static inline const QString kReject = QStringLiteral("reject");
    // The room between two rows.
    static constexpr int kGap = 10;

    ApprovalRowDelegate(QAbstractItemView* view, bool pending);

    void setTexts(const AppStrings& strings, bool rtl);

protected:
    QWidget* stampFor(const QModelIndex& index) const override;
    QString mainAction(const QModelIndex& index) const override;
    bool sizesByStamp() const override { return true; }

private:
    void buildPendingStamp();
    void buildDecidedStamp();
    void followBusyRows();

    bool m_pending;
    AppStrings m_strings = AppStrings::forCode(QStringLiteral("en"));
    bool m_rtl = false;
    QTimer m_spin;

    QWidget* m_stamp = nullptr;
    QLayout* m_outer = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_details = nullptr;
    QLabel* m_targetLine = nullptr;
    QLabel* m_requested = nullptr;
    QPushButton* m_rejectButton = nullptr;
    QPushButton* m_approveButton = nullptr;
    BusySpinner* m_spinner = nullptr;
    QLabel* m_icon = nullptr;
    QLabel* m_status = nullptr;
};

}  // namespace kiv
