#pragma once
// Which card profiles and shops this connection's writes to `vouchers` touched since a reader
// last asked, so that the stock reads after a sale read those profiles and shops only. Triggers
// in the connection's temporary schema keep, per (profile, shop) pair, the number of the last
// change that touched it (a card's old and new pair both count). A first call, a commit by
// another connection (another process on the same file) or a schema change (a rebuilt table
// loses its triggers) answer none: the reader then reads everything.
//
// Runs on the database thread, one call at a time per reader.

#include "core/data/local/connection_stamp.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace kiv {

class DbSession;

class VoucherStockChanges {
public:
    struct Touched {
        std::vector<QString> profiles;
        // The holders' ids; "" for cards no shop holds.
        std::vector<QString> shops;
    };

    // What was touched since the last call; none when everything must be read.
    std::optional<Touched> since(DbSession& s);

private:
    bool m_started = false;
    std::int64_t m_cursor = 0;
    ConnectionStamp m_stamp;
};

}  // namespace kiv
