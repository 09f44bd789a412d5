/*
 * Presents a list of transactions as rows whose texts are built on request. setTransactions swaps
 * the whole list, setLanguage only reports the rows as changed, and data has AdjustmentRequestText
 * word each role in the language held at that moment, so no translated text is stored. keyOf and
 * rowOf tie a choice to the transaction's id instead of its row.
 */
#include "adjustable_transaction_model.h"

#include "core/locale/app_strings.h"
#include "features/clients_registry/utils/adjustment_request_text.h"

#include <QVariantList>
#include <QVariantMap>

namespace kiv {

AdjustableTransactionModel::AdjustableTransactionModel(QObject* parent) : QAbstractListModel(parent) {}

void AdjustableTransactionModel::setLanguage(const QString& code)
{
    if (code == m_language)
        return;
    m_language = code;
    // An empty model has no first or last index to report. The signal names no roles, which tells
    // views that all of them may have changed.
    if (!m_rows.empty())
        Q_EMIT dataChanged(index(0), index(rowCount() - 1));
}

void AdjustableTransactionModel::setTransactions(std::vector<ShopTransaction> transactions)
{
    if (transactions == m_rows)
        return;
    beginResetModel();
    m_rows = std::move(transactions);
    endResetModel();
}

int AdjustableTransactionModel::rowOf(const QString& transactionId) const
{
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].id == transactionId)
            return int(i);
    return -1;
}

int AdjustableTransactionModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant AdjustableTransactionModel::data(const QModelIndex& index, int role) const
{
    // The list is flat, so an index with a parent is refused too. Past this check the row lies
    // within m_rows and the subscript is in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ShopTransaction& t = m_rows[std::size_t(index.row())];
    const AppStrings s(m_language);
    using Text = AdjustmentRequestText;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return Text::closedLine(t, s).text;
    case Qt::AccessibleTextRole:
        return QStringLiteral("TX-") + Text::shortId(t.id) + QStringLiteral(" · ") + Text::kindLine(t, s);
    case KeyRole:
        return keyOf(t.id);
    // Tones leave as plain ints, here and in the badges, so a delegate needs no registered enum
    // type.
    case ToneRole:
        return int(Text::closedLine(t, s).tone);
    case DayRole:
        return Text::chipDay(t);
    case MonthRole:
        return Text::chipMonth(t);
    case TitleRole:
        return QStringLiteral("TX-") + Text::shortId(t.id);
    case KindLineRole:
        return Text::kindLine(t, s);
    case BadgesRole: {
        QVariantList badges;
        for (const AdjustmentBadge& b : Text::badges(t, s))
            badges.append(QVariantMap{{QStringLiteral("label"), b.label},
                                      {QStringLiteral("value"), b.value},
                                      {QStringLiteral("tone"), int(b.tone)}});
        return badges;
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> AdjustableTransactionModel::roleNames() const
{
    // Keeps the base class's names, such as "display" for the closed line, beside the added ones.
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(KeyRole, "key");
    names.insert(ToneRole, "tone");
    names.insert(DayRole, "day");
    names.insert(MonthRole, "month");
    names.insert(TitleRole, "title");
    names.insert(KindLineRole, "kindLine");
    names.insert(BadgesRole, "badges");
    return names;
}

}  // namespace kiv
