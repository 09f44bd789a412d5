#pragma once
// Paints the sales desk's status badges and the Sell and Free buttons of Available Stock over
// a CardDeskModel, and reports a press by the card's id: "sell" or "free". Enter and Space on
// a row of Available Stock sell its card.

#include "widgets/row_stamp_delegate.h"

class QLabel;
class QPushButton;

namespace kiv {

class CardDeskDelegate : public RowStampDelegate {
    Q_OBJECT
public:
    static inline const QString kSell = QStringLiteral("sell");
    static inline const QString kFree = QStringLiteral("free");

    explicit CardDeskDelegate(QAbstractItemView* view);

    // The buttons' labels and tooltips follow the language.
    void setTexts(const QString& sell, const QString& sellTip, const QString& free, const QString& freeTip);

protected:
    QWidget* stampFor(const QModelIndex& index) const override;
    QString mainAction(const QModelIndex& index) const override;
    int mainActionColumn() const override;

private:
    QWidget* m_badgeStamp;
    QLabel* m_badge;
    QWidget* m_actionStamp;
    QPushButton* m_sell;
    QPushButton* m_free;
};

}  // namespace kiv
