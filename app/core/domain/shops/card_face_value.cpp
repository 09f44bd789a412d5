#include "card_face_value.h"

#include <limits>

namespace kiv {

std::optional<std::int64_t> cardFaceValue(const QString& cardTypeName)
{
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    bool any = false;
    for (const QChar c : cardTypeName) {
        const char16_t u = c.unicode();
        if (u < u'0' || u > u'9')
            continue;
        const int digit = u - u'0';
        if (value > (kMax - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
        any = true;
    }
    return any ? std::optional<std::int64_t>(value) : std::nullopt;
}

}  // namespace kiv
