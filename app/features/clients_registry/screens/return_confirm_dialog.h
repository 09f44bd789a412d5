#pragma once
// The returns tab's confirmation: shop, card count and "Include amounts" (unticked at open).
// While ticked it shows what the return does to the shop's money: the credit V, the cash refunded
// C and the due D → D − A, read when it opens. "Confirm Return" answers the box's state; Cancel,
// Escape or any other dismissal answers none.

#include <QCoro/QCoroTask>
#include <QDialog>

#include <cstdint>
#include <optional>

class QCheckBox;
class QLabel;
class QWidget;

namespace kiv {

class LocaleProvider;

struct ReturnConfirmFigures {
    QString shopName;
    std::int64_t cardCount = 0;
    double value = 0.0;  // V
    double due = 0.0;    // D
    double cash = 0.0;   // C (refunded, positive)
};

class ReturnConfirmDialog : public QDialog {
    Q_OBJECT
public:
    ReturnConfirmDialog(LocaleProvider& locale, ReturnConfirmFigures figures, QWidget* parent);
    QCheckBox* includeAmounts() const { return m_include; }
    QWidget* amounts() const { return m_amounts; }

private:
    QCheckBox* m_include;
    QWidget* m_amounts;
};

// The box's state when confirmed; none otherwise.
QCoro::Task<std::optional<bool>> showReturnConfirmDialog(QWidget* parent, LocaleProvider& locale, ReturnConfirmFigures figures);

}  // namespace kiv
