#pragma once
// Paints the backup lists' tiles over a BackupTileModel: the type icon on its tint, the name
// (cut with an ellipsis), the line under it with an optional chip, and up to three icon buttons,
// reported by the row's key and the button's action. A disabled button is grey, without tooltip.

#include "widgets/row_stamp_delegate.h"

#include <array>

class QLabel;
class QToolButton;

namespace kiv {

class BackupTileDelegate : public RowStampDelegate {
    Q_OBJECT
public:
    explicit BackupTileDelegate(QAbstractItemView* view);

protected:
    QWidget* stampFor(const QModelIndex& index) const override;
    QString mainAction(const QModelIndex& index) const override;
    bool sizesByStamp() const override { return true; }
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Places the view's rows again in the next turn (once for all the changes of this one).
    void placeAgain();

    QWidget* m_outer = nullptr;
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QLabel* m_chip = nullptr;
    std::array<QToolButton*, 3> m_buttons{};
    bool m_placing = false;
};

}  // namespace kiv
