#pragma once
// Process preparation, done first in main before any thread runs.

namespace kiv {

// Windows only: attaches to the parent's console so that output started from a command prompt
// is seen there. Elsewhere the standard streams already lead to the terminal.
void attachParentConsole();

// With TZ unset, glibc looks at /etc/localtime again (a stat and a copy, under a process-wide
// lock) on each of Qt's local-time conversions, so threads that read dates in a loop hold each
// other up, the UI thread among them. Naming the same file in TZ makes glibc read it once. The
// zone is then the one the system had at start. A TZ already set is left as it is.
void pinLocalTimeZone();

}  // namespace kiv
