#pragma once
// What the cards and tiles of the cards inventory panel share: one profile's figures and the
// panel's texts, painted in a box whose width the panel chooses and whose height is its form's.

#include "features/clients_registry/widgets/inventory_box_data.h"

#include <QWidget>

namespace kiv {

class InventoryBox : public QWidget {
    Q_OBJECT
public:
    void setData(const InventoryBoxData& data);
    void setTexts(const InventoryBoxTexts& texts);
    void setBoxWidth(int width);
    const InventoryBoxData& data() const { return m_data; }
    // What the box reads, in reading order (tests).
    virtual QStringList shownTexts() const = 0;
    QSize sizeHint() const override { return {m_width, boxHeight()}; }

protected:
    InventoryBox(InventoryBoxData data, const InventoryBoxTexts& texts, int width, const QString& key, QWidget* parent);
    virtual int boxHeight() const = 0;
    // The widget's font at that pixel size and weight.
    QFont sized(int pixels, QFont::Weight weight) const;

    InventoryBoxData m_data;
    InventoryBoxTexts m_texts;
    int m_width;
};

}  // namespace kiv
