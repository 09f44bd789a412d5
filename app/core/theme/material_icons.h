#pragma once
// Icons by their Material Symbols names, drawn from the compiled-in Material Symbols font (one
// glyph per name, reached as a ligature) in the colour asked for. Every name the console uses is
// listed in usedNames(), and a test checks that each resolves to exactly one glyph: add a new
// name there.

#include <QColor>
#include <QIcon>
#include <QString>
#include <QStringList>

namespace kiv {

class MaterialIcons {
public:
    // The family the font registered under (Qt names the variable font by its optical size).
    static QString family();

    static QIcon icon(const QString& name, const QColor& color);
    // The names the console draws.
    static QStringList usedNames();
};

}  // namespace kiv
