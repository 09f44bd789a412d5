#pragma once
// One row of the router's hotspot access lists as the hotspot sheet shows it: an IP binding
// (MAC address, comment as the device alias, static address) or a walled-garden entry
// (destination host, comment). Every value is the router's text; a missing one is "".

#include "core/network/gateway_result.h"

#include <QString>

namespace kiv {

struct HotspotEntry {
    QString id;          // the router's ".id"
    QString macAddress;  // bindings
    QString address;     // bindings: the static IP
    QString dstHost;     // walled garden
    QString comment;

    static HotspotEntry binding(const RouterRow& row);
    static HotspotEntry walled(const RouterRow& row);
    bool operator==(const HotspotEntry&) const = default;
};

}  // namespace kiv
