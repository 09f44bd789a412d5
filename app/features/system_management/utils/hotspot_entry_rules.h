#pragma once
// What the hotspot sheet's two dialogs accept before anything reaches the router. An allow rule
// without a host would open every destination before login, so an empty domain or a lone "*"
// is refused; a bypass rule wants a real MAC address and, when given, a dotted IPv4 address.

#include <QString>

#include <optional>

namespace kiv::HotspotEntryRules {

// Whether the trimmed domain may become a walled-garden destination host.
bool acceptsDomain(const QString& domain);

// Six pairs of hex digits separated by ":" or by "-" (one kind throughout), in upper case with
// ":"; none for anything else.
std::optional<QString> normalisedMac(const QString& mac);

// An empty text (no static address) or four dotted decimal parts from 0 to 255.
bool acceptsStaticIp(const QString& address);

}  // namespace kiv::HotspotEntryRules
