#pragma once
// Paints the entries of the pending corrections queue over a PendingAdjustmentsModel: a sale
// correction in a grey box with an orange border (its shop and "TX-" id, the changed counts,
// sold and collected before → after), a shop-details proposal in a blue box (the shop, each
// changed field). The owner gets Reject and Approve in equal widths, greyed while the entry's
// decision is written; anyone else the waiting line. A failed decision's error shows in red.
// Presses are reported by the entry's key: "approve" or "reject".

#include "core/locale/app_strings.h"
#include "widgets/row_stamp_delegate.h"

#include <QHash>

#include <vector>

class QFrame;
class QGridLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kiv {

class PendingAdjustmentDelegate : public RowStampDelegate {
    Q_OBJECT
public:
    static inline const QString kApprove = QStringLiteral("approve");
    static inline const QString kReject = QStringLiteral("reject");
    // The room between two entries.
    static constexpr int kGap = 10;

    explicit PendingAdjustmentDelegate(QAbstractItemView* view);

    void setTexts(const AppStrings& strings);
    // The owner decides; anyone else sees the entries wait.
    void setOwner(bool owner);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    QWidget* stampFor(const QModelIndex& index) const override;
    bool sizesByStamp() const override { return true; }
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* changeLine(std::size_t i) const;

    // An entry's measured size, kept by its key: measuring lays out the whole stamp, and a
    // delivery re-asks every entry's size while only the changed ones differ.
    struct MeasuredSize {
        QString content;  // what the size depends on: the entry's texts and place, the width
        QSize size;
    };
    mutable QHash<QString, MeasuredSize> m_sizes;

    AppStrings m_strings = AppStrings::forCode(QStringLiteral("en"));
    bool m_owner = false;

    QWidget* m_stamp;
    QGridLayout* m_outer;
    QFrame* m_box;
    QLabel* m_heading;
    QLabel* m_subject;
    QVBoxLayout* m_changes;
    mutable std::vector<QLabel*> m_changeLines;
    QLabel* m_soldCaption;
    QLabel* m_sold;
    QLabel* m_collectedCaption;
    QLabel* m_collected;
    QLabel* m_error;
    QPushButton* m_rejectButton;
    QPushButton* m_approveButton;
    QLabel* m_waiting;
};

}  // namespace kiv
