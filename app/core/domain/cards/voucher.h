#pragma once
// A prepaid access card in memory, its status codes and the way it was sold.

#include "core/utils/dart_date_time.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <optional>

namespace kiv {

// Declaration order is the order screens list statuses in; the stored code differs (see
// voucherStatusCode): promotional is stored as 4 and activated as 2.
enum class VoucherStatus { available, sold, promotional, activated, expired, creditSale };

inline constexpr std::array<VoucherStatus, 6> kAllVoucherStatuses = {
    VoucherStatus::available, VoucherStatus::sold,    VoucherStatus::promotional,
    VoucherStatus::activated, VoucherStatus::expired, VoucherStatus::creditSale};

// The code kept in vouchers.status; anything outside the six members is stored as 0.
int voucherStatusCode(VoucherStatus status);
// The member stored under a code, or nothing for an unknown code.
std::optional<VoucherStatus> voucherStatusFromCode(int code);
// The member's name ("available", "creditSale").
QString voucherStatusName(VoucherStatus status);

enum class SaleType { none };
QString saleTypeName(SaleType type);

struct Voucher {
    QString id;
    QString username;
    QString password;
    std::optional<QString> profileId;
    QString profileName;
    std::optional<QString> macAddress;
    DartDateTime createdAt;
    std::optional<DartDateTime> expiryDate;
    VoucherStatus status = VoucherStatus::available;
    std::optional<QString> assignedShopId;
    QString batchName;
    SaleType saleType = SaleType::none;
    double price = 0.0;
    std::optional<DartDateTime> soldAt;
    std::optional<DartDateTime> activatedAt;
    std::optional<DartDateTime> lastSyncedAt;
    std::optional<std::int64_t> sequenceNumber;
    QString provisioningEngine;

    // Every member in declaration order; absent values as null.
    nlohmann::ordered_json toJson() const;

    bool operator==(const Voucher&) const = default;
};

}  // namespace kiv
