#pragma once
// What a production run is started with: the template and the count, whether it stays local,
// the provisioning engine, the language of its print step, and the whole print layout of its
// sheets (sizes in points, the template's printed values, the hotspot host and the logo).
// ProductionRunBuilder makes it; the run adds only its batch id and its cards.

#include "core/isolates/pdf_voucher_batch_params.h"
#include "core/domain/cards/card_template.h"

#include <QString>

namespace kiv {

struct ProductionRunParams {
    CardTemplate cardTemplate;
    int count = 0;
    // The sheet capacity the operator asked for (1 to 120); pages are laid out by the grid of
    // the print layout, so it is only logged.
    int cardsPerPage = 51;
    // True: no router work now; the batch is queued for the next connect.
    bool localMode = false;
    QString provisioningEngine = QStringLiteral("usermanager");
    // The language of the print step's texts.
    QString languageCode = QStringLiteral("en");
    PdfVoucherBatchParams printLayout;
};

}  // namespace kiv
