#pragma once
// The cards inventory panel of the registry screen: the warehouse stock of every card profile,
// live. One watched query of the stock per profile runs for the panel's life; until it first
// answers a spinner turns, an empty or failed answer shows the grey "No Card Profiles" text
// (a failure is logged), and otherwise each profile is a card (wide) or a tile (narrow, phone
// lying sideways) in a wrapping grid that mirrors right to left. A new answer updates the boxes
// in place. The low-stock share is read at each redraw, not followed.

#include "core/data/local/voucher_inventory.h"
#include "features/clients_registry/utils/inventory_grid.h"
#include "features/clients_registry/widgets/inventory_box_data.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QStackedLayout;

namespace kiv {

class AppDatabase;
class InventoryBox;
class LocaleProvider;
class WrapLayout;
template <typename T>
class WatchedQuery;

class GlobalInventoryStreamCell : public QWidget {
    Q_OBJECT
public:
    enum class State { loading, empty, shown };

    GlobalInventoryStreamCell(AppDatabase& database, std::function<int()> lowStockPercent, LocaleProvider& locale,
                              QWidget* parent = nullptr);
    ~GlobalInventoryStreamCell() override;

    State state() const { return m_state; }
    // The arrangement of the last redraw.
    const InventoryGrid& grid() const { return m_grid; }
    // The profiles' cards or tiles, in the rows' order.
    const std::vector<InventoryBox*>& boxes() const { return m_boxes; }
    const std::vector<InventoryBoxData>& shownData() const { return m_shown; }
    int deliveries() const { return m_deliveries; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void redraw();
    void applyTexts();
    InventoryBoxTexts texts() const;
    bool phoneLandscape() const;

    LocaleProvider& m_locale;
    std::function<int()> m_lowStockPercent;
    WatchedQuery<std::vector<GlobalStockRow>>* m_query;
    std::optional<std::vector<GlobalStockRow>> m_rows;  // none before the first answer
    bool m_failed = false;
    int m_deliveries = 0;
    State m_state = State::loading;
    InventoryGrid m_grid;
    std::vector<InventoryBox*> m_boxes;
    std::vector<InventoryBoxData> m_shown;

    QStackedLayout* m_stack;
    QWidget* m_spinnerPage;
    QLabel* m_empty;
    QWidget* m_gridHost;
    WrapLayout* m_wrap;
};

}  // namespace kiv
