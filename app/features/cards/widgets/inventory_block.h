#pragma once
// One blueprint's stock in the Live Inventory tab: a dot and the name (red with "RESTOCK" when
// the stock is at or below the low-stock percentage), the stock bar, the six figures, and the
// chips of its synced and waiting cards. Figures are replaced in place. On the phone layout,
// below 480 px inside, the figures are boxed in two rows of three; otherwise one row of six.

#include "features/cards/utils/inventory_overview.h"

#include <QFrame>

#include <array>
#include <optional>
#include <vector>

class QGridLayout;
class QBoxLayout;
class QHBoxLayout;
class QLabel;

namespace kiv {

class ElidedLabel;
class LocaleProvider;
class StatChip;
class SyncChip;

class InventoryBlock : public QFrame {
    Q_OBJECT
public:
    static constexpr int kBoxedBelow = 480;

    explicit InventoryBlock(LocaleProvider& locale, QWidget* parent = nullptr);

    void setStock(const TemplateStock& stock, int lowStockPercent, bool phoneLayout);
    const TemplateStock& stock() const { return m_stock; }
    bool isLowStock() const { return m_low; }
    bool figuresBoxed() const { return m_boxed.value_or(false); }
    // Label and value of each figure, in order.
    std::vector<std::pair<QString, QString>> figures() const;
    // The texts of the sync chips shown.
    QStringList syncChipTexts() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyTexts();
    void arrangeFigures();
    QColor accent() const;

    LocaleProvider& m_locale;
    TemplateStock m_stock;
    bool m_low = false;
    bool m_phone = false;
    std::optional<bool> m_boxed;

    ElidedLabel* m_name;
    QLabel* m_restock;
    QWidget* m_bar;
    QWidget* m_figureHost;
    QGridLayout* m_figureGrid;
    std::array<StatChip*, 6> m_figures{};
    std::array<QFrame*, 5> m_dividers{};
    QFrame* m_syncDivider;
    QWidget* m_syncRow;
    QBoxLayout* m_syncChips;
    SyncChip* m_synced;
    SyncChip* m_waiting;
};

}  // namespace kiv
