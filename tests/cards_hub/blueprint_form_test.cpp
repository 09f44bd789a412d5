// The blueprint editor's rules without its widgets: what a save refuses, how the stored
// blueprint is made from the typed texts, presets, loading and the name that follows the card
// type.

#include "core/utils/dart_format.h"
#include "core/utils/number_text.h"
#include "features/cards/utils/blueprint_form.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kiv;

namespace {

// Fills only the two fields that check() judges here and leaves the others at the form's defaults.
// Without a price argument the price text is empty, which is allowed.
BlueprintForm withType(const QString& cardType, const QString& price = QString())
{
    BlueprintForm form;
    form.cardType = cardType;
    form.sellingPrice = price;
    return form;
}

// The password type, its length and both speeds differ from what a new blueprint gets
// (Alphanumeric, 8, 2M and 4M), so a save that falls back to defaults instead of keeping the
// stored values is noticed.
CardTemplate stored(const QString& id, const QString& name, std::int64_t cardType)
{
    CardTemplate t;
    t.id = id;
    t.cardName = name;
    t.cardType = cardType;
    t.salePrice = 95;
    t.passwordType = QStringLiteral("Numeric");
    t.passwordLength = 6;
    t.dataLimit = 5;
    t.dataUnit = QStringLiteral("GB");
    t.totalValidity = 24;
    t.activePeriod = 1;
    t.activePeriodUnit = QStringLiteral("Days");
    t.cardColor = 0xFF7C3AED;
    t.backgroundImagePath = QStringLiteral("C:\\bg\\blue.png");
    t.uploadSpeed = QStringLiteral("1M");
    t.downloadSpeed = QStringLiteral("8M");
    t.pinField = {0.4, 0.5, 20, 0xFFFFFFFF};
    return t;
}

}  // namespace

TEST(NumberText, ReadsWholeNumbersAndNumbersAsTyped)
{
    EXPECT_EQ(NumberText::integer(QStringLiteral(" 100 ")), 100);
    EXPECT_EQ(NumberText::integer(QStringLiteral("-5")), -5);
    // Only plain whole numbers are read: no decimal point, exponent or thousands separator. The
    // 20-digit text is beyond the 64-bit range and gives no value instead of a cut-off one.
    for (const char* text : {"100.0", "abc", "", "1e3", "99999999999999999999", "1,000"})
        EXPECT_EQ(NumberText::integer(QString::fromLatin1(text)), std::nullopt) << text;

    EXPECT_EQ(NumberText::number(QStringLiteral("95.5")), 95.5);
    EXPECT_EQ(NumberText::number(QStringLiteral("1e2")), 100.0);
    // Infinity and NaN count as numbers here, so a caller that needs a finite value must test for
    // it. The blueprint form does so for its price.
    EXPECT_TRUE(std::isinf(*NumberText::number(QStringLiteral("inf"))));
    EXPECT_TRUE(std::isinf(*NumberText::number(QStringLiteral("-Infinity"))));
    EXPECT_TRUE(std::isnan(*NumberText::number(QStringLiteral("nan"))));
    for (const char* text : {"abc", "", "  ", "1,000", "95.5.1"})
        EXPECT_EQ(NumberText::number(QString::fromLatin1(text)), std::nullopt) << text;
}

