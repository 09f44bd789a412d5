#pragma once
// The card template the card tests and benchmarks make cards from: numeric PINs of 8 digits,
// 5 GB, 30 days of validity, 3 hours of use, sold at 500.

#include "core/domain/cards/card_template.h"

namespace kiv::test {

CardTemplate goldCardTemplate(const QString& cardName = QStringLiteral("Gold"), const QString& id = QStringLiteral("t1"));

}  // namespace kiv::test
