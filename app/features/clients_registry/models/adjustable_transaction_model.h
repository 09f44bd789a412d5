#pragma once
// The adjustment form's transaction choice: the picked shop's adjustable sales, newest first,
// with what the list's delegate draws (date chip, "TX-" id, kind · cards, three badges) and the
// closed choice's line as the display text. Rows are replaced only when the entries change, so
// a notification of the holder that leaves them alike keeps the current choice.

#include "core/domain/shops/shop_transaction.h"

#include <QAbstractListModel>
#include <QString>

#include <vector>

namespace kiv {

class AdjustableTransactionModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int KeyRole = Qt::UserRole + 1;      // "tx:<id>"
    static constexpr int ToneRole = Qt::UserRole + 2;     // AdjustmentTone of the closed line
    static constexpr int DayRole = Qt::UserRole + 3;
    static constexpr int MonthRole = Qt::UserRole + 4;
    static constexpr int TitleRole = Qt::UserRole + 5;    // "TX-" and the short id
    static constexpr int KindLineRole = Qt::UserRole + 6;
    // A list of maps with "label", "value" and "tone" (an AdjustmentTone).
    static constexpr int BadgesRole = Qt::UserRole + 7;

    explicit AdjustableTransactionModel(QObject* parent = nullptr);

    static QString keyOf(const QString& transactionId) { return QStringLiteral("tx:") + transactionId; }

    // The shown language's code ("ar" or "en").
    void setLanguage(const QString& code);
    void setTransactions(std::vector<ShopTransaction> transactions);
    const std::vector<ShopTransaction>& transactions() const { return m_rows; }
    // The row of that id; -1 when it is not offered.
    int rowOf(const QString& transactionId) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    std::vector<ShopTransaction> m_rows;
    QString m_language = QStringLiteral("en");
};

}  // namespace kiv
