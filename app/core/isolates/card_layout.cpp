/*
 * Reads card layouts from JSON without throwing on malformed text. parse() fills the elements one
 * by one, starting from their defaults, while parseWhole() first checks the entire text and then
 * hands either that text or "{}" to parse(), so the values themselves are read in one place.
 */
#include "card_layout.h"

#include <nlohmann/json.hpp>

namespace kiv {

QString CardLayout::elementName(CardElement element)
{
    switch (element) {
    case CardElement::network: return QStringLiteral("network");
    case CardElement::pin: return QStringLiteral("pin");
    case CardElement::data: return QStringLiteral("data");
    case CardElement::timelimit: return QStringLiteral("timelimit");
    case CardElement::period: return QStringLiteral("period");
    case CardElement::type: return QStringLiteral("type");
    case CardElement::qr: return QStringLiteral("qr");
    case CardElement::barcode: return QStringLiteral("barcode");
    }
    // Reached only for a value outside the enum.
    return {};
}

CardElementPlacement CardLayout::defaultPlacement(CardElement element)
{
    constexpr std::uint32_t white = 0xFFFFFFFF, black = 0xFF000000;
    switch (element) {
    case CardElement::network: return {0.5, 0.15, 14, white};
    case CardElement::pin: return {0.5, 0.55, 18, white};
    case CardElement::data: return {0.15, 0.35, 13, white};
    case CardElement::timelimit: return {0.5, 0.35, 13, white};
    case CardElement::period: return {0.85, 0.35, 10, white};
    case CardElement::type: return {0.85, 0.15, 10, white};
    case CardElement::qr: return {0.85, 0.6, 25, black};
    case CardElement::barcode: return {0.5, 0.85, 12, black};
    }
    return {};
}

CardLayout CardLayout::parse(const QString& layoutJson)
{
    using Json = nlohmann::json;
    CardLayout layout;
    // With exceptions switched off, a syntax error yields a discarded value, tested on the next
    // line.
    const Json root = Json::parse(layoutJson.toStdString(), nullptr, false);
    const bool usable = !root.is_discarded() && root.is_object();
    for (CardElement e : kAllCardElements) {
        // The enum value is the array index, so the enum must keep running from 0 to 7.
        CardElementPlacement& p = layout.m_elements[int(e)];
        p = defaultPlacement(e);
        if (!usable)
            continue;
        const auto it = root.find(elementName(e).toStdString());
        if (it == root.end())
            continue;
        const Json& entry = *it;
        const auto number = [&](const char* key, double fallback) {
            // A present entry that is not an object still counts as present: it gets the fallbacks
            // below, not its default placement.
            if (!entry.is_object())
                return fallback;
            const auto m = entry.find(key);
            return m != entry.end() && m->is_number() ? m->get<double>() : fallback;
        };
        // The fallback is the card's centre, not the default placement: a "pin" entry without "y"
        // lands at 0.5, not 0.55. The font size does keep its default.
        p.x = number("x", 0.5);
        p.y = number("y", 0.5);
        p.fontSize = number("fontSize", p.fontSize);
        // This also replaces the black default of the two codes once their entry exists.
        p.color = 0xFFFFFFFF;
        if (entry.is_object()) {
            const auto c = entry.find("color");
            // The mask accepts signed and unsigned ARGB alike: -1 and 4294967295 both become
            // 0xFFFFFFFF.
            if (c != entry.end() && c->is_number_integer())
                p.color = std::uint32_t(c->get<std::int64_t>() & 0xFFFFFFFF);
        }
    }
    return layout;
}

CardLayout CardLayout::parseWhole(const QString& layoutJson)
{
    using Json = nlohmann::json;
    const Json root = Json::parse(layoutJson.toStdString(), nullptr, false);
    if (root.is_discarded() || !root.is_object())
        return parse(QStringLiteral("{}"));
    for (CardElement e : kAllCardElements) {
        const auto it = root.find(elementName(e).toStdString());
        if (it == root.end())
            continue;
        if (!it->is_object())
            return parse(QStringLiteral("{}"));
        for (const char* key : {"x", "y"}) {
            const auto m = it->find(key);
            // A null passes, and parse() then reads it as 0.5 because it is not a number.
            if (m != it->end() && !m->is_number() && !m->is_null())
                return parse(QStringLiteral("{}"));
        }
    }
    return parse(layoutJson);
}

}  // namespace kiv
