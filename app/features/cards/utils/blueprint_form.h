#pragma once
// What the blueprint editor holds while the user types: the texts of its fields as typed, the
// three choices and the colour, which blueprint it edits and which preset slot it carries. The
// fields are read only when saving: `check` says what stops a save, `build` makes the blueprint
// to store.
//
// A blueprint's name is also the router profile name of its cards. The form never shows it: a
// new blueprint is named "T-<card type>", and an edited one whose name follows its old card type
// follows the new one, unless stored cards carry the old name (renaming would take them out of
// the stock figures, the shops' sale lists and the session match).

#include "core/domain/cards/card_template.h"
#include "features/cards/utils/kiv_preset.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace kiv {

enum class BlueprintFormError { cardType, price };

struct BlueprintForm {
    static inline const QString kDefaultNetworkName = QStringLiteral("Tessaro ISP");
    static constexpr std::uint32_t kDefaultColour = 0xFF1E3A5F;

    std::optional<QString> editingId;
    std::optional<std::int64_t> presetSlot;
    QString blueprintName;
    QString cardType;
    QString networkName = kDefaultNetworkName;
    QString sellingPrice;
    QString pinLength = QStringLiteral("8");
    QString dataLimit;
    QString totalValidity;
    QString activePeriod;
    // A loaded value outside the choices is kept as it is until the user picks another.
    QString dataUnit = QStringLiteral("GB");
    QString activePeriodUnit = QStringLiteral("Days");
    QString passwordType = QStringLiteral("Alphanumeric");
    std::uint32_t colour = kDefaultColour;

    static const QStringList& dataUnits();
    static const QStringList& activePeriodUnits();
    static const QStringList& passwordTypes();

    // Puts a stored blueprint into the form for editing.
    void load(const CardTemplate& blueprint);
    // Starts a new customized blueprint with the preset's figures; the PIN length, the password
    // type and the colour stay.
    void applyPreset(const KivPreset& preset);
    // After a save (or the deletion of the blueprint under edit): a new blueprint again; the
    // network name, the PIN length, the choices and the colour stay.
    void reset();

    // Card type: a whole number above 0. Price: empty text and text that is no number pass (they
    // store 0); a number passes only when it is finite and whole.
    std::optional<BlueprintFormError> check() const;
    std::int64_t cardTypeValue() const;

    // The name the blueprint gets from the form's name rule, before any stored cards are asked.
    QString proposedName(const std::optional<CardTemplate>& existing) const;
    // The blueprint to store. `existing`: the stored blueprint under edit (its layout, background
    // and speeds carry over); `newId`: the id of a new blueprint; `keepExistingName`: stored cards
    // carry the existing name.
    CardTemplate build(const std::optional<CardTemplate>& existing, const QString& newId, bool keepExistingName) const;
};

}  // namespace kiv
