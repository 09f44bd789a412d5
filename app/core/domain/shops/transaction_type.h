#pragma once
// The kinds of shop ledger entry. A return of cards is a sale with negative amounts.

#include <QString>

namespace kiv {

enum class TransactionType { sale, promotion, creditSale };

// The stored form: the member's name ("sale", "promotion", "creditSale").
QString transactionTypeName(TransactionType type);
// A stored kind: "credit_sale" is also a credit sale; a text that names no kind is a sale.
TransactionType transactionTypeFromStored(const QString& stored);

}  // namespace kiv
