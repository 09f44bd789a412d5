#pragma once
// A print batch of the "Gold" sample template: 8-digit PINs, sequence numbers from 1.

#include "core/domain/cards/card_settings.h"
#include "core/isolates/pdf_voucher_batch_params.h"

namespace kiv::test {

inline const QString kSampleBatchId = QStringLiteral("BTCH_Gold_20250101_120000_A1B2C3D4");

PdfVoucherBatchParams sampleCardBatch(int count, const CardSettings& settings = CardSettings());

}  // namespace kiv::test
