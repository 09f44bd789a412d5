// The hub's tab strip across layout changes: three tabs on the PC, two in a phone preview, Live
// Inventory kept at its new place, nothing remade while the phone test stays the same.

#include "features/cards/utils/cards_hub_tab_rule.h"

#include <gtest/gtest.h>

using namespace kiv;
using Strip = CardsHubTabRule::Strip;

TEST(CardsHubTabRule, FirstStripStartsOnBlueprintsWithItsLayoutsTabCount)
{
    CardsHubTabRule pc;
    EXPECT_EQ(pc.update(false, 2), (Strip{3, 0}));  // no strip yet: the index is not read
    CardsHubTabRule phone;
    EXPECT_EQ(phone.update(true, 1), (Strip{2, 0}));
}

TEST(CardsHubTabRule, ALayoutChangeKeepsOnlyLiveInventorySelected)
{
    struct Case {
        const char* name;
        bool fromPhone;
        int selected;
        Strip expected;
    };
    const Case cases[] = {
        {"live inventory, PC to phone", false, 2, {2, 1}},
        {"live inventory, phone to PC", true, 1, {3, 2}},
        {"generate & print, PC to phone", false, 1, {2, 0}},
        {"blueprints, PC to phone", false, 0, {2, 0}},
        {"blueprints, phone to PC", true, 0, {3, 0}},
    };
    for (const Case& c : cases) {
        CardsHubTabRule rule;
        rule.update(c.fromPhone, 0);
        EXPECT_EQ(rule.update(!c.fromPhone, c.selected), c.expected) << c.name;
        EXPECT_EQ(rule.lastPhone(), !c.fromPhone) << c.name;
    }
}

TEST(CardsHubTabRule, AnUnchangedLayoutKeepsTheStrip)
{
    CardsHubTabRule rule;
    rule.update(false, 0);
    EXPECT_EQ(rule.update(false, 2), std::nullopt);
    // A round trip still keeps Live Inventory: 2 → 1 → 2.
    EXPECT_EQ(rule.update(true, 2), (Strip{2, 1}));
    EXPECT_EQ(rule.update(true, 1), std::nullopt);
    EXPECT_EQ(rule.update(false, 1), (Strip{3, 2}));
}
