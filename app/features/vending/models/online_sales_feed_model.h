#pragma once
// The rows of the live sales feed, newest first, keyed by the sale id: the wallet badge, the
// reference, the phone and time, the package, the PIN and the amount, with the fall-back texts
// of a sale without phone, package or PIN. A new sale is one insertion at the top.

#include "core/data/local/tables/online_vending_sales_table.h"
#include "core/models/keyed_rows_model.h"

#include <vector>

namespace kiv {

class OnlineSalesFeedModel : public KeyedListModel<OnlineVendingSaleRecord> {
    Q_OBJECT
public:
    enum Role {
        WalletRole = Qt::UserRole + 10,
        WalletColourRole,  // QColor
        ReferenceRole,     // "Ref: <reference>"
        PhoneTimeRole,     // "Phone: <phone> • HH:mm"
        PackageRole,       // the profile, or "Voucher"
        PinRole,           // "PIN: <pin>", or "PIN: N/A"
        AmountRole,        // "<n> YER"
    };

    explicit OnlineSalesFeedModel(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    void setSales(std::vector<OnlineVendingSaleRecord> sales) { setRows(std::move(sales)); }
    void setLanguage(const QString& code);

private:
    QString m_language = QStringLiteral("en");
};

}  // namespace kiv
