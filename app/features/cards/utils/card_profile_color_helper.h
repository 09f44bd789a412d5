#pragma once
// One colour per card type or profile name, so that a kind of card looks the same wherever it
// is shown.

#include <QRgb>
#include <QString>

namespace kiv {

class CardProfileColorHelper {
public:
    // Opaque ARGB: the colour of the first known type name the upper-cased name contains, else
    // a hue derived from the name's UTF-16 code units.
    static QRgb getColor(const QString& name);
};

}  // namespace kiv
