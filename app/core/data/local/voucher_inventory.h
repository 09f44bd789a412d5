#pragma once
// The shapes of the card stock reads: counts per profile and status, the stock rows of the
// stock view, what each shop holds, and the counts of a scanned card range.

#include <nlohmann/json_fwd.hpp>

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>

namespace kiv {

// The pseudo shop that holds the online vending pool; no shop row has this id.
inline constexpr char kOnlineHubShopId[] = "SYS_ONLINE_HUB";

// vouchers.status
enum class VoucherStatusCode : std::int64_t {
    available = 0,
    sold = 1,
    activated = 2,
    expired = 3,
    promotional = 4,
    creditSale = 5,
};

// profile name → status code → cards
using StockAggregate = std::map<QString, std::map<std::int64_t, std::int64_t>>;

// One profile of the stock view; statuses 3, 4 and 5 count in `total` only.
struct GlobalStockRow {
    QString profileName;
    std::int64_t total = 0;
    std::int64_t available = 0;
    std::int64_t withShop = 0;
    std::int64_t used = 0;

    // {"profileName", "total", "available", "withShop", "used"}
    nlohmann::ordered_json toJson() const;
    bool operator==(const GlobalStockRow&) const = default;
};

// profile name → cards a shop holds
using ShopHoldings = std::map<QString, std::int64_t>;
// shop id → its holdings
using ShopHoldingsByShop = std::map<QString, ShopHoldings>;

struct CardRangeStats {
    std::int64_t available = 0;
    std::int64_t total = 0;
    bool operator==(const CardRangeStats&) const = default;
};

// The cleaner's filter; an absent member filters nothing.
struct VoucherFilter {
    std::optional<QString> batchId;
    std::optional<QDateTime> generatedBefore;
    std::optional<QString> profileName;
};

}  // namespace kiv
