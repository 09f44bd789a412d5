#pragma once
// The thread pool of the program's own computations (a screen's figures, a ledger's pass),
// kept apart from Qt's global pool. The raster painter splits a large fill into parts that it
// hands to the global pool and waits for on the UI thread: were the global pool busy with a
// job of ours, every such paint would wait until that job ended. Waited for when the
// application object goes, as the global pool is.

class QThreadPool;

namespace kiv {

QThreadPool& workerPool();

}  // namespace kiv
