#pragma once
// Qt's PDF writer embeds subsets of TrueType fonts and tags the subset's name in the font
// descriptor ("ABCDEF+Name") but not in the font dictionaries' BaseFont, so readers do not see
// the fonts as subsets. This gives BaseFont the descriptor's tagged name and rewrites the
// cross-reference table. A document it does not understand is returned unchanged.

#include <QByteArray>

namespace kiv {

class PdfSubsetFontNames {
public:
    static QByteArray apply(const QByteArray& pdf);
};

}  // namespace kiv