TEST(BlueprintForm, SaveRefusalsForCardTypeAndPrice)
{
    struct Case {
        const char* cardType;
        const char* price;
        std::optional<BlueprintFormError> expected;
    };
    // The card type must be a whole number above zero. The price is refused only if it reads as a
    // number that is not whole or not finite. Empty or unreadable text passes, because a save
    // turns it into 0. "95.0" passes as the whole number 95, and spaces around either text are
    // ignored.
    const Case cases[] = {
        {"0", "", BlueprintFormError::cardType},      {"-5", "", BlueprintFormError::cardType},
        {"abc", "", BlueprintFormError::cardType},    {"100.0", "", BlueprintFormError::cardType},
        {"", "", BlueprintFormError::cardType},       {"100", "95.5", BlueprintFormError::price},
        {"100", "inf", BlueprintFormError::price},    {"100", "nan", BlueprintFormError::price},
        {"100", "0.5", BlueprintFormError::price},    {"100", "95", std::nullopt},
        {"100", "95.0", std::nullopt},                {"100", "", std::nullopt},
        {"100", "abc", std::nullopt},                 {" 250 ", " 200 ", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(withType(QString::fromLatin1(c.cardType), QString::fromLatin1(c.price)).check(), c.expected)
            << c.cardType << " / " << c.price;
}

TEST(BlueprintForm, ANewBlueprintTakesTheTypedValuesAndTheDefaults)
{
    // Unreadable and empty texts do not stop the build; each falls back to its own value: the
    // price "abc" to 0, the PIN length "x" to 8 and the empty validity to 0. Spaces around the
    // network name are cut off.
    BlueprintForm form = withType(QStringLiteral("100"), QStringLiteral("abc"));
    form.networkName = QStringLiteral("  Net One  ");
    form.pinLength = QStringLiteral("x");
    form.dataLimit = QStringLiteral("5");
    form.totalValidity = QStringLiteral("");
    form.activePeriod = QStringLiteral("2");
    form.colour = 0xFF2ECC71;
    // Without an existing blueprint, the given id is used and the name is made from the card type:
    // 100 gives T-100.
    const CardTemplate t = form.build(std::nullopt, QStringLiteral("1700000000123"), false);
    EXPECT_EQ(t.id, QStringLiteral("1700000000123"));
    EXPECT_EQ(t.cardName, QStringLiteral("T-100"));
    EXPECT_EQ(t.cardType, 100);
    EXPECT_EQ(t.networkName, QStringLiteral("Net One"));
    EXPECT_EQ(t.salePrice, 0.0);
    EXPECT_EQ(t.passwordLength, 8);
    EXPECT_EQ(t.dataLimit, 5);
    EXPECT_EQ(t.totalValidity, 0);
    EXPECT_EQ(t.activePeriod, 2);
    EXPECT_EQ(t.dataUnit, QStringLiteral("GB"));
    EXPECT_EQ(t.activePeriodUnit, QStringLiteral("Days"));
    EXPECT_EQ(t.passwordType, QStringLiteral("Alphanumeric"));
    EXPECT_EQ(t.validityUnit, QStringLiteral("Hours"));
    EXPECT_EQ(t.cardColor, 0xFF2ECC71u);
    EXPECT_EQ(t.backgroundImagePath, std::nullopt);
    EXPECT_EQ(t.pinField, CardTemplate::defaultPinField());
    EXPECT_EQ(t.uploadSpeed, QStringLiteral("2M"));
    EXPECT_EQ(t.downloadSpeed, QStringLiteral("4M"));
    EXPECT_FALSE(t.isKivTemplate);
    EXPECT_EQ(t.kivTemplateId, std::nullopt);
}

TEST(BlueprintForm, LoadThenSaveKeepsTheStoredBlueprint)
{
    // Opening a blueprint and saving it untouched must change nothing, including values the form
    // has no choice for and those it does not show as text.
    CardTemplate original = stored(QStringLiteral("b1"), QStringLiteral("Gold"), 250);
    original.dataUnit = QStringLiteral("PB");  // not among the choices: written back unchanged
    original.kivTemplateId = 4;
    BlueprintForm form;
    form.load(original);
    EXPECT_EQ(form.editingId, QStringLiteral("b1"));
    // The price is shown with its decimal part even when whole, which is why check() has to accept
    // "95.0"; otherwise no loaded blueprint could be saved again.
    EXPECT_EQ(form.sellingPrice, QStringLiteral("95.0"));
    EXPECT_EQ(form.presetSlot, 4);
    ASSERT_EQ(form.check(), std::nullopt);
    // An edited blueprint keeps its own id, so the id passed here must not turn up in the result.
    const CardTemplate saved = form.build(original, QStringLiteral("unused"), false);
    EXPECT_EQ(saved.toJson(), original.toJson());

    CardTemplate priceless = original;
    // A blueprint stored without a price is shown as 0.0, not as an empty text.
    priceless.salePrice.reset();
    form.load(priceless);
    EXPECT_EQ(form.sellingPrice, QStringLiteral("0.0"));
}

TEST(BlueprintForm, TheNameFollowsTheCardTypeOnlyWhileItIsTheTypeName)
{
    // The name counts as automatic because it equals "T-" plus the stored card type, 100. With the
    // type changed to 250 it therefore moves on to T-250.
    const CardTemplate byType = stored(QStringLiteral("b1"), QStringLiteral("T-100"), 100);
    BlueprintForm form;
    form.load(byType);
    form.cardType = QStringLiteral("250");
    EXPECT_EQ(form.proposedName(byType), QStringLiteral("T-250"));
    EXPECT_EQ(form.build(byType, QString(), false).cardName, QStringLiteral("T-250"));
    // Stored cards carry T-100: the blueprint keeps it.
    EXPECT_EQ(form.build(byType, QString(), true).cardName, QStringLiteral("T-100"));

    // "Gold" is not the name that type 100 would give, so it was chosen by hand and stays when the
    // type changes.
    const CardTemplate named = stored(QStringLiteral("b2"), QStringLiteral("Gold"), 100);
    form.load(named);
    form.cardType = QStringLiteral("250");
    EXPECT_EQ(form.build(named, QString(), false).cardName, QStringLiteral("Gold"));
}

TEST(BlueprintForm, APresetStartsANewBlueprintAndKeepsPinAndColour)
{
    BlueprintForm form;
    // An existing blueprint is loaded first so that there is something to clear. The preset must
    // drop its id, card type and name, or the save would overwrite that blueprint.
    form.load(stored(QStringLiteral("b1"), QStringLiteral("Gold"), 250));
    // Differs from the stored length of 6, so the check below shows that the text typed by the
    // user survives the preset, not just the loaded one.
    form.pinLength = QStringLiteral("10");
    // Slots count from 1 and the list from 0, so index 7 holds slot 8.
    const KivPreset& t8 = kivPresets().at(7);
    ASSERT_EQ(t8.slot, 8);
    form.applyPreset(t8);
    EXPECT_EQ(form.editingId, std::nullopt);
    EXPECT_EQ(form.presetSlot, 8);
    EXPECT_EQ(form.sellingPrice, QStringLiteral("0.5"));
    EXPECT_EQ(form.dataLimit, QStringLiteral("500"));
    EXPECT_EQ(form.dataUnit, QStringLiteral("MB"));
    EXPECT_EQ(form.totalValidity, QStringLiteral("2"));
    EXPECT_EQ(form.activePeriodUnit, QStringLiteral("Hours"));
    EXPECT_TRUE(form.cardType.isEmpty());
    EXPECT_TRUE(form.blueprintName.isEmpty());
    EXPECT_EQ(form.networkName, BlueprintForm::kDefaultNetworkName);
    EXPECT_EQ(form.pinLength, QStringLiteral("10"));
    EXPECT_EQ(form.passwordType, QStringLiteral("Numeric"));
    EXPECT_EQ(form.colour, 0xFF7C3AEDu);
    // The preset leaves the card type empty. Once it is filled in, the price of 0.5 is what is
    // left to refuse, as it is not whole, so this preset cannot be saved until the price is
    // changed.
    form.cardType = QStringLiteral("500");
    EXPECT_EQ(form.check(), BlueprintFormError::price);
    EXPECT_EQ(DartFormat::doubleToString(kivPresets().at(12).price), QStringLiteral("500.0"));
}

// The blueprint being edited is left out of both sets, so its own slot and colour stay open to it.
// While "a" is edited, slot 3 is free again and only b's colour is taken; with no id given, both
// colours are. Blueprint b has no preset slot and adds nothing to the first set.
TEST(BlueprintForm, SlotsAndColoursOfOthersAreUsedNotThoseOfTheEditedOne)
{
    CardTemplate a = stored(QStringLiteral("a"), QStringLiteral("A"), 1);
    a.kivTemplateId = 3;
    a.cardColor = kBlueprintPalette[0];
    CardTemplate b = stored(QStringLiteral("b"), QStringLiteral("B"), 2);
    b.cardColor = kBlueprintPalette[1];
    const std::vector<CardTemplate> all = {a, b};
    EXPECT_EQ(usedPresetSlots(all, std::nullopt), (QSet<std::int64_t>{3}));
    EXPECT_TRUE(usedPresetSlots(all, QStringLiteral("a")).isEmpty());
    EXPECT_EQ(usedBlueprintColours(all, QStringLiteral("a")), (QSet<std::uint32_t>{kBlueprintPalette[1]}));
    EXPECT_EQ(usedBlueprintColours(all, std::nullopt).size(), 2);
    EXPECT_EQ(kivPresets().size(), 15u);
}
