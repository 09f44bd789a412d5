#pragma once
// Position and style of one printed element of a card: its centre as fractions of the card's
// width and height, a nominal text size and an ARGB colour.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>

namespace kiv {

struct LayoutField {
    double x = 0.5;
    double y = 0.5;
    double fontSize = 14;
    std::uint32_t color = 0xFF000000;

    // "x" and "y" 0.5, "fontSize" 14 and "color" opaque black when absent or null.
    static LayoutField fromJson(const nlohmann::ordered_json& json);
    nlohmann::ordered_json toJson() const;

    // The size always carries over.
    LayoutField copyWith(std::optional<double> x = std::nullopt, std::optional<double> y = std::nullopt,
                         std::optional<std::uint32_t> color = std::nullopt) const;

    bool operator==(const LayoutField&) const = default;
};

}  // namespace kiv
