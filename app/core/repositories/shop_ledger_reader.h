#pragma once
// Reads the whole shop ledger again after a change, but reads only the shops whose entries
// changed. Triggers in the connection's temporary schema log the shop of every entry that this
// connection inserts, updates or deletes; the entries of the logged shops are read again and
// merged into the previous ledger, newest first. A first read, a commit by another connection
// (another process on the same file), a log that was lost (a rebuilt table) or pruned past this
// reader, or many shops at once read the whole ledger instead.
//
// Runs on the database thread, one read at a time (a watched query's runs never overlap).

#include "core/data/local/connection_stamp.h"
#include "core/domain/shops/shop_ledger.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kiv {

class DbSession;

class ShopLedgerReader {
public:
    enum class Read { whole, shops, unchanged };

    // The ledger as stored now: the previous one itself when nothing was logged.
    SharedShopLedger read(DbSession& s);
    // How the last read got its answer.
    Read lastRead() const { return m_lastRead; }

    // Entries kept in the log behind its newest one (older ones are pruned).
    static constexpr std::int64_t kKeptChanges = 20'000;
    // More changed shops than this read the whole ledger.
    static constexpr std::size_t kMaxShopsRead = 100;

private:
    SharedShopLedger readWhole(DbSession& s);
    SharedShopLedger readShops(DbSession& s, const std::vector<QString>& shopIds);

    SharedShopLedger m_ledger;
    // The last log entry this reader has taken in.
    std::int64_t m_cursor = 0;
    ConnectionStamp m_stamp;
    Read m_lastRead = Read::whole;
};

}  // namespace kiv
