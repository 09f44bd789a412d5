#pragma once
// The figures a production run is started with, from the print layout and the operator's
// texts: the cards per page (51 when the text is not a whole number, then 1 to 120), columns
// and rows (at least 1), and the cell, margin and spacing in points. The cell is the fixed card
// size in manual mode; otherwise the A4 sheet less the margins and gaps, shared out.

#include "core/domain/cards/card_settings.h"

#include <QString>

namespace kiv {

struct GenerateRunLayout {
    static constexpr int kDefaultCardsPerPage = 51;
    static constexpr int kMaxCardsPerPage = 120;

    int cardsPerPage = kDefaultCardsPerPage;
    int columns = 1;
    int rows = 1;
    double cellWidthPt = 0;
    double cellHeightPt = 0;
    double marginPt = 0;
    double spacingPt = 0;

    static GenerateRunLayout compute(const CardSettings& settings, const QString& cardsPerPageText);
    // A whole number typed by the operator (blanks around it and a sign allowed); 0 otherwise.
    static qint64 parseWhole(const QString& text);
};

}  // namespace kiv
