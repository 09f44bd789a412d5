#pragma once
// The face value of a card type read from its name: the digits 0-9 of the name, in order, read
// as one number ("Card 1000" → 1000, "5K-500" → 5500). Nothing when the name has no digit or the
// digits are too many for a 64-bit number.

#include <QString>

#include <cstdint>
#include <optional>

namespace kiv {

std::optional<std::int64_t> cardFaceValue(const QString& cardTypeName);

}  // namespace kiv
