#pragma once
// The cards hub's tab strip follows the layout: three tabs (Blueprint Settings, Generate & Print,
// Live Inventory) on the PC, two without Generate & Print in a phone-sized preview. The strip is
// remade only when the phone test changes; Live Inventory stays selected across such a change,
// any other tab gives way to the first.

#include <optional>

namespace kiv {

class CardsHubTabRule {
public:
    static constexpr int kPcTabs = 3;
    static constexpr int kPhoneTabs = 2;
    static constexpr int liveInventoryIndex(bool phone) { return phone ? 1 : 2; }

    struct Strip {
        int tabCount = kPcTabs;
        int startIndex = 0;
        bool operator==(const Strip&) const = default;
    };

    // The strip to make for this phone test, or none when the layout is the one last seen (the
    // current strip and its selection stay). `currentIndex` is the selected tab of the current
    // strip; it is not read before the first strip exists.
    std::optional<Strip> update(bool phone, int currentIndex);

    // The layout of the current strip; none before the first.
    std::optional<bool> lastPhone() const { return m_lastPhone; }

private:
    std::optional<bool> m_lastPhone;
};

}  // namespace kiv
