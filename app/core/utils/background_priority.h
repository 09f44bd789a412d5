#pragma once
// The database threads and the worker pool run behind the UI thread for the CPU. On a machine
// with few cores the database thread and a worker's pass can take every core at once; at equal
// weight the scheduler then gives the UI thread its turn only between their slices, and a 5 ms
// repaint takes 20 ms of wall time. Linux weighs threads by their nice value (per thread), so a
// background thread gets the background nice value the first time it runs our work: it still has
// every core that the UI thread does not want, and yields to the UI thread when that wakes.
// A thread may always raise its own nice value; it is never lowered back (that needs a
// privilege), and a thread already at a higher value keeps it. Elsewhere this does nothing.

namespace kiv {

struct BackgroundPriority {
    // Android's background threads use the same value: about a tenth of a nice-0 thread's share
    // of a busy core.
    static constexpr int kNice = 10;

    // Gives the calling thread the background weight (once per thread; cheap afterwards).
    static void applyToCurrentThread();
    // The calling thread's nice value (0 where the platform has none).
    static int currentThreadNice();
};

}  // namespace kiv
