#pragma once
// What tells a change log of this connection's writes that it cannot vouch for the stored data:
// a commit by another connection (another process on the same file) changes the data version,
// and a schema change (a rebuilt table loses its triggers, a log made anew numbers from the
// start) changes a schema version.

#include <cstdint>

namespace kiv {

class DbSession;

struct ConnectionStamp {
    std::int64_t dataVersion = -1;
    std::int64_t mainSchema = -1;
    std::int64_t tempSchema = -1;

    static ConnectionStamp of(DbSession& s);
    bool operator==(const ConnectionStamp&) const = default;
};

}  // namespace kiv
