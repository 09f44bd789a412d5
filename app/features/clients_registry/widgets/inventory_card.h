#pragma once
// One card profile's stock on a wide cards inventory panel: a band in the stock colour with the
// name (and "RESTOCK" when low), the cards in stock, a fill bar, the chips of cards with shops
// and used, and the total. Painted; its width is the panel's choice, its height its form's.

#include "features/clients_registry/widgets/inventory_box.h"

namespace kiv {

class InventoryCard : public InventoryBox {
    Q_OBJECT
public:
    InventoryCard(InventoryBoxData data, const InventoryBoxTexts& texts, int width, QWidget* parent = nullptr);

    QStringList shownTexts() const override;
    static int heightFor(bool compact) { return compact ? 168 : 204; }

protected:
    int boxHeight() const override { return heightFor(m_data.compact); }
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace kiv
