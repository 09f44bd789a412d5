/*
 * Tells when the tab strip must be remade, remembering the layout between calls; the first call
 * always yields a strip starting at 0.
 */
#include "cards_hub_tab_rule.h"

namespace kiv {

std::optional<CardsHubTabRule::Strip> CardsHubTabRule::update(bool phone, int currentIndex)
{
    if (m_lastPhone == phone)
        return std::nullopt;
    int start = 0;
    // Live Inventory moves from index 2 to 1 on the way to the phone; index 1 on the PC is another
    // tab and gives 0.
    if (m_lastPhone && currentIndex == liveInventoryIndex(*m_lastPhone))
        start = liveInventoryIndex(phone);
    m_lastPhone = phone;
    return Strip{phone ? kPhoneTabs : kPcTabs, start};
}

}  // namespace kiv
