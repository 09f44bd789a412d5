#pragma once
// A card template (a "blueprint"): the design and service definition of one kind of card. The
// templates are stored together as one JSON array under the preference kiv_card_templates.

#include "layout_field.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace kiv {

struct CardTemplate {
    static inline const QString kPreferenceKey = QStringLiteral("kiv_card_templates");

    QString id;
    QString cardName;
    std::int64_t cardType = 0;
    QString networkName;  // "Tessaro ISP" when a stored template has none
    std::optional<double> salePrice;
    QString passwordType;
    std::int64_t passwordLength = 8;
    std::int64_t dataLimit = 0;
    QString dataUnit;
    std::int64_t totalValidity = 0;
    QString validityUnit = QStringLiteral("Hours");
    std::int64_t activePeriod = 0;
    QString activePeriodUnit;
    std::uint32_t cardColor = 0xFF000000;
    std::optional<QString> backgroundImagePath;
    LayoutField pinField = defaultPinField();
    LayoutField priceField = defaultPriceField();
    LayoutField validityField = defaultValidityField();
    QString uploadSpeed = QStringLiteral("2M");
    QString downloadSpeed = QStringLiteral("4M");
    bool isKivTemplate = false;
    std::optional<std::int64_t> kivTemplateId;

    static LayoutField defaultPinField() { return {0.5, 0.6, 16, 0xFF000000}; }
    static LayoutField defaultPriceField() { return {0.15, 0.75, 13, 0xFF000000}; }
    static LayoutField defaultValidityField() { return {0.75, 0.75, 12, 0xFF000000}; }

    // Throws JsonFormatError when a required key is missing or a key has the wrong type. A
    // legacy "cost" stands in for a missing "salePrice".
    static CardTemplate fromJson(const nlohmann::ordered_json& json);
    // All 22 keys in declaration order; "cost" is never written.
    nlohmann::ordered_json toJson() const;

    // The stored list: an empty text means no templates; a damaged text fails as a whole.
    static std::vector<CardTemplate> listFromJsonText(const QString& text);
    static QString listToJsonText(const std::vector<CardTemplate>& templates);

    // How lists and vault cards name the template: its card name trimmed, or "T-<card type>"
    // when that is empty or reads "Kiv" and digits (any case, blanks allowed between).
    QString displayName() const;
    // The last part of the background path split at "\" and "/"; empty without a background.
    QString backgroundFileName() const;

    // Templates are the same template when their ids are equal.
    bool operator==(const CardTemplate& other) const { return id == other.id; }
};

}  // namespace kiv

template <>
struct std::hash<kiv::CardTemplate> {
    std::size_t operator()(const kiv::CardTemplate& t) const noexcept
    {
        return std::hash<std::u16string_view>()(
            std::u16string_view(reinterpret_cast<const char16_t*>(t.id.utf16()), t.id.size()));
    }
};
