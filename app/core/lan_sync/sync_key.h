#pragma once
// The LAN sync key as people type it: case and separators do not count, and a presented key is
// compared in constant time.

#include <QString>

namespace kiv {

// Upper case, with everything outside A-Z and 0-9 removed ("ab-12 cd" → "AB12CD").
QString normalizeSyncKey(const QString& key);

// Whether the presented key is the expected one (a null key counts as empty). An empty expected
// key matches nothing. Keys of one length are compared over their whole length, without
// stopping at the first difference.
bool syncKeyMatches(const QString& expected, const QString& presented);

}  // namespace kiv
