#pragma once
// What the operator asks of a production run: a template and a count, the sheet's layout and
// elements as the Generate & Print tab holds them, and whether the cards stay local.

#include "core/domain/cards/card_print_options.h"
#include "core/domain/cards/card_settings.h"
#include "core/domain/cards/card_template.h"

#include <QString>

namespace kiv {

struct ProductionRequest {
    CardTemplate cardTemplate;
    int count = 0;
    // As typed in "Cards/Page": 51 when it is not a whole number, then 1 to 120.
    QString cardsPerPageText = QStringLiteral("51");
    bool offline = false;
    CardPrintOptions options;
    CardSettings settings;
    QString languageCode = QStringLiteral("en");
};

}  // namespace kiv
