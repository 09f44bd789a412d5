#pragma once
// Paints the rows of one hotspot sheet list over a HotspotEntryListModel: a binding as its alias
// in bold, its MAC address in a monospaced face and its static address when it has one; a
// walled-garden entry as its host in monospaced bold and its comment. The edit (bindings) and
// delete buttons are reported by the entry's id ("edit", "delete"); delete shows only where the
// user may delete, and both are inert while the list is busy. Rows have one height, so a long
// list places any row without measuring the others.

#include "core/locale/app_strings.h"
#include "widgets/row_stamp_delegate.h"

class QLabel;
class QPushButton;

namespace kiv {

class HotspotEntryDelegate : public RowStampDelegate {
    Q_OBJECT
public:
    static inline const QString kEdit = QStringLiteral("edit");
    static inline const QString kDelete = QStringLiteral("delete");
    static constexpr int kRowHeight = 68;

    HotspotEntryDelegate(QAbstractItemView* view, bool bindings);

    void setState(bool canDelete, bool busy);
    void setTexts(const AppStrings& strings);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    QWidget* stampFor(const QModelIndex& index) const override;
    // Enter and Space edit the current binding.
    QString mainAction(const QModelIndex& index) const override;

private:
    bool m_bindings;
    bool m_canDelete = false;
    bool m_busy = false;
    AppStrings m_strings = AppStrings::forCode(QStringLiteral("en"));
    QWidget* m_stamp;
    QLabel* m_title;
    QLabel* m_line;
    QLabel* m_detail;
    QPushButton* m_edit = nullptr;
    QPushButton* m_delete;
};

}  // namespace kiv
