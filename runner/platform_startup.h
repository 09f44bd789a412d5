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

// glibc keeps small freed blocks in per-arena fast lists and merges them all at once, under the
// arena's lock, at a later larger request. After the database thread and the release thread free
// tens of thousands of blocks, that merge holds the lock for milliseconds, and the UI thread,
// which frees and grows blocks that came from the database thread's arena, sleeps on it. Without
// fast lists each free merges its block at once (the per-thread cache still takes the first few
// of each size without a lock). Elsewhere this does nothing.
void mergeFreedMemoryAtOnce();

}  // namespace kiv
