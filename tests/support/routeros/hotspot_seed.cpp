/*
 * Fills two hotspot menus of a RouterModel, the address bindings and the walled garden, with fixed
 * rows for tests that need a populated router. Both tables go through RouterModel::add, row by row
 * in the order written, so each row gets its own id and is stored after the ones before it.
 */
#include "hotspot_seed.h"

#include "support/routeros/router_model.h"

namespace kiv::test {

void seedHotspotAccessLists(RouterModel& model)
{
    // Some rows leave out the comment or the address, so readers of this menu meet entries without
    // those keys. The type has to be regular, bypassed or blocked, or add refuses the row.
    const std::vector<RouterModel::Row> bindings{
        {{"mac-address", "AA:BB:CC:00:00:01"}, {"type", "bypassed"}, {"server", "all"}, {"comment", "AP Lobby (hs-lobby)"}, {"address", "10.5.50.11"}},
        {{"mac-address", "AA:BB:CC:00:00:02"}, {"type", "bypassed"}, {"server", "all"}, {"comment", "AP Roof East"}, {"address", "10.5.50.12"}},
        {{"mac-address", "AA:BB:CC:00:00:03"}, {"type", "bypassed"}, {"server", "all"}, {"comment", "AP wlan3 — North shop"}},
        {{"mac-address", "D4:CA:6D:10:20:30"}, {"type", "bypassed"}, {"server", "all"}, {"comment", "Core switch"}, {"address", "10.5.50.2"}},
        {{"mac-address", "3C:52:82:AA:01:FE"}, {"type", "bypassed"}, {"server", "all"}, {"comment", "Admin station"}},
        {{"mac-address", "F0:9F:C2:77:88:99"}, {"type", "bypassed"}, {"server", "all"}},
        {{"mac-address", "66:11:22:33:44:55"}, {"type", "blocked"}, {"server", "all"}, {"comment", "Kiv: blocked (quota abuse)"}},
    };
    for (const RouterModel::Row& row : bindings)
        model.add("ip/hotspot/ip-binding", row);
    const std::vector<RouterModel::Row> walled{
        {{"dst-host", "*.whatsapp.com"}, {"action", "allow"}, {"comment", "Messaging before login"}},
        {{"dst-host", "*.whatsapp.net"}, {"action", "allow"}},
        {{"dst-host", "pay.example-bank.com"}, {"action", "allow"}, {"comment", "Card top-up payments"}},
        {{"dst-host", "portal.kiv.local"}, {"action", "allow"}, {"comment", "Captive portal assets"}},
        {{"dst-host", "*.gstatic.com"}, {"action", "allow"}},
    };
    for (const RouterModel::Row& row : walled)
        model.add("ip/hotspot/walled-garden", row);
}

}  // namespace kiv::test
