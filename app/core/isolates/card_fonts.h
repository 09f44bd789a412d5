#pragma once
// The font families of the card sheets. "Default" stands for Arial and uses Liberation Sans (the
// same metrics); Roboto comes from the system; Montserrat, Oswald and Raleway are compiled in.
// Arabic text falls back to Noto Sans Arabic. Fonts are registered with the font database on
// the UI thread before any worker paints with them.

#include <QString>
#include <QStringList>

namespace kiv {

struct CardFontFaces {
    QString regularFamily;
    QString boldFamily;
};

class CardFonts {
public:
    // The families offered by the designer, "Default" first.
    static QStringList choices();

    // Registers the regular and bold faces of a family choice and returns the family names to
    // paint with. A choice that is unknown or whose files do not load falls back to "Default";
    // when that fails too, throws std::runtime_error.
    static CardFontFaces resolve(const QString& fontFamily);

    // Families that supply characters the chosen family lacks (registered by resolve()).
    static QStringList fallbackFamilies();
};

}  // namespace kiv
