#pragma once
// A row of the zones list: the zone's number in a round badge, its name in bold, "Zone N of 5"
// under it and, for a user who may delete zones, a red delete button (reported by the zone).

#include "widgets/row_stamp_delegate.h"

class QLabel;
class QToolButton;

namespace kiv {

class ZoneRowDelegate : public RowStampDelegate {
    Q_OBJECT
public:
    static inline const QString kDelete = QStringLiteral("delete");

    explicit ZoneRowDelegate(QAbstractItemView* view);
    // The counter line's words ("Zone", "of") and the delete button's tooltip.
    void setTexts(const QString& zone, const QString& of, const QString& deleteTip);
    void setCanDelete(bool can);
    void setCompact(bool compact);

protected:
    QWidget* stampFor(const QModelIndex& index) const override;
    bool sizesByStamp() const override { return true; }

private:
    QWidget* m_stamp;
    QLabel* m_badge;
    QLabel* m_name;
    QLabel* m_counter;
    QToolButton* m_delete;
    QString m_zoneWord;
    QString m_ofWord;
    bool m_canDelete = false;
};

}  // namespace kiv
