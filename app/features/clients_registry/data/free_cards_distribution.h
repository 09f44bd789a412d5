#pragma once
// A giveaway of free cards as the free cards dialog hands it over at the press of "Confirm
// Distribution", and what came of it. The value of free cards is their sale price.

#include "core/domain/shops/shop.h"
#include "core/domain/shops/shop_transaction.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace kiv {

// One card type of the dialog's table, in list order.
struct FreeCardsLine {
    QString cardType;
    double price = 0.0;
    int quantity = 0;
};

struct FreeCardsRequest {
    std::vector<FreeCardsLine> lines;
    std::optional<Shop> shop;
    QString notes;
    // The cards of the last confirmed scan per card type, in cart order.
    QHash<QString, std::vector<std::int64_t>> scannedIdsByType;
};

struct FreeCardsOutcome {
    enum class Kind {
        distributed,
        noQuantity,       // no card, or nothing of value
        commentRequired,  // no shop and a blank comment
        shortfall,        // a card type has too few cards: nothing written
        failed,           // the choice of cards or the write failed: nothing stored
    };
    Kind kind = Kind::failed;
    // distributed: the quantities per card type (list order), their sum, recipient and value.
    KivCounts quantities;
    std::int64_t cardCount = 0;
    QString recipient;
    double totalValue = 0.0;
    // shortfall: the card type, the quantity asked and the cards found.
    QString cardType;
    std::int64_t requested = 0;
    std::int64_t found = 0;
    // failed: the error's text.
    QString error;
};

// A quantity field's text as a decimal integer; empty or unreadable text is 0.
int freeCardsQuantity(const QString& text);
// The sum of quantity × price over the lines, in list order.
double freeCardsTotal(const std::vector<FreeCardsLine>& lines);

}  // namespace kiv
