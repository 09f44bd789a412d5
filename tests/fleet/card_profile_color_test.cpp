// Card type colours: the known type names, then a hue from the name's code units.

#include "features/cards/utils/card_profile_color_helper.h"

#include <gtest/gtest.h>

using namespace kiv;

TEST(CardProfileColorHelper, ColourTable)
{
    const std::pair<const char*, QRgb> cases[] = {
        {"T-222 Monthly", 0xFF3B82F6},
        {"T50", 0xFF7C3AED},      // not the red of T5
        {"t3 weekly", 0xFF8B5CF6},  // tested upper-cased
        {"T10", 0xFF3B82F6},      // contains T1
        {"x-t-77", 0xFF10B981},
        {"VIP", 0xFF3ABD28},      // 86 ^ 73 ^ 80 = 79, hue 113
        {"vip", 0xFF28BDB6},      // the hue uses the name as written: x = 111, hue 177
        {"", 0xFFBD2828},         // x = 0, hue 0
    };
    for (const auto& [name, colour] : cases)
        EXPECT_EQ(CardProfileColorHelper::getColor(QString::fromUtf8(name)), colour) << name;
}
