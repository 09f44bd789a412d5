/*
 * Produces each feed cell on demand from the stored sale and the language set last, so a change of
 * language rewrites no row and only makes the views ask again.
 */
#include "online_sales_feed_model.h"

#include "core/locale/app_strings.h"
#include "features/vending/utils/online_vending_rules.h"

namespace kiv {

OnlineSalesFeedModel::OnlineSalesFeedModel(QObject* parent) : KeyedListModel(parent) {}

void OnlineSalesFeedModel::setLanguage(const QString& code)
{
    if (code == m_language)
        return;
    // Stored before the rows are announced: views that answer the announcement by calling data()
    // must already get the new wording.
    m_language = code;
    allRowsChanged();
}

QVariant OnlineSalesFeedModel::data(const QModelIndex& index, int role) const
{
    const OnlineVendingSaleRecord* sale = rowAt(index);
    if (!sale)
        return {};
    const AppStrings s(m_language);
    switch (role) {
    case KeyRole: return sale->id;
    case Qt::DisplayRole:
    case WalletRole: return sale->walletName;
    case WalletColourRole: return OnlineVendingRules::walletColor(sale->walletName);
    case ReferenceRole: return s.ovRef(sale->walletReference);
    case PhoneTimeRole: return s.ovPhone(sale->customerPhone, OnlineVendingRules::feedTime(sale->createdAt));
    case PackageRole: return sale->profileName.value_or(s.ovVoucher());
    case PinRole: {
        // "PIN: …" reads left to right in both languages.
        const QString pin = s.ovPin(sale->voucherUsername);
        // U+2066 and U+2069 isolate the text as left-to-right inside an Arabic row. A sale without
        // a PIN gets the plain fall-back text, which needs no isolation.
        return s.isArabic() && sale->voucherUsername ? QChar(0x2066) + pin + QChar(0x2069) : pin;
    }
    case AmountRole: return s.ovYer(sale->amountPaid);
    default: return {};
    }
}

}  // namespace kiv
