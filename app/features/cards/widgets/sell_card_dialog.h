#pragma once
// The sales desk's "Sell Card" dialog: the card's id, profile and batch, and the sale price,
// which starts at the blueprint's price. Confirm accepts only a whole number of 0 or more and
// otherwise says why under the field, keeping the dialog open.

#include "core/domain/cards/voucher.h"

#include <QCoro/QCoroTask>
#include <QDialog>

#include <cstdint>
#include <optional>

class QLabel;
class QLineEdit;

namespace kiv {

class LocaleProvider;

class SellCardDialog : public QDialog {
    Q_OBJECT
public:
    SellCardDialog(LocaleProvider& locale, const Voucher& card, std::int64_t offeredPrice, QWidget* parent = nullptr);

    // The price checked by the last confirm.
    std::optional<double> price() const { return m_price; }
    void confirm();

private:
    bool m_arabic;
    QLineEdit* m_field;
    QLabel* m_helper;
    std::optional<double> m_price;
};

// The confirmed price; none when cancelled.
QCoro::Task<std::optional<double>> showSellCardDialog(QWidget* parent, LocaleProvider& locale, Voucher card,
                                                      std::int64_t offeredPrice);

}  // namespace kiv
