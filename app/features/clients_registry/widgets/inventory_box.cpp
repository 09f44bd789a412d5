/*
 * Holds the figures, texts and width of one box and, when the figures or width change, fixes the
 * widget's size with the height its subclass reports through boxHeight.
 */
#include "inventory_box.h"

namespace kiv {

// No size is fixed here: boxHeight is pure virtual and cannot be called before the subclass is
// constructed.
InventoryBox::InventoryBox(InventoryBoxData data, const InventoryBoxTexts& texts, int width, const QString& key, QWidget* parent)
    : QWidget(parent), m_data(std::move(data)), m_texts(texts), m_width(width)
{
    setObjectName(key);
    setAccessibleName(m_data.profileName);
}

void InventoryBox::setData(const InventoryBoxData& data)
{
    if (data == m_data)
        return;
    m_data = data;
    setFixedSize(m_width, boxHeight());
    setAccessibleName(m_data.profileName);
    update();
}

void InventoryBox::setTexts(const InventoryBoxTexts& texts)
{
    m_texts = texts;
    update();
}

void InventoryBox::setBoxWidth(int width)
{
    m_width = width;
    setFixedSize(m_width, boxHeight());
}

QFont InventoryBox::sized(int pixels, QFont::Weight weight) const
{
    QFont f = font();
    f.setPixelSize(pixels);
    f.setWeight(weight);
    return f;
}

}  // namespace kiv
