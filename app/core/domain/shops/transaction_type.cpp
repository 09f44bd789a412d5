#include "transaction_type.h"

namespace kiv {

QString transactionTypeName(TransactionType type)
{
    switch (type) {
    case TransactionType::promotion:
        return QStringLiteral("promotion");
    case TransactionType::creditSale:
        return QStringLiteral("creditSale");
    case TransactionType::sale:
        break;
    }
    return QStringLiteral("sale");
}

TransactionType transactionTypeFromStored(const QString& stored)
{
    if (stored == QLatin1String("promotion"))
        return TransactionType::promotion;
    if (stored == QLatin1String("creditSale") || stored == QLatin1String("credit_sale"))
        return TransactionType::creditSale;
    return TransactionType::sale;
}

}  // namespace kiv
