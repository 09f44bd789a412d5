#include "wrapping_label.h"

#include <QEvent>

namespace kiv {

WrappingLabel::Known WrappingLabel::askedAt(int width) const
{
    Known k;
    k.width = width;
    k.text = text();
    k.font = font();
    k.margins = contentsMargins();
    k.margin = margin();
    k.indent = indent();
    k.wrap = wordWrap();
    k.alignment = alignment();
    k.format = textFormat();
    return k;
}

int WrappingLabel::heightForWidth(int width) const
{
    // A label without text (a picture) asks the widget's own answer: nothing to remember.
    if (text().isEmpty())
        return QLabel::heightForWidth(width);
    Known asked = askedAt(width);
    for (const Known& k : m_known)
        if (k.width == asked.width && k.text == asked.text && k.margins == asked.margins && k.margin == asked.margin &&
            k.indent == asked.indent && k.wrap == asked.wrap && k.alignment == asked.alignment && k.format == asked.format &&
            k.font == asked.font)
            return k.height;
    asked.height = QLabel::heightForWidth(width);
    m_known[m_next] = asked;
    m_next = (m_next + 1) % m_known.size();
    return asked.height;
}

void WrappingLabel::changeEvent(QEvent* event)
{
    // A new style (sheet) or font may lay the same text out otherwise.
    m_known = {};
    QLabel::changeEvent(event);
}

}  // namespace kiv
