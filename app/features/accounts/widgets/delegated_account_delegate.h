#pragma once
// Paints the delegated accounts page's cards over a DelegatedAccountsModel: the pillar's stripe
// and icon, the name with its badges, the e-mail and the authority line, and the adjust, show,
// resend and delete buttons, reported by the account's id (kAdjust …). Narrow pages stack the
// badges under the name and the buttons under the lines. Enter and Space adjust the current
// account's authority.

#include "widgets/row_stamp_delegate.h"

#include <vector>

class QBoxLayout;
class QLabel;
class QToolButton;

namespace kiv {

class AppStrings;

class DelegatedAccountDelegate : public RowStampDelegate {
    Q_OBJECT
public:
    static inline const QString kAdjust = QStringLiteral("uad_adjust");
    static inline const QString kShow = QStringLiteral("uad_show");
    static inline const QString kResend = QStringLiteral("uad_resend");
    static inline const QString kDelete = QStringLiteral("uad_delete");
    // The room between two cards, and below the last one (the floating button's).
    static constexpr int kGap = 12;
    static constexpr int kRoomBelowLast = 64;

    explicit DelegatedAccountDelegate(QAbstractItemView* view);

    void setTexts(const AppStrings& strings);
    void setMobile(bool mobile);

protected:
    QWidget* stampFor(const QModelIndex& index) const override;
    QString mainAction(const QModelIndex& index) const override;
    bool sizesByStamp() const override { return true; }

private:
    struct Stamp {
        QWidget* outer = nullptr;
        QBoxLayout* outerLayout = nullptr;
        QWidget* stripe = nullptr;
        QLabel* icon = nullptr;
        QLabel* name = nullptr;
        std::vector<QLabel*> badges;
        QLabel* email = nullptr;
        QLabel* summary = nullptr;
        QToolButton* adjust = nullptr;
        QToolButton* show = nullptr;
        QToolButton* resend = nullptr;
        QToolButton* remove = nullptr;
    };
    Stamp build(bool mobile);
    void fill(const Stamp& stamp, const QModelIndex& index) const;

    Stamp m_wide;
    Stamp m_narrow;
    bool m_mobile = false;
    QString m_resendTip;
    QString m_resendNoTip;
};

}  // namespace kiv
