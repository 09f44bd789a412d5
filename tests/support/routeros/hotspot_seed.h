#pragma once
// The hotspot access lists of the shared test business's router: bypass bindings of its
// infrastructure (access points, the core switch, the admin station, one without an alias, one
// blocked customer device) and the pre-auth domains its captive portal needs.

namespace kiv::test {

class RouterModel;

void seedHotspotAccessLists(RouterModel& model);

}  // namespace kiv::test
