#pragma once
// What the adjustment request form shows and proposes, without widgets: the transaction's line
// and badges, the count rows and their change chips, the total's change, the due line, how the
// typed texts are read and what a request proposes. Amounts use English digits in both
// languages; colours are tones the screen maps onto the theme.

#include "core/domain/shops/shop.h"
#include "core/domain/shops/shop_transaction.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <vector>

namespace kiv {

class AppStrings;

// neutral: grey; positive: green; negative: red.
enum class AdjustmentTone { neutral, positive, negative };

struct ToneText {
    QString text;
    AdjustmentTone tone = AdjustmentTone::neutral;
    bool operator==(const ToneText&) const = default;
};

// One count input of the correction editor: a card value's or a card type's.
struct AdjustmentCountRow {
    QString label;             // "Card 500" or the card type
    std::int64_t original = 0;  // the count recorded in the transaction
    std::int64_t cardValue = 0;  // a card-value row's value
    QString cardType;          // a card-type row's type; empty for a card-value row
    bool byType() const { return !cardType.isEmpty(); }
};

// A badge of the transaction list: its label and amount.
struct AdjustmentBadge {
    QString label;
    QString value;
    AdjustmentTone tone = AdjustmentTone::neutral;
};

// A transaction correction as the form hands it to the holder.
struct AdjustmentProposal {
    std::optional<CardCounts> cardCounts;
    std::optional<KivCounts> kivCounts;
    double total = 0.0;
    double amountReceived = 0.0;
};

class AdjustmentRequestText {
public:
    // The first four characters of the id (all of a shorter one).
    static QString shortId(const QString& id);
    // Per type when the entry has per-type counts ("3×Gold, 1×Silver"), else per value
    // ("4×T-500"); counts of 0 are left out.
    static QString cardsSummary(const ShopTransaction& transaction);
    // "Credit Sale" or "Sale".
    static QString kindText(const ShopTransaction& transaction, const AppStrings& s);
    // The list entry's second line: kind, " · " and the summary (isolated left to right in
    // Arabic, as in the closed line).
    static QString kindLine(const ShopTransaction& transaction, const AppStrings& s);
    // The date chip: the day of the month and the English month abbreviation.
    static QString chipDay(const ShopTransaction& transaction);
    static QString chipMonth(const ShopTransaction& transaction);
    // "Required", "Paid" and the settlement badge ("Due" in red, or "Settled" in green with "✓"
    // or "+" and the overpaid amount); amounts without decimals.
    static std::vector<AdjustmentBadge> badges(const ShopTransaction& transaction, const AppStrings& s);
    // The closed choice's line, green when settled and red when an amount is due.
    static ToneText closedLine(const ShopTransaction& transaction, const AppStrings& s);
    // The editor's heading: "Card Counts — 15 Jun 2026, 12:00" (the date isolated in Arabic).
    static QString editorHeading(const ShopTransaction& transaction, const AppStrings& s);

    // Card-type rows when the entry has per-type counts, else one card-value row per value.
    static std::vector<AdjustmentCountRow> countRows(const ShopTransaction& transaction);
    // A typed count: a whole number, 0 when empty or unreadable.
    static std::int64_t countOf(const QString& text);
    // The typed amount, or `fallback` when it is empty or not a finite number.
    static double amountOf(const QString& text, double fallback);
    // The chip of a row: "±0" grey, or the signed difference behind a left-to-right mark, green
    // for more cards and red for fewer.
    static ToneText countChip(std::int64_t original, std::int64_t typed);
    // The proposal of these typed counts (in row order) and amount text.
    static AdjustmentProposal proposal(const ShopTransaction& transaction, const std::vector<AdjustmentCountRow>& rows,
                                       const QStringList& typedCounts, const QString& amountText);
    // Whether a typed count or the amount differs from what is recorded.
    static bool changed(const ShopTransaction& transaction, const std::vector<AdjustmentCountRow>& rows,
                        const QStringList& typedCounts, const QString& amountText);
    // calculated − recorded total: "No change" grey, "+x" red, "-x" green (2 decimals).
    static ToneText totalChange(double calculated, double recorded, const AppStrings& s);
    // "Due on this invoice after adjustment: x", red above 0, green otherwise.
    static ToneText dueLine(double calculated, double amount, const AppStrings& s);

    // The shops whose name contains the trimmed, lower-cased text (all for an empty one), in
    // the given order, as their positions.
    static std::vector<int> matchingShops(const std::vector<Shop>& shops, const QString& text);
    // The shop's zone, or "No Location" when it is not one of `available`.
    static QString zoneOf(const Shop& shop, const QStringList& available);
    // The shop-details proposal: the four texts trimmed, the zone as chosen ("No Location"
    // when none).
    static nlohmann::ordered_json shopInfoProposal(const QString& name, const QString& address, const QString& ownerName,
                                                   const QString& ownerPhone, const QString& zone);

    // What the amount field lets through while typing: digits and at most one point.
    static const QRegularExpression& amountPattern();
};

}  // namespace kiv
