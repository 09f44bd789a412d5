/*
 * Reads and writes card templates as JSON and derives the two texts screens show for them. Reading
 * goes key by key through JsonFields: required keys throw when missing, optional ones get a
 * default, and the three printed elements are read as nested LayoutField objects. Writing emits
 * each key, with null for an absent optional, so a saved template reads back without relying on
 * the defaults.
 */
#include "card_template.h"

#include "core/utils/json_fields.h"

#include <QRegularExpression>

namespace kiv {

namespace {

using Json = nlohmann::ordered_json;

// The fallback replaces a whole missing field, not single members of it. A stored pinField of
// {"x": 0.2} gets y 0.5 and size 14 from LayoutField::fromJson, not the 0.6 and 16 of
// defaultPinField().
LayoutField fieldOr(const Json& json, const char* key, const LayoutField& fallback)
{
    const auto it = json.find(key);
    if (it == json.end() || it->is_null())
        return fallback;
    return LayoutField::fromJson(*it);
}

}  // namespace

CardTemplate CardTemplate::fromJson(const Json& json)
{
    JsonFields::requireObject(json, "A card template");
    CardTemplate t;
    t.id = JsonFields::requiredString(json, "id");
    t.cardName = JsonFields::requiredString(json, "cardName");
    t.cardType = JsonFields::requiredInteger(json, "cardType");
    t.networkName = JsonFields::string(json, "networkName").value_or(QStringLiteral("Tessaro ISP"));
    t.salePrice = JsonFields::number(json, "salePrice");
    // Tests for presence, not for zero: a stored salePrice of 0 is kept and "cost" is not
    // consulted.
    if (!t.salePrice)
        t.salePrice = JsonFields::number(json, "cost");
    t.passwordType = JsonFields::requiredString(json, "passwordType");
    t.passwordLength = JsonFields::integer(json, "passwordLength").value_or(8);
    t.dataLimit = JsonFields::requiredInteger(json, "dataLimit");
    t.dataUnit = JsonFields::requiredString(json, "dataUnit");
    t.totalValidity = JsonFields::requiredInteger(json, "totalValidity");
    t.validityUnit = JsonFields::string(json, "validityUnit").value_or(QStringLiteral("Hours"));
    t.activePeriod = JsonFields::requiredInteger(json, "activePeriod");
    t.activePeriodUnit = JsonFields::requiredString(json, "activePeriodUnit");
    t.cardColor = JsonFields::requiredColour(json, "cardColor");
    t.backgroundImagePath = JsonFields::string(json, "backgroundImagePath");
    t.pinField = fieldOr(json, "pinField", defaultPinField());
    t.priceField = fieldOr(json, "priceField", defaultPriceField());
    t.validityField = fieldOr(json, "validityField", defaultValidityField());
    t.uploadSpeed = JsonFields::string(json, "uploadSpeed").value_or(QStringLiteral("2M"));
    t.downloadSpeed = JsonFields::string(json, "downloadSpeed").value_or(QStringLiteral("4M"));
    t.isKivTemplate = JsonFields::boolean(json, "isKivTemplate").value_or(false);
    t.kivTemplateId = JsonFields::integer(json, "kivTemplateId");
    return t;
}

// ordered_json keeps insertion order, so the order of these statements is the order of the keys in
// the stored text.
Json CardTemplate::toJson() const
{
    Json j;
    j["id"] = id.toStdString();
    j["cardName"] = cardName.toStdString();
    j["cardType"] = cardType;
    j["networkName"] = networkName.toStdString();
    // Both branches are wrapped in Json because a conditional needs one common type for a number
    // and null.
    j["salePrice"] = salePrice ? Json(*salePrice) : Json(nullptr);
    j["passwordType"] = passwordType.toStdString();
    j["passwordLength"] = passwordLength;
    j["dataLimit"] = dataLimit;
    j["dataUnit"] = dataUnit.toStdString();
    j["totalValidity"] = totalValidity;
    j["validityUnit"] = validityUnit.toStdString();
    j["activePeriod"] = activePeriod;
    j["activePeriodUnit"] = activePeriodUnit.toStdString();
    j["cardColor"] = cardColor;
    j["backgroundImagePath"] = JsonFields::stringOrNull(backgroundImagePath);
    j["pinField"] = pinField.toJson();
    j["priceField"] = priceField.toJson();
    j["validityField"] = validityField.toJson();
    j["uploadSpeed"] = uploadSpeed.toStdString();
    j["downloadSpeed"] = downloadSpeed.toStdString();
    j["isKivTemplate"] = isKivTemplate;
    j["kivTemplateId"] = kivTemplateId ? Json(*kivTemplateId) : Json(nullptr);
    return j;
}

std::vector<CardTemplate> CardTemplate::listFromJsonText(const QString& text)
{
    return JsonFields::readList<CardTemplate>(text, "The stored card templates");
}

QString CardTemplate::listToJsonText(const std::vector<CardTemplate>& templates)
{
    return JsonFields::writeList(templates);
}

QString CardTemplate::displayName() const
{
    // Anchored at both ends, so "Kiv 12" and "kiv12" count as placeholders, while "Kiv" alone or
    // "Kiv 12 Gold" stays a real name. With cardType 5, "Kiv 12" is shown as "T-5".
    static const QRegularExpression placeholder(QStringLiteral("^Kiv\\s*\\d+$"), QRegularExpression::CaseInsensitiveOption);
    const QString name = cardName.trimmed();
    if (name.isEmpty() || placeholder.match(name).hasMatch())
        return QStringLiteral("T-") + QString::number(cardType);
    return name;
}

QString CardTemplate::backgroundFileName() const
{
    if (!backgroundImagePath)
        return {};
    const QString& path = *backgroundImagePath;
    // lastIndexOf gives -1 for a separator that does not occur, so the larger result is the last
    // separator of either kind. With neither present, cut + 1 is 0 and the whole path is returned;
    // a path ending in a separator gives an empty name.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    return path.mid(cut + 1);
}

}  // namespace kiv
