/*
 * Fills only the fields that belong to the kind of row: a binding leaves dstHost empty, a
 * walled-garden entry leaves macAddress and address empty.
 */
#include "hotspot_entry.h"

namespace kiv {

HotspotEntry HotspotEntry::binding(const RouterRow& row)
{
    HotspotEntry e;
    e.id = rowText(row, ".id");
    e.macAddress = rowText(row, "mac-address");
    e.comment = rowText(row, "comment");
    e.address = rowText(row, "address");
    return e;
}

HotspotEntry HotspotEntry::walled(const RouterRow& row)
{
    HotspotEntry e;
    e.id = rowText(row, ".id");
    e.dstHost = rowText(row, "dst-host");
    e.comment = rowText(row, "comment");
    return e;
}

}  // namespace kiv
