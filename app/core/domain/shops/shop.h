#pragma once
// A resale shop, immutable: a change is a new object handed to the data store.

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace kiv {

struct Shop {
    // Named construction: Shop({.name = "...", .address = "", .location = "...", ...}).
    // name, address, location, ownerName and ownerPhone are required (address, owner name and
    // phone may be empty texts).
    struct Args {
        std::optional<QString> id;  // a new UUID v4 when not given
        QString name;
        QString address;
        QString location;
        QString ownerName;
        QString ownerPhone;
        std::optional<QDateTime> lastTransactionDate;
        std::optional<QString> serialNo;  // derived when not given (see serialFromId)
        std::optional<QString> adjustmentStatus;
        std::optional<QVariantMap> proposedShopInfo;
        double openingBalance = 0.0;
    };

    explicit Shop(Args args);

    QString id;
    QString name;
    QString address;
    QString location;  // a zone, or "No Location"
    QString ownerName;
    QString ownerPhone;
    std::optional<QDateTime> lastTransactionDate;
    QString serialNo;  // display only, never stored
    std::optional<QString> adjustmentStatus;  // "pending" while a correction waits, "none" after a decision
    std::optional<QVariantMap> proposedShopInfo;
    double openingBalance = 0.0;  // what the shop owed when it was registered

    // A copy with these two adjustment fields exactly as given (absent clears them).
    Shop copyWith(std::optional<QString> newAdjustmentStatus = std::nullopt,
                  std::optional<QVariantMap> newProposedShopInfo = std::nullopt) const;

    // "KIV-" + the first 8 letters and digits of the id in upper case, padded with "0" to 8.
    static QString serialFromId(const QString& id);

    bool operator==(const Shop&) const = default;
};

}  // namespace kiv
