#pragma once
// One synced table: its SQL name, its key columns and how a full snapshot exports it.

#include <string>
#include <vector>

namespace kiv {

struct SyncTableSpec {
    std::string tableName;
    std::vector<std::string> pkColumns;  // in key order
    int rowLimit = 0;                    // rows of a snapshot export; 0 for all
    std::string rowOrder = {};           // ORDER BY of a snapshot export; empty for none
    // An analytics table: in full snapshots and their apply only, never in baselines or deltas.
    bool snapshotOnly = false;
};

}  // namespace kiv
