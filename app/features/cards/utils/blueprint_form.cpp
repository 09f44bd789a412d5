/*
 * Moves a blueprint's figures into editable texts and back, and applies the name rule on the way
 * back. `load`, `applyPreset` and `reset` decide whether the next save edits a blueprint or makes
 * a new one, through `editingId`. `build` does not call `check`, so the caller runs that first;
 * `build` itself replaces unreadable numbers with fallbacks. The form keeps only the id of the
 * blueprint under edit, which is why the stored one is passed in again when saving.
 */
#include "blueprint_form.h"

#include "core/utils/dart_format.h"
#include "core/utils/number_text.h"

#include <cmath>

namespace kiv {

namespace {

QString integerText(std::int64_t value) { return QString::number(value); }

// The fallback replaces only text that yields no integer; a number that was read is returned
// without a range test.
std::int64_t integerOr(const QString& text, std::int64_t fallback)
{
    return NumberText::integer(text).value_or(fallback);
}

}  // namespace

const QStringList& BlueprintForm::dataUnits()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QStringList units = {QStringLiteral("KB"), QStringLiteral("MB"), QStringLiteral("GB"), QStringLiteral("TB")};
    return units;
}

const QStringList& BlueprintForm::activePeriodUnits()
{
    static const QStringList units = {QStringLiteral("Hours"), QStringLiteral("Days"), QStringLiteral("Weeks"),
                                      QStringLiteral("Months")};
    return units;
}

const QStringList& BlueprintForm::passwordTypes()
{
    static const QStringList types = {QStringLiteral("Numeric"), QStringLiteral("Alphanumeric"),
                                      QStringLiteral("Alphabetical")};
    return types;
}

void BlueprintForm::load(const CardTemplate& t)
{
    editingId = t.id;
    blueprintName = t.cardName;
    cardType = integerText(t.cardType);
    networkName = t.networkName;
    // A blueprint without a price is shown as zero and, if left so, is saved with a price of 0.0,
    // no longer without one.
    sellingPrice = DartFormat::doubleToString(t.salePrice.value_or(0.0));
    passwordType = t.passwordType;
    pinLength = integerText(t.passwordLength);
    dataLimit = integerText(t.dataLimit);
    dataUnit = t.dataUnit;
    totalValidity = integerText(t.totalValidity);
    activePeriod = integerText(t.activePeriod);
    activePeriodUnit = t.activePeriodUnit;
    colour = t.cardColor;
    presetSlot = t.kivTemplateId;
}

void BlueprintForm::applyPreset(const KivPreset& preset)
{
    presetSlot = preset.slot;
    // Without an id, `build` takes the new one, so the preset's figures cannot overwrite the
    // blueprint that was open before.
    editingId.reset();
    dataLimit = integerText(preset.dataLimit);
    totalValidity = integerText(preset.totalValidity);
    activePeriod = integerText(preset.activePeriod);
    dataUnit = preset.dataUnit;
    activePeriodUnit = preset.activePeriodUnit;
    sellingPrice = DartFormat::doubleToString(preset.price);
    blueprintName.clear();
    // An empty card type reads as 0, so `check` refuses the save until the user enters one.
    cardType.clear();
    networkName = kDefaultNetworkName;
}

void BlueprintForm::reset()
{
    editingId.reset();
    // A slot left here would be written into the next blueprint by `build`.
    presetSlot.reset();
    blueprintName.clear();
    cardType.clear();
    sellingPrice.clear();
    dataLimit.clear();
    totalValidity.clear();
    activePeriod.clear();
}

std::int64_t BlueprintForm::cardTypeValue() const { return integerOr(cardType, 0); }

std::optional<BlueprintFormError> BlueprintForm::check() const
{
    // Tested first, so when both fields are wrong only the card type is reported. Empty text and
    // text that is no number count as 0 and stop here too.
    if (cardTypeValue() <= 0)
        return BlueprintFormError::cardType;
    // A non-finite price would pass a fraction test and cannot be stored as JSON.
    if (const std::optional<double> price = NumberText::number(sellingPrice))
        if (!std::isfinite(*price) || std::trunc(*price) != *price)
            return BlueprintFormError::price;
    return std::nullopt;
}

QString BlueprintForm::proposedName(const std::optional<CardTemplate>& existing) const
{
    const QString typed = blueprintName.trimmed();
    const QString byType = QStringLiteral("T-") + integerText(cardTypeValue());
    if (typed.isEmpty())
        return byType;
    // A stored "T-5" of card type 5 becomes "T-7" when the type is changed to 7; a name such as
    // "Gold" does not match and stays.
    if (existing && typed == QStringLiteral("T-") + integerText(existing->cardType))
        return byType;
    return typed;
}

CardTemplate BlueprintForm::build(const std::optional<CardTemplate>& existing, const QString& newId,
                                  bool keepExistingName) const
{
    CardTemplate t;
    if (existing) {
        t = *existing;  // background, layout fields and speeds carry over
    } else {
        t.backgroundImagePath.reset();
        t.pinField = CardTemplate::defaultPinField();
        t.priceField = CardTemplate::defaultPriceField();
        t.validityField = CardTemplate::defaultValidityField();
        t.uploadSpeed = QStringLiteral("2M");
        t.downloadSpeed = QStringLiteral("4M");
    }
    // The form's own id decides, not `existing`: `newId` is used only when nothing is under edit.
    t.id = editingId.value_or(newId);
    // `keepExistingName` has no effect without a stored blueprint.
    t.cardName = existing && keepExistingName ? existing->cardName : proposedName(existing);
    t.cardType = cardTypeValue();
    t.networkName = networkName.trimmed();
    const std::optional<double> price = NumberText::number(sellingPrice);
    // Texts that `check` lets through without being a number end here as 0.
    t.salePrice = price && std::isfinite(*price) ? *price : 0.0;
    t.passwordType = passwordType;
    // An unreadable PIN length falls back to 8, the form's initial value, while the other figures
    // fall back to 0.
    t.passwordLength = integerOr(pinLength, 8);
    t.dataLimit = integerOr(dataLimit, 0);
    t.totalValidity = integerOr(totalValidity, 0);
    t.activePeriod = integerOr(activePeriod, 0);
    t.dataUnit = dataUnit;
    t.activePeriodUnit = activePeriodUnit;
    // The form has no field for this unit, so a total validity of 48 is stored as 48 Hours.
    t.validityUnit = QStringLiteral("Hours");
    t.cardColor = colour;
    // The result is not marked as a template itself, even when it carries a preset slot.
    t.isKivTemplate = false;
    t.kivTemplateId = presetSlot;
    return t;
}

}  // namespace kiv
