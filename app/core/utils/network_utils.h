#pragma once
// Address arithmetic for the router's IP pools.

#include <QString>

#include <cstdint>
#include <optional>

namespace kiv {

class NetworkUtils {
public:
    // A dotted address of exactly four decimal parts, combined without a range check; a text
    // that does not split into four parts gives 0; a part that is not a number fails (none).
    static std::optional<std::int64_t> ipInt(const QString& address);
    // The number of addresses in a pool text such as "10.0.0.10-10.0.0.20,10.0.0.50" (12). A
    // range counts high − low + 1 (negative when written high-low), a single address 1, an entry
    // of three parts or more nothing; counting stops at the first part that is not an address.
    static std::int64_t calcPoolSize(const QString& ranges);
};

}  // namespace kiv
