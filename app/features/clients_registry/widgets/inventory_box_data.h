#pragma once
// What one profile's card or tile of the cards inventory panel shows, and the panel's texts.

#include <QColor>
#include <QString>

#include <cstdint>

namespace kiv {

struct InventoryBoxData {
    QString profileName;
    std::int64_t available = 0;
    std::int64_t withShop = 0;
    std::int64_t used = 0;
    std::int64_t total = 0;
    bool low = false;
    QColor colour;
    double fill = 0;  // 0 to 1
    bool compact = false;

    bool operator==(const InventoryBoxData&) const = default;
};

struct InventoryBoxTexts {
    QString restock;
    QString availableInWarehouse;
    QString inShops;
    QString used;
    QString total;
    QString available;

    bool operator==(const InventoryBoxTexts&) const = default;
};

}  // namespace kiv
