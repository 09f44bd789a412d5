#pragma once
// The cells of the network operations tables, painted: the session monitor's badges, usage bars,
// speeds and row actions (Kick, Block, Status), and the watchdog log's event badge and Unblock.
// A click on an action, or Enter or Space on its focused button, emits its signal with the model
// row; tooltips come from the same geometry. Addresses, MACs and PINs are always set left to right.

#include "features/system_management/widgets/cell_fonts.h"
#include "features/system_management/widgets/row_action_table.h"

#include <functional>
#include <vector>

namespace kiv {

class LocaleProvider;
struct NetworkOpsSession;

class SessionRowDelegate : public RowActionDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 64;
    static constexpr int kPhoneRowHeight = 56;
    static constexpr int kThreeLineRowHeight = 80;

    SessionRowDelegate(LocaleProvider& locale, std::function<bool()> mayControl, QObject* parent = nullptr);

    void setPhone(bool phone) { m_phone = phone; }
    bool phone() const { return m_phone; }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The height of a row of `session` (nullptr: a failed login's row), the tallest of its cells.
    int rowHeight(const NetworkOpsSession* session) const;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // The buttons of an action cell (none for other columns).
    std::vector<CellAction> actionsOf(const QModelIndex& index, const QRect& cell) const override;
    int actionColumn() const override;
    void press(const CellAction& action, int row) override;
    static int columnWidth(int column);

signals:
    void actionTriggered(int kind, int row);

private:
    LocaleProvider& m_locale;
    std::function<bool()> m_mayControl;
    bool m_phone = false;
    mutable CellFonts m_fonts;        // from the view's font
    mutable CellFonts m_actionFonts;  // the buttons' hit areas, from the application font
};

class WatchdogLogDelegate : public RowActionDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 44;

    WatchdogLogDelegate(LocaleProvider& locale, std::function<bool()> mayUnblock, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
    std::vector<CellAction> actionsOf(const QModelIndex& index, const QRect& cell) const override;
    int actionColumn() const override;
    void press(const CellAction& action, int row) override;
    static int columnWidth(int column);

signals:
    void unblockTriggered(int row);

private:
    LocaleProvider& m_locale;
    std::function<bool()> m_mayUnblock;
    mutable CellFonts m_fonts;
    mutable CellFonts m_actionFonts;
};

}  // namespace kiv
