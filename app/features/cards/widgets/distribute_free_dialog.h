#pragma once
// The sales desk's "Distribute Free" dialog: the card's id and profile and the warning that the
// card becomes promotional for good.

#include "core/domain/cards/voucher.h"

#include <QCoro/QCoroTask>
#include <QDialog>

namespace kiv {

class LocaleProvider;

class DistributeFreeDialog : public QDialog {
    Q_OBJECT
public:
    DistributeFreeDialog(LocaleProvider& locale, const Voucher& card, QWidget* parent = nullptr);
};

// True when the user chose "Distribute Free".
QCoro::Task<bool> showDistributeFreeDialog(QWidget* parent, LocaleProvider& locale, Voucher card);

}  // namespace kiv
