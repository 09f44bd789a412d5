#pragma once
// The element layout of a card: for each of the eight printed elements the position of its
// centre (fractions of the card's width and height) and its colour. Stored as a JSON object
// keyed by element name; elements the text lacks take their defaults, and a text that is not a
// JSON object counts as "{}".

#include <QString>

#include <array>
#include <cstdint>

namespace kiv {

enum class CardElement { network, pin, data, timelimit, period, type, qr, barcode };

inline constexpr std::array<CardElement, 8> kAllCardElements = {
    CardElement::network, CardElement::pin,    CardElement::data, CardElement::timelimit,
    CardElement::period,  CardElement::type,   CardElement::qr,   CardElement::barcode};

struct CardElementPlacement {
    double x = 0.5;
    double y = 0.5;
    double fontSize = 14;  // the designer's nominal size; sizes on the sheet come from the settings
    std::uint32_t color = 0xFFFFFFFF;
};

class CardLayout {
public:
    // Element by element: a missing element takes its default whole; within a present element a
    // missing x or y is 0.5, a missing or non-integer colour opaque white.
    static CardLayout parse(const QString& layoutJson);
    // The sheet preview's stricter reading: an element that is not an object, or an "x" or "y"
    // that is neither a number nor null, sets the whole text aside (all defaults).
    static CardLayout parseWhole(const QString& layoutJson);

    static QString elementName(CardElement element);
    static CardElementPlacement defaultPlacement(CardElement element);

    const CardElementPlacement& at(CardElement element) const { return m_elements[int(element)]; }

private:
    std::array<CardElementPlacement, 8> m_elements;
};

}  // namespace kiv
