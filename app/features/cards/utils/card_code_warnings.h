#pragma once
// Whether the QR code and the barcode of a print layout scan once printed, and the warnings the
// card designer and the A4 preview show for those that would not. The codes are judged on sample
// cards made as a run makes them: PINs of the template's kind and length (or the last run's),
// a batch code of a real run and sequence numbers up to five digits, so that the widest code of
// a batch is the one judged.

#include "core/domain/cards/card_settings.h"
#include "core/domain/cards/card_template.h"
#include "core/isolates/card_code_room.h"

#include <QStringList>

#include <vector>

namespace kiv {

class AppStrings;

struct CardCodeSheet {
    CardTemplate cardTemplate;
    CardSettings settings;
    bool showQr = true;
    bool showBarcode = true;
    QString hotspotDns;  // the host part, as the run prints it
    QStringList pins;    // the last run's; empty: made up from the template
};

class CardCodeWarnings {
public:
    // The checks of the codes printed, QR code first.
    static std::vector<CardCodeCheck> check(const CardCodeSheet& sheet);
    // One warning for each check that does not scan.
    static QStringList texts(const std::vector<CardCodeCheck>& checks, int dpi, const AppStrings& strings);
    // The address a card's QR code opens, its PIN shown as "PIN".
    static QString loginAddress(const QString& hotspotDns);
};

}  // namespace kiv
