/*
 * Returns a template of fixed values in which just the name and id are the caller's, so two
 * templates made here differ in nothing else a test might compare.
 */
#include "card_template_fixture.h"

namespace kiv::test {

CardTemplate goldCardTemplate(const QString& cardName, const QString& id)
{
    CardTemplate t;
    t.id = id;
    t.cardName = cardName;
    t.cardType = 7;
    t.networkName = QStringLiteral("Net");
    t.salePrice = 500;
    t.passwordType = QStringLiteral("Numeric");
    t.passwordLength = 8;
    t.dataLimit = 5;
    t.dataUnit = QStringLiteral("GB");
    t.totalValidity = 30;
    t.validityUnit = QStringLiteral("Days");
    t.activePeriod = 3;
    t.activePeriodUnit = QStringLiteral("hours");
    return t;
}

}  // namespace kiv::test
