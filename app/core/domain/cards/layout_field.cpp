/*
 * Reads and writes the placement of one printed element, filling absent members with a centred, 14
 * point, opaque black default.
 */
#include "layout_field.h"

#include "core/utils/json_fields.h"

namespace kiv {

LayoutField LayoutField::fromJson(const nlohmann::ordered_json& json)
{
    JsonFields::requireObject(json, "A layout field");
    // These defaults repeat the member initialisers in the header; keep the two in step.
    LayoutField f;
    f.x = JsonFields::number(json, "x").value_or(0.5);
    f.y = JsonFields::number(json, "y").value_or(0.5);
    f.fontSize = JsonFields::number(json, "fontSize").value_or(14);
    f.color = JsonFields::colour(json, "color").value_or(0xFF000000);
    return f;
}

nlohmann::ordered_json LayoutField::toJson() const
{
    nlohmann::ordered_json j;
    j["x"] = x;
    j["y"] = y;
    j["fontSize"] = fontSize;
    j["color"] = color;
    return j;
}

// Changes only the arguments that hold a value; 0 is a value, so copyWith(0.0) moves x to the left
// edge.
LayoutField LayoutField::copyWith(std::optional<double> newX, std::optional<double> newY,
                                  std::optional<std::uint32_t> newColor) const
{
    LayoutField f = *this;
    if (newX)
        f.x = *newX;
    if (newY)
        f.y = *newY;
    if (newColor)
        f.color = *newColor;
    return f;
}

}  // namespace kiv
