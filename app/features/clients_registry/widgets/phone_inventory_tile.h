#pragma once
// One card profile's stock on a narrow cards inventory panel: a band in the stock colour with
// the name, the cards in stock with "Available" and a pill of the cards with shops. A low
// profile shows only by its red band and border.

#include "features/clients_registry/widgets/inventory_box.h"

namespace kiv {

class PhoneInventoryTile : public InventoryBox {
    Q_OBJECT
public:
    PhoneInventoryTile(InventoryBoxData data, const InventoryBoxTexts& texts, int width, QWidget* parent = nullptr);

    QStringList shownTexts() const override;
    static constexpr int kHeight = 124;

protected:
    int boxHeight() const override { return kHeight; }
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace kiv
