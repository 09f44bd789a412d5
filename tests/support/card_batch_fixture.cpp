/*
 * Builds a print batch from fixed values, with just the card count and the layout settings left to
 * the caller.
 */
#include "card_batch_fixture.h"

namespace kiv::test {

PdfVoucherBatchParams sampleCardBatch(int count, const CardSettings& settings)
{
    PdfVoucherBatchParams p;
    p.applyPrintLayout(settings);
    p.networkName = QStringLiteral("Tessaro ISP");
    p.cardType = 3;
    p.dataLimit = 5;
    p.dataUnit = QStringLiteral("GB");
    p.totalValidity = 30;
    p.validityUnit = QStringLiteral("Days");
    p.activePeriod = 3;
    p.activePeriodUnit = QStringLiteral("hours");
    p.setCardColor(0xFF1B263B);
    p.batchId = kSampleBatchId;
    p.hotspotDns = QStringLiteral("10.5.50.1");
    for (int i = 0; i < count; ++i) {
        // Steps of 37 keep the PINs distinct: 10000000, 10000037, 10000074; each fills both
        // leading fields of its card.
        const QString pin = QString::number(10'000'000 + i * 37);
        p.cards.push_back({pin, pin, i + 1});
    }
    return p;
}

}  // namespace kiv::test
